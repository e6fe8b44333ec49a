#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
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

// A 32-bit DIB of plain 0x00RRGGBB pixels (no bit fields, or bit fields of those masks) is
// read in place; it must give the window what the same picture as a 24-bit DIB gives
// through the converter, for either row order, part of the lines, scaling both ways and a
// rectangle partly off the window. The top byte of each pixel is not colour.
TEST_F(WindowDib, PlainXrgbRowsGiveWhatTheirConversionGives) {
    constexpr int kSide = 3;
    const std::uint32_t colours[kSide * kSide] = {0xAB102030, 0x00405060, 0xFF708090,
                                                  0x01A0B0C0, 0x7FD0E0F0, 0x00010203,
                                                  0x80111213, 0x02212223, 0xFE313233};
    struct Copy {
        const char* name;
        int dx, dy, dw, dh, sx, sy, sw, sh;
        UINT startScan, lines;  // for the unscaled copy; 0 lines means stretched
    };
    const Copy copies[] = {
        {"whole", 0, 0, 3, 3, 0, 0, 3, 3, 0, 3},
        {"lower lines", 1, 0, 3, 3, 0, 0, 3, 3, 0, 2},
        {"upper lines", 0, 1, 2, 2, 1, 1, 2, 2, 1, 2},
        {"partly off", -1, 2, 3, 3, 0, 0, 3, 3, 0, 3},
        {"enlarged", 0, 0, 4, 4, 0, 0, 3, 3, 0, 0},
        {"reduced", 1, 1, 2, 2, 0, 0, 3, 3, 0, 0},
        {"source part off", 0, 0, 4, 3, 1, 0, 3, 3, 0, 0},
    };
    for (bool topDown : {false, true}) {
        // The stored rows: the picture's top row first for a top-down DIB, last otherwise.
        std::uint32_t wide[kSide * kSide];
        BYTE narrow[kSide * 12] = {};
        for (int row = 0; row < kSide; ++row) {
            const int stored = topDown ? row : kSide - 1 - row;
            for (int x = 0; x < kSide; ++x) {
                const std::uint32_t c = colours[row * kSide + x];
                wide[stored * kSide + x] = c;
                BYTE* p = narrow + stored * 12 + x * 3;
                p[0] = static_cast<BYTE>(c), p[1] = static_cast<BYTE>(c >> 8);
                p[2] = static_cast<BYTE>(c >> 16);
            }
        }
        const LONG height = topDown ? -kSide : kSide;
        BITMAPINFO256 plain{}, fields{}, converted{};
        plain.bmiHeader = {40, kSide, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        fields.bmiHeader = {40, kSide, height, 1, 32, BI_BITFIELDS, 0, 0, 0, 0, 0};
        const DWORD masks[3] = {0xFF0000, 0x00FF00, 0x0000FF};
        std::memcpy(fields.bmiColors, masks, sizeof masks);
        converted.bmiHeader = {40, kSide, height, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        for (const Copy& c : copies) {
            SCOPED_TRACE(std::string(c.name) + (topDown ? " top-down" : " bottom-up"));
            auto draw = [&](BITMAPINFO256& info, const void* bits) {
                // Each copy starts from a window of one colour.
                const std::vector<std::uint32_t> blank(16, 0x555555);
                BITMAPINFO256 blankInfo{};
                blankInfo.bmiHeader = {40, 4, -4, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
                SetDIBitsToDevice(dc_, 0, 0, 4, 4, 0, 0, 0, 4, blank.data(),
                                  reinterpret_cast<BITMAPINFO*>(&blankInfo), DIB_RGB_COLORS);
                auto* header = reinterpret_cast<BITMAPINFO*>(&info);
                // Both kinds of rows are 12 bytes; the copy of some lines starts the data
                // at a later row.
                const BYTE* from = static_cast<const BYTE*>(bits) + c.startScan * 12;
                if (c.lines > 0) {
                    EXPECT_EQ(SetDIBitsToDevice(dc_, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy,
                                                c.startScan, c.lines, from, header, DIB_RGB_COLORS),
                              static_cast<int>(c.lines));
                } else {
                    EXPECT_EQ(StretchDIBits(dc_, c.dx, c.dy, c.dw, c.dh, c.sx, c.sy, c.sw, c.sh,
                                            bits, header, DIB_RGB_COLORS, SRCCOPY),
                              c.sh);
                }
                return host_->LastFrame().pixels;
            };
            const auto expected = draw(converted, narrow);
            EXPECT_EQ(draw(plain, wide), expected);
            EXPECT_EQ(draw(fields, wide), expected);
        }
    }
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
