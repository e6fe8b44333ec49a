#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gdi/window_dib.h"
#include "platform/host/headless.h"
#include "platform/win32/win32.h"

namespace {

// A 4 x 4 popup window on a fresh headless host; its picture reaches the host as frames.
class WindowDib : public ::testing::Test {
protected:
    void SetUp() override {
        auto fresh = std::make_unique<host::HeadlessHost>();
        host_ = fresh.get();
        previous_ = host::Install(std::move(fresh));
        ResetWindowManager();
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "DibClass";
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = CreateWindowExA(0, "DibClass", "", WS_POPUP, 0, 0, 4, 4, nullptr, nullptr,
                                  nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        dc_ = GetDC(window_);
        ASSERT_NE(dc_, nullptr);
    }
    void TearDown() override {
        EXPECT_EQ(ReleaseDC(window_, dc_), 1);
        ResetWindowManager();
        host::Install(std::move(previous_));
    }

    // A 32-bit DIB of 2 x 2 whose stored rows are {1, 2} then {3, 4} (as 0x00RRGGBB).
    static BITMAPINFO256 Header(bool topDown) {
        BITMAPINFO256 info{};
        info.bmiHeader = {40, 2, topDown ? -2 : 2, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        return info;
    }
    std::uint32_t At(int x, int y) {
        host::HeadlessHost::Frame frame = host_->LastFrame();
        return frame.pixels[static_cast<std::size_t>(y) * frame.width + x];
    }

    host::HeadlessHost* host_ = nullptr;
    std::unique_ptr<host::Host> previous_;
    HWND window_ = nullptr;
    HDC dc_ = nullptr;
    const std::uint32_t rows_[4] = {1, 2, 3, 4};
};

// A bottom-up DIB stores its lowest row first; a top-down one its top row.
TEST_F(WindowDib, RowOrderOfBothKinds) {
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        BITMAPINFO256 info = Header(topDown);
        ASSERT_EQ(SetDIBitsToDevice(dc_, 1, 1, 2, 2, 0, 0, 0, 2, rows_,
                                    reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
                  2);
        EXPECT_EQ(host_->LastFrame().width, 4);
        EXPECT_EQ(At(1, 1), topDown ? 1u : 3u);
        EXPECT_EQ(At(2, 2), topDown ? 4u : 2u);
    }
}

TEST_F(WindowDib, StretchAndSourceOriginAtTheBottom) {
    BITMAPINFO256 info = Header(true);
    auto* header = reinterpret_cast<BITMAPINFO*>(&info);
    ASSERT_EQ(StretchDIBits(dc_, 0, 0, 4, 4, 0, 0, 2, 2, rows_, header, DIB_RGB_COLORS, SRCCOPY),
              2);
    const std::uint32_t doubled[4][4] = {{1, 1, 2, 2}, {1, 1, 2, 2}, {3, 3, 4, 4}, {3, 3, 4, 4}};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(At(x, y), doubled[y][x]) << x << "," << y;
    }
    // Source y 1 with height 1 is the top row of a 2-row bitmap: y counts from the bottom.
    ASSERT_EQ(StretchDIBits(dc_, 0, 0, 4, 4, 0, 1, 1, 1, rows_, header, DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(At(3, 3), 1u);
    EXPECT_EQ(StretchDIBits(dc_, 0, 0, 4, 4, 0, 0, 2, 2, rows_, header, DIB_RGB_COLORS, 0), 0);
    EXPECT_EQ(
        StretchDIBits(nullptr, 0, 0, 4, 4, 0, 0, 2, 2, rows_, header, DIB_RGB_COLORS, SRCCOPY), 0);
}

// A file's own bit-field mask may hold bits above its lowest run: those values lie past the
// channel's 5 bits and are still drawn (red 0xF8F8 takes the run 0xF8).
TEST_F(WindowDib, BitFieldMaskWithBitsAboveItsRun) {
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info{{40, 1, 1, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0}, {0xF8F8, 0x07E0, 0x001F}};
    const std::uint16_t white = 0xFFFF;
    ASSERT_EQ(SetDIBitsToDevice(dc_, 0, 0, 1, 1, 0, 0, 0, 1, &white,
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS),
              1);
    EXPECT_EQ(At(0, 0), 0xFFFFFFu);
}

}  // namespace
