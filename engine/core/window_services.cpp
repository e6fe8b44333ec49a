/*
 * Gives the window its side services. These are clipboard text, the mouse in game coordinates and
 * a click log, move handling, forcing the window to the foreground, toolbar queries, dropped-file
 * names, a saved screen picture, and the picture of a layered window. Toolbar, click and
 * dropped-file state lives in gSystemState.run.services. Two blocks local to this file hold what
 * owns memory or platform objects. SaveScreenImage copies the back screen into gSavedScreen;
 * RedrawFromSavedScreen later makes a graph from it once and presents it; ReleaseSavedScreen frees
 * both. UpdateLayeredWindowImage fills gLayered's DIB section and hands it to UpdateLayeredWindow,
 * and ReleaseLayeredWindowImage frees it.
 */
#include "engine/core/window_services.h"

#include <algorithm>
#include <cstring>

#include "engine/core/memory.h"
#include "engine/core/strings.h"
#include "engine/core/system_report.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/graphics/draw_calls.h"
#include "engine/graphics/draw_settings.h"
#include "engine/graphics/graph_loader.h"
#include "engine/graphics/graph_table.h"
#include "engine/graphics/masks.h"
#include "engine/graphics/present.h"
#include "engine/graphics/screen_mode.h"
#include "engine/images/base_image.h"
#include "engine/images/convert.h"
#include "platform/gdi/font.h"
#include "platform/gdi/layered.h"
#include "platform/win32/clipboard.h"
#include "platform/win32/region.h"

namespace {

// This part is zeroed by ResetSystemStateForWindow at each window creation; gSavedScreen and
// gLayered are not.
WindowServices& Services() {
    return gSystemState.run.services;
}

// The last picture of the back screen, kept when the window goes inactive, and the graph
// made from it. Kept outside SystemState: the image owns tracked memory that only
// ReleaseSavedScreen gives back.
struct SavedScreenState {
    BaseImage image{};
    // Set only after a full copy succeeds; ReleaseSavedScreen releases the image only while this
    // is set.
    bool exists = false;
    // -1 means no graph. RedrawFromSavedScreen makes one on demand and reuses it while the handle
    // stays valid.
    int graph = -1;
};
SavedScreenState gSavedScreen;

// Draws the kept picture over the back screen and presents it, then puts the back screen's
// own pixels back. The caller has made the graph.
void PresentSavedGraph() {
    // Target, filter and vsync wait are saved here and restored at the end, so the caller's
    // drawing state is unchanged.
    int target = GetDrawTarget();
    int filter = GetDrawFilterMode();
    int vsyncWait = GetVSyncWait();
    SelectDrawTarget(-2);
    SetDrawFilterMode(1);
    SetVSyncWait(0);
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    // The backup holds the back screen's own pixels. They are blitted back after the present, so
    // the frame being drawn is not replaced by the saved picture.
    int backup = MakeBlankGraph(width, height);
    CopyScreenToGraph(0, 0, width, height, backup, 0);
    // A picture of the current screen size is blitted 1:1; any other size is stretched, for
    // example a 640x480 save onto an 800x600 screen.
    if (gSavedScreen.image.width == width && gSavedScreen.image.height == height) {
        BlitGraph(0, 0, gSavedScreen.graph, FALSE);
    } else {
        BlitGraphStretched(0, 0, width, height, gSavedScreen.graph, FALSE);
    }
    PresentScreenViaSubBuffer();
    BlitGraph(0, 0, backup, FALSE);
    DestroyGraph(backup);
    SelectDrawTarget(target);
    SetDrawFilterMode(filter);
    SetVSyncWait(vsyncWait);
}

// The layered window's picture: a top-down 32-bit DIB section of the image's width and its
// height plus the toolbar's, selected into a memory context of its own. Kept outside
// SystemState: it holds platform objects that only ReleaseLayeredWindowImage gives back.
struct LayeredWindowState {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ previousBitmap = nullptr;
    std::uint32_t* pixels = nullptr;  // width words a row
    int width = 0;
    int height = 0;
};
LayeredWindowState gLayered;

// The bitmap at this size, made again (all 0) when the size changed.
bool MakeLayeredBitmap(int width, int height) {
    // An existing bitmap of the same size is reused with its contents. Any other size releases the
    // old bitmap and context first, so a failure below leaves gLayered empty.
    if (gLayered.bitmap && gLayered.width == width && gLayered.height == height) return true;
    ReleaseLayeredWindowImage();
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap) return false;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) {
        DeleteObject(bitmap);
        return false;
    }
    std::memset(bits, 0, static_cast<std::size_t>(width) * height * 4);
    // The bitmap selected out of the new context is kept so that ReleaseLayeredWindowImage can
    // select it back before DeleteDC.
    gLayered = {bitmap, dc,    SelectObject(dc, bitmap), static_cast<std::uint32_t*>(bits),
                width,  height};
    return true;
}

// Matches only an uncompressed format with exactly these bits and channel masks.
bool HasChannelMasks(const PixelFormat& f, int bits, std::uint32_t red, std::uint32_t green,
                     std::uint32_t blue) {
    return f.bitsPerPixel == bits && f.compression == 0 && f.redMask == red &&
           f.greenMask == green && f.blueMask == blue;
}

// Converts width x height pixels into 0xAARRGGBB words (opaque when the image has no alpha):
// the two screen formats by direct loops, any other through the converter.
void ConvertToArgb(const std::uint8_t* from, int fromPitch, const PixelFormat& f, int width,
                   int height, std::uint32_t* to, int toPitchWords) {
    // 32-bit pixels with red in bits 16-23 are copied as they are. Their alpha byte is kept only
    // when the format declares an 0xFF000000 alpha mask; otherwise it is forced to 0xFF.
    if (HasChannelMasks(f, 32, 0xFF0000, 0xFF00, 0xFF)) {
        const std::uint32_t opaque = f.alphaMask == 0xFF000000 ? 0 : 0xFF000000;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = from + static_cast<std::ptrdiff_t>(y) * fromPitch;
            std::uint32_t* out = to + static_cast<std::ptrdiff_t>(y) * toPitchWords;
            for (int x = 0; x < width; ++x)
                out[x] = LoadPixelCode(row + 4 * x, 4) | opaque;
        }
        return;
    }
    // 5-6-5 pixels without alpha are widened channel by channel to 8 bits and made opaque.
    if (HasChannelMasks(f, 16, 0xF800, 0x07E0, 0x001F) && f.alphaMask == 0) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row = from + static_cast<std::ptrdiff_t>(y) * fromPitch;
            std::uint32_t* out = to + static_cast<std::ptrdiff_t>(y) * toPitchWords;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t v = LoadPixelCode(row + 2 * x, 2);
                out[x] = 0xFF000000 | ConvertChannelWidth(v >> 11, 5, 8) << 16 |
                         ConvertChannelWidth(v >> 5 & 0x3F, 6, 8) << 8 |
                         ConvertChannelWidth(v & 0x1F, 5, 8);
            }
        }
        return;
    }
    // Any other format goes through the general converter into a 32-bit ARGB target covering the
    // whole width x height.
    PixelFormat argb;
    SetArgb8PixelFormat(&argb);
    const RECT whole{0, 0, width, height};
    ConvertPixelFormatBlt(reinterpret_cast<std::uint8_t*>(to), toPitchWords * 4, &argb, from,
                          fromPitch, &f, nullptr, 0, nullptr, 0, 0, &whole, 0, 0, 0, 0, 0, 0, 0, 0);
}

// The transparent key colour as pixels of the image's format come out of the conversion.
std::uint32_t ConvertedKeyColour(const PixelFormat& f) {
    // The key is encoded into the image's format and converted back the same way as the pixels. In
    // 5-6-5, for example, its low bits are lost and re-expanded just as a keyed pixel's are, so
    // the equality test in UpdateLayeredWindowImage still matches. Alpha is masked off because
    // that test compares RGB only.
    const DWORD key = DrawSettings.transparentKeyColour;
    std::uint8_t code[4] = {};
    StorePixelCode(code, f.bytesPerPixel,
                   EncodePixelColour(&f, key >> 16 & 0xFF, key >> 8 & 0xFF, key & 0xFF, 0xFF));
    std::uint32_t converted = 0;
    ConvertToArgb(code, 4, f, 1, 1, &converted, 1);
    return converted & 0xFFFFFF;
}

// A colour multiplied by its alpha / 256; alpha 255 keeps it.
std::uint32_t Premultiplied(std::uint32_t pixel) {
    // Alpha 255 returns early because 255*x/256 would darken an opaque channel (255 becomes 254).
    // Otherwise each channel is scaled: alpha 128 turns red 200 into 100.
    const std::uint32_t a = pixel >> 24;
    if (a == 255) return pixel;
    const std::uint32_t r = (pixel >> 16 & 0xFF) * a / 256;
    const std::uint32_t g = (pixel >> 8 & 0xFF) * a / 256;
    const std::uint32_t b = (pixel & 0xFF) * a / 256;
    return a << 24 | r << 16 | g << 8 | b;
}

// The clipboard's text block while it is open; the clipboard is closed when the scope ends.
class ClipboardTextScope {
public:
    // Each step runs only if the one before it worked; the destructor undoes only what was done.
    ClipboardTextScope() {
        if (!OpenClipboard(GetMainWindow())) return;
        open_ = true;
        block_ = GetClipboardData(CF_TEXT);
        // text_ stays null when the clipboard holds no CF_TEXT data or the lock fails; callers
        // test text() before using blockSize().
        if (block_) text_ = static_cast<const char*>(GlobalLock(block_));
    }
    ~ClipboardTextScope() {
        if (text_) GlobalUnlock(block_);
        if (open_) CloseClipboard();
    }
    ClipboardTextScope(const ClipboardTextScope&) = delete;
    ClipboardTextScope& operator=(const ClipboardTextScope&) = delete;
    const char* text() const { return text_; }
    int blockSize() const { return static_cast<int>(GlobalSize(block_)); }

private:
    bool open_ = false;
    HGLOBAL block_ = nullptr;
    const char* text_ = nullptr;
};

}  // namespace

// -1 when no text can be read. With a null out it returns the block size + 1 as the buffer size to
// allocate. Otherwise it copies at most outSize - 1 bytes, cut by FitToCharBoundary, and always
// terminates.
int ReadClipboardText(char* out, int outSize) {
    ClipboardTextScope clipboard;
    if (!clipboard.text()) return -1;
    int blockSize = clipboard.blockSize();
    if (!out) return blockSize + 1;
    if (outSize <= 0) return -1;
    // Bounded by the block size in case the text has no terminator inside the block.
    int length = static_cast<int>(strnlen(clipboard.text(), blockSize));
    length = FitToCharBoundary(clipboard.text(), length, outSize - 1);
    std::memcpy(out, clipboard.text(), length);
    out[length] = '\0';
    return 0;
}

// A null text writes an empty string. Every path returns 0, including allocation and open
// failures.
int WriteClipboardText(const char* text) {
    if (!text) text = "";
    std::size_t size = std::strlen(text) + 1;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block) return 0;
    std::memcpy(GlobalLock(block), text, size);
    GlobalUnlock(block);
    if (!OpenClipboard(GetMainWindow())) {
        GlobalFree(block);
        return 0;
    }
    EmptyClipboard();
    // Once SetClipboardData succeeds the clipboard owns the block; only on failure is it freed
    // here.
    if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
    CloseClipboard();
    return 0;
}

// Full screen returns raw screen coordinates. Window mode subtracts the client origin and the
// toolbar height, then divides by the window scale. For example, cursor x 500, client left 100 and
// scale 2.0 give 200.
int GetMousePosition(int* x, int* y) {
    POINT cursor{};
    GetCursorPos(&cursor);
    int outX = cursor.x;
    int outY = cursor.y;
    if (gSystemState.settings.windowMode) {
        const RECT& client = gSystemState.run.window.clientScreenRect;
        double scaleX, scaleY;
        GetWindowScale(&scaleX, &scaleY);
        outX = static_cast<int>((cursor.x - client.left) / scaleX);
        outY = static_cast<int>((cursor.y - client.top - MeasureToolbarHeight()) / scaleY);
    }
    if (x) *x = outX;
    if (y) *y = outY;
    return 0;
}

int RecordMouseClick(int button) {
    WindowServices& s = Services();
    // After 32 clicks, later ones are dropped, still returning 0.
    if (s.clickCount >= kClickLogSize) return 0;
    MouseClick& click = s.clicks[s.clickCount++];
    click.button = button;
    GetMousePosition(&click.x, &click.y);
    return 0;
}

// WM_MOVE's lParam carries the client area's top-left as signed 16-bit values, so positions left
// of or above the primary monitor stay negative.
int HandleWindowMove(LPARAM lParam) {
    WindowRuntime& w = gSystemState.run.window;
    RECT client;
    // A caller's window is not tracked here, and a failed GetClientRect leaves the stored
    // rectangle as it was.
    if (DrivesCallerWindow() || !GetClientRect(w.mainWindow, &client)) return 0;
    std::uintptr_t bits = static_cast<std::uintptr_t>(lParam);
    int left = static_cast<short>(LOWORD(bits));
    int top = static_cast<short>(HIWORD(bits));
    w.clientScreenRect = {left, top, left + client.right, top + client.bottom};
    // Drawing straight into the window: a masked draw still open is finished and the drawing
    // pointed again at the mask screen or the window, the switch left as it was.
    if (GetDrawTarget() == kFrontScreen) {
        const int maskSwitch = IsMaskScreenInUse();
        SwitchMaskScreenUse(0);
        SwitchMaskScreenUse(maskSwitch);
    }
    // The device's viewport follows the window: the draw area is set again.
    if (ScreenMode.initialised) {
        int area[4];
        GetRequestedDrawArea(area);
        SetDrawClipArea(area[0], area[1], area[2], area[3]);
    }
    return 0;
}

// Foreground changes are normally limited. This attaches to the foreground thread's input and sets
// the foreground lock timeout to 0 for the one SetForegroundWindow call, then restores the old
// timeout and detaches. The topmost step applies to the main window, not to the window argument.
int ForceWindowForeground(HWND window, int topmost) {
    DWORD ownThread = GetWindowThreadProcessId(window, nullptr);
    DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
    AttachThreadInput(ownThread, foregroundThread, TRUE);
    DWORD timeout = 0;
    SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, nullptr, 0);
    SetForegroundWindow(window);
    SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0,
                          reinterpret_cast<void*>(static_cast<std::uintptr_t>(timeout)), 0);
    AttachThreadInput(ownThread, foregroundThread, FALSE);
    if (topmost) {
        SetWindowPos(GetMainWindow(), HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOREDRAW);
    }
    return 0;
}

// Returns the index of the first non-separator button with this id, or -1 when there is no toolbar
// or no match.
int FindToolbarButton(int id) {
    const WindowServices& s = Services();
    if (!s.toolbarExists) return -1;
    for (int i = 0; i < s.toolbarButtonCount; ++i) {
        const ToolbarButton& button = s.toolbarButtons[i];
        if (button.id == id && button.kind != kToolbarSeparator) return i;
    }
    return -1;
}

// 0 without a toolbar. The height offsets the mouse position and forms the band above the image in
// the layered window's picture.
int MeasureToolbarHeight() {
    const WindowServices& s = Services();
    RECT rect;
    if (!s.toolbarExists || !GetWindowRect(s.toolbarWindow, &rect)) return 0;
    return rect.bottom - rect.top;
}

int RemoveToolbarButtons() {
    WindowServices& s = Services();
    if (!s.toolbarExists) return -1;
    // Each deletion moves the next button to index 0.
    for (int i = 0; i < s.toolbarButtonCount; ++i)
        SendMessageA(s.toolbarWindow, TB_DELETEBUTTON, 0, 0);
    s.toolbarButtonCount = 0;
    return 0;
}

// Asking with index 0xFFFFFFFF returns the number of files. Names are appended after any not yet
// cleared, up to 1000 in total; an allocation failure stops early. DragFinish always releases the
// drop handle.
int StoreDroppedFiles(HDROP drop) {
    WindowServices& s = Services();
    UINT count = DragQueryFileA(drop, 0xFFFFFFFFu, nullptr, 0);
    for (UINT i = 0; i < count && s.droppedFileCount < kDroppedFilesSize; ++i) {
        UINT length = DragQueryFileA(drop, i, nullptr, 0);
        // The length DragQueryFileA reports excludes the terminator, hence the + 1.
        char* name = static_cast<char*>(MemAlloc(length + 1, __FILE__, __LINE__));
        if (!name) break;
        DragQueryFileA(drop, i, name, length + 1);
        s.droppedFiles[s.droppedFileCount++] = name;
    }
    DragFinish(drop);
    return 0;
}

int GetDroppedFileCount() {
    return Services().droppedFileCount;
}

// The name stays owned here and is freed by ClearDroppedFiles; null for an index out of range.
const char* GetDroppedFileName(int index) {
    const WindowServices& s = Services();
    if (index < 0 || index >= s.droppedFileCount) return nullptr;
    return s.droppedFiles[index];
}

int ClearDroppedFiles() {
    WindowServices& s = Services();
    for (int i = 0; i < s.droppedFileCount; ++i) {
        MemFree(s.droppedFiles[i]);
        s.droppedFiles[i] = nullptr;
    }
    s.droppedFileCount = 0;
    return 0;
}

int SaveScreenImage() {
    if (!ScreenMode.initialised) return -1;
    // The old picture goes first, so a failed save leaves none and HasSavedScreen gives 0.
    ReleaseSavedScreen();
    int width, height;
    GetScreenSizeOrDefault(&width, &height);
    RECT whole{0, 0, width, height};
    BaseImage view;
    if (LockDrawScreenBuffer(&whole, &view, -2) != 0) return -1;
    BaseImage& image = gSavedScreen.image;
    int result = CreateBaseImage(view.width, view.height, &view.format, &image);
    if (result == 0) {
        // The two pitches may differ, so each row copies only the smaller of them. The buffer is
        // unlocked whether or not the image was made.
        std::size_t row = static_cast<std::size_t>(std::min(view.pitch, image.pitch));
        for (int y = 0; y < view.height; ++y) {
            std::memcpy(image.pixels + static_cast<std::ptrdiff_t>(y) * image.pitch,
                        view.pixels + static_cast<std::ptrdiff_t>(y) * view.pitch, row);
        }
        gSavedScreen.exists = true;
    }
    UnlockDrawScreenBuffer();
    return result == 0 ? 0 : -1;
}

int RedrawFromSavedScreen() {
    // While the engine is ending, nothing is drawn and 0 is returned.
    if (gSystemState.run.ending) return 0;
    if (!gSavedScreen.exists) return -1;
    // The drawing below must not wait for the window to become active.
    SystemSettings& settings = gSystemState.settings;
    int runWhileInactive = settings.runWhileInactive;
    // The setting is forced on only for this call and restored before returning, on both the
    // success and the failure path.
    settings.runWhileInactive = 1;
    int result = -1;
    if (!IsGraphHandleValid(gSavedScreen.graph)) {
        gSavedScreen.graph = CreateGraphFromDecodedImage(&gSavedScreen.image, nullptr, 0);
    }
    if (gSavedScreen.graph != -1) {
        PresentSavedGraph();
        result = 0;
    }
    settings.runWhileInactive = runWhileInactive;
    return result;
}

int HasSavedScreen() {
    return gSavedScreen.exists ? 1 : 0;
}

// The graph and image are freed only when present, and everything is reset to its initial values,
// so a second call finds nothing left to free.
int ReleaseSavedScreen() {
    if (IsGraphHandleValid(gSavedScreen.graph)) DestroyGraph(gSavedScreen.graph);
    gSavedScreen.graph = -1;
    if (gSavedScreen.exists) ReleaseBaseImage(&gSavedScreen.image);
    gSavedScreen.image = {};
    gSavedScreen.exists = false;
    return 0;
}

int UpdateLayeredWindowImage(const BaseImage* image, HDC bitmapDc, int alphaFlag) {
    if (!image || image->width <= 0 || image->height <= 0) return -1;
    const int toolbar = MeasureToolbarHeight();
    // Per-pixel alpha is used when asked for or on Vista and newer (osVersionId 264 or more). An
    // OS that NameOsVersion did not name has id 0 and gets the colour key.
    const bool perPixelAlpha = alphaFlag || gSystemState.report.osVersionId >= kOsVersionVista;
    std::uint32_t key = 0;
    HDC source = bitmapDc;
    // With the caller's device context nothing is converted; the key comes straight from the draw
    // settings.
    if (!source) {
        const int bytes = image->format.bytesPerPixel;
        if (!image->pixels || bytes < 1 || bytes > 4 ||
            image->pitch < static_cast<std::int64_t>(image->width) * bytes ||
            !MakeLayeredBitmap(image->width, image->height + toolbar))
            return -1;
        const int width = image->width;
        // The image's rows start below the toolbar band. For example, with a 24-pixel toolbar a
        // 640x480 image fills a 640x504 bitmap from row 24.
        std::uint32_t* below = gLayered.pixels + static_cast<std::ptrdiff_t>(toolbar) * width;
        ConvertToArgb(image->pixels, image->pitch, image->format, width, image->height, below,
                      width);
        key = ConvertedKeyColour(image->format);
        std::uint32_t* end = below + static_cast<std::ptrdiff_t>(image->height) * width;
        // With alpha, the band and every key-coloured pixel become fully transparent, and the rest
        // is premultiplied (alphaFlag) or made opaque. Without alpha, the band is filled with the
        // key so the colour key hides it.
        if (perPixelAlpha) {
            std::fill(gLayered.pixels, below, 0u);
            for (std::uint32_t* p = below; p != end; ++p) {
                if ((*p & 0xFFFFFF) == key) {
                    *p = 0;
                } else {
                    *p = alphaFlag ? Premultiplied(*p) : *p | 0xFF000000;
                }
            }
        } else {
            std::fill(gLayered.pixels, below, key);
        }
        source = gLayered.dc;
    } else {
        key = DrawSettings.transparentKeyColour & 0xFFFFFF;
    }
    POINT position{0, 0};
    ClientToScreen(GetMainWindow(), &position);
    SIZE size{image->width, image->height + toolbar};
    POINT origin{0, 0};
    const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    // COLORREF holds blue in its third byte.
    const COLORREF keyRef = (key >> 16 & 0xFF) | (key & 0xFF00) | (key & 0xFF) << 16;
    // The window is placed at its client origin, sized to include the toolbar band. The call's
    // result is not checked: 0 is returned either way.
    UpdateLayeredWindow(GetMainWindow(), nullptr, &position, &size, source, &origin, keyRef, &blend,
                        perPixelAlpha ? ULW_ALPHA : ULW_COLORKEY);
    return 0;
}

int ReleaseLayeredWindowImage() {
    if (gLayered.dc) {
        // The original bitmap is selected back before the context is deleted; then the DIB section
        // goes and gLayered is emptied, so the next update makes a new one.
        SelectObject(gLayered.dc, gLayered.previousBitmap);
        DeleteDC(gLayered.dc);
    }
    if (gLayered.bitmap) DeleteObject(gLayered.bitmap);
    gLayered = {};
    return 0;
}
