// DirectDraw 7 of the platform interface, as far as the engine uses it: an object made
// through COM that waits for the display's vertical blank and reads the scan line, on the
// host's vertical-blank clock. No surfaces.
#pragma once

#include "platform/win32/com.h"
#include "platform/win32/win32_types.h"

inline constexpr DWORD DDSCL_FULLSCREEN = 0x1;
inline constexpr DWORD DDSCL_NORMAL = 0x8;
inline constexpr DWORD DDSCL_EXCLUSIVE = 0x10;
inline constexpr DWORD DDSCL_FPUSETUP = 0x200;
inline constexpr DWORD DDSCL_FPUPRESERVE = 0x1000;

inline constexpr DWORD DDWAITVB_BLOCKBEGIN = 0x1;
inline constexpr DWORD DDWAITVB_BLOCKBEGINEVENT = 0x2;
inline constexpr DWORD DDWAITVB_BLOCKEND = 0x4;

inline constexpr HRESULT DD_OK = 0;
inline constexpr HRESULT DDERR_INVALIDPARAMS = static_cast<HRESULT>(0x80070057u);
inline constexpr HRESULT DDERR_UNSUPPORTED = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT DDERR_NOTINITIALIZED = static_cast<HRESULT>(0x800401F0u);
inline constexpr HRESULT DDERR_ALREADYINITIALIZED = static_cast<HRESULT>(0x88760000u | 5);
inline constexpr HRESULT DDERR_VERTICALBLANKINPROGRESS = static_cast<HRESULT>(0x88760000u | 537);

struct IDirectDraw7 : IUnknown {
    // Ties the object to the display driver (null: the primary display).
    virtual HRESULT Initialize(GUID* driver) = 0;
    virtual HRESULT SetCooperativeLevel(HWND window, DWORD flags) = 0;
    // Waits for the vertical blank (DDWAITVB_BLOCKBEGIN: its start; DDWAITVB_BLOCKEND: its
    // end). The event form is not offered.
    virtual HRESULT WaitForVerticalBlank(DWORD flags, HANDLE event) = 0;
    // The line the display draws now; DDERR_VERTICALBLANKINPROGRESS during the blank.
    virtual HRESULT GetScanLine(DWORD* line) = 0;
    virtual HRESULT GetVerticalBlankStatus(BOOL* inBlank) = 0;

protected:
    ~IDirectDraw7() = default;
};

inline constexpr CLSID CLSID_DirectDraw7 = {
    0x3C305196, 0x50DB, 0x11D3, {0x9C, 0xFE, 0x00, 0xC0, 0x4F, 0xD9, 0x30, 0xC5}};
inline constexpr IID IID_IDirectDraw7 = {
    0x15E65EC0, 0x3B9C, 0x11D2, {0xB9, 0x2F, 0x00, 0x60, 0x97, 0x97, 0xEA, 0x5B}};

// The COM class behind CLSID_DirectDraw7 (registered in the stand-in's class table).
HRESULT CreateDirectDrawObject(REFIID iid, void** object);
// DirectDraw objects still alive (tests).
int DirectDrawLiveObjectCount();
