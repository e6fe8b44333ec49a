/*
 * Emulates the timing calls of a DirectDraw 7 object on the host clock: each refresh period is
 * split into TotalLines lines whose first kBlankLines form the vertical blank, and the current
 * line follows from where the host's time falls in the period. Initialize must succeed first, and
 * until then the timing calls return DDERR_NOTINITIALIZED.
 */
#include "platform/ddraw/ddraw.h"

#include <atomic>

#include "platform/host/host.h"
#include "platform/win32/com_object.h"

namespace {

// Lines of the vertical blank below the visible lines of the display.
constexpr std::uint64_t kBlankLines = 45;

std::atomic<int> gLiveObjects{0};

class DirectDraw final : public ComObject<IDirectDraw7> {
public:
    DirectDraw() { ++gLiveObjects; }
    ~DirectDraw() override { --gLiveObjects; }

    HRESULT QueryInterface(REFIID iid, void** object) override {
        if (!object) return DDERR_INVALIDPARAMS;
        return AnswerQuery<IDirectDraw7>(this, iid, object, {IID_IUnknown, IID_IDirectDraw7});
    }

    HRESULT Initialize(GUID* driver) override {
        host::RecordCall("IDirectDraw7::Initialize");
        if (initialised_) return DDERR_ALREADYINITIALIZED;
        // A non-null driver is refused, and so is a call that host::ShouldFail forces;
        // initialised_ stays false then, so Initialize can be tried again.
        if (driver || host::ShouldFail("IDirectDraw7::Initialize")) return DDERR_INVALIDPARAMS;
        initialised_ = true;
        return DD_OK;
    }

    HRESULT SetCooperativeLevel(HWND, DWORD flags) override {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (!(flags & (DDSCL_NORMAL | DDSCL_EXCLUSIVE))) return DDERR_INVALIDPARAMS;
        return DD_OK;
    }

    HRESULT WaitForVerticalBlank(DWORD flags, HANDLE) override {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (flags == DDWAITVB_BLOCKBEGINEVENT) return DDERR_UNSUPPORTED;
        if (flags != DDWAITVB_BLOCKBEGIN && flags != DDWAITVB_BLOCKEND) {
            return DDERR_INVALIDPARAMS;
        }
        // The time the host returns is taken as the blank's start; for BLOCKEND the wait runs on
        // by BlankLength, 16666666 * 45 / 525 = 1428571 ns at 60 Hz with 480 visible lines.
        const std::uint64_t start = host::WaitForVerticalBlank();
        if (flags == DDWAITVB_BLOCKEND) {
            host::Current().WaitUntilNanoseconds(start + BlankLength());
        }
        return DD_OK;
    }

    HRESULT GetScanLine(DWORD* line) override {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (!line) return DDERR_INVALIDPARAMS;
        const std::uint64_t total = TotalLines();
        const std::uint64_t position = Phase() * total / Period();
        if (position < kBlankLines) {
            *line = static_cast<DWORD>(total - kBlankLines + position);
            return DDERR_VERTICALBLANKINPROGRESS;
        }
        *line = static_cast<DWORD>(position - kBlankLines);
        return DD_OK;
    }

    HRESULT GetVerticalBlankStatus(BOOL* inBlank) override {
        if (!initialised_) return DDERR_NOTINITIALIZED;
        if (!inBlank) return DDERR_INVALIDPARAMS;
        *inBlank = Phase() < BlankLength() ? TRUE : FALSE;
        return DD_OK;
    }

private:
    // The blank begins at whole multiples of the period and covers its first lines.
    static std::uint64_t Period() {
        std::uint64_t period = host::Current().RefreshPeriodNanoseconds();
        // A host reporting no period falls back to 60 Hz, which also keeps the modulo and the
        // divisions off zero.
        return period ? period : 1000000000ull / 60;
    }
    static std::uint64_t Phase() { return host::Current().NowNanoseconds() % Period(); }
    static std::uint64_t TotalLines() {
        int height = host::Current().Desktop().height;
        // A desktop height of zero or less counts as 480 lines.
        return static_cast<std::uint64_t>(height > 0 ? height : 480) + kBlankLines;
    }
    static std::uint64_t BlankLength() { return Period() * kBlankLines / TotalLines(); }

    bool initialised_ = false;
};

}  // namespace

HRESULT CreateDirectDrawObject(REFIID iid, void** object) {
    host::RecordCall("CoCreateInstance DirectDraw7");
    if (!object) return DDERR_INVALIDPARAMS;
    *object = nullptr;
    // A forced failure returns E_FAIL before any object is made, with *object already null.
    if (host::ShouldFail("CoCreateInstance DirectDraw7")) return E_FAIL;
    auto* directDraw = new DirectDraw();
    HRESULT result = directDraw->QueryInterface(iid, object);
    directDraw->Release();
    return result;
}

int DirectDrawLiveObjectCount() {
    return gLiveObjects.load();
}
