// COM of the platform interface (ole32): thread initialisation, the interface base and
// in-process object creation. The stand-in keeps only the initialisation count and a table
// of the classes its own libraries serve.
#pragma once

#include "platform/win32/win32_types.h"

// S_OK for the first call on a thread, S_FALSE when already initialised; E_FAIL when a test
// makes it fail.
HRESULT WINAPI CoInitialize(LPVOID reserved);
void WINAPI CoUninitialize();
// Initialisations of the calling thread not yet undone (tests).
int ComInitCount();

// Class, interface and object ids.
struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
bool IsEqualGUID(REFGUID a, REFGUID b);

// The base of every interface: identity and reference counting. Release frees the object
// when the last reference goes and returns the count left.
struct IUnknown {
    virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};
using LPUNKNOWN = IUnknown*;
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

inline constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
inline constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
inline constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
inline constexpr DWORD CLSCTX_ALL = 0x17;
inline constexpr HRESULT REGDB_E_CLASSNOTREG = static_cast<HRESULT>(0x80040154u);
inline constexpr HRESULT CLASS_E_NOAGGREGATION = static_cast<HRESULT>(0x80040110u);
inline constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

// Makes an object of a class served in-process. A class whose library is missing (or
// hidden by a test) is not registered.
HRESULT WINAPI CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                LPVOID* object);
