// The input-method editor (Imm32, and user32's WINNLSEnableIME): one input context per
// window, fed by the host's composition and text events. While a window's IME is enabled,
// what the host composes reaches the window as WM_IME_STARTCOMPOSITION, WM_IME_COMPOSITION
// and WM_IME_ENDCOMPOSITION, and its committed text as a result string; while it is
// disabled the host's text arrives as WM_CHAR only. Strings are in the program's code page.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/win32_types.h"

struct HIMC__;
using HIMC = HIMC__*;

// What ImmGetCompositionStringA reads (and the change flags of WM_IME_COMPOSITION's lParam).
inline constexpr DWORD GCS_COMPREADSTR = 0x0001;
inline constexpr DWORD GCS_COMPSTR = 0x0008;
inline constexpr DWORD GCS_COMPATTR = 0x0010;
inline constexpr DWORD GCS_COMPCLAUSE = 0x0020;
inline constexpr DWORD GCS_CURSORPOS = 0x0080;
inline constexpr DWORD GCS_RESULTSTR = 0x0800;
inline constexpr DWORD SCS_SETSTR = GCS_COMPREADSTR | GCS_COMPSTR;
inline constexpr BYTE ATTR_INPUT = 0x00;

// WM_IME_NOTIFY's wParam.
inline constexpr WPARAM IMN_CHANGECANDIDATE = 0x0003;
inline constexpr WPARAM IMN_CLOSECANDIDATE = 0x0004;
inline constexpr WPARAM IMN_OPENCANDIDATE = 0x0005;
inline constexpr WPARAM IMN_SETOPENSTATUS = 0x0008;
inline constexpr WPARAM IMN_SETCANDIDATEPOS = 0x0009;

// ImmNotifyIME actions.
inline constexpr DWORD NI_COMPOSITIONSTR = 0x0015;
inline constexpr DWORD CPS_CANCEL = 0x0004;

// A candidate list: the header, then dwCount offsets (from the list's start) of
// zero-terminated strings, all within dwSize bytes.
struct CANDIDATELIST {
    DWORD dwSize;
    DWORD dwStyle;
    DWORD dwCount;
    DWORD dwSelection;
    DWORD dwPageStart;
    DWORD dwPageSize;
    DWORD dwOffset[1];
};

HIMC ImmGetContext(HWND window);
BOOL ImmReleaseContext(HWND window, HIMC context);
BOOL ImmGetOpenStatus(HIMC context);
// A change of the open status is notified to the window (IMN_SETOPENSTATUS).
BOOL ImmSetOpenStatus(HIMC context, BOOL open);
BOOL ImmGetConversionStatus(HIMC context, DWORD* conversion, DWORD* sentence);
// Only NI_COMPOSITIONSTR with CPS_CANCEL: the composition is dropped.
BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD value);
// Bytes (GCS_CURSORPOS: the cursor's byte position). With a zero size the size the whole
// value needs; otherwise at most `size` bytes are copied, without a terminator.
LONG ImmGetCompositionStringA(HIMC context, DWORD index, LPVOID buffer, DWORD size);
// SCS_SETSTR sets the composition string (the cursor goes to its end).
BOOL ImmSetCompositionStringA(HIMC context, DWORD index, LPCVOID composition, DWORD length,
                              LPCVOID reading, DWORD readingLength);
// With a zero size the size the list needs; otherwise the bytes copied, 0 when the list does
// not fit or there is none.
DWORD ImmGetCandidateListA(HIMC context, DWORD index, CANDIDATELIST* list, DWORD size);

BOOL WINNLSEnableIME(HWND window, BOOL enable);

// ---- The window stand-in's side: the host's events for the window ----
// A composition (empty: it ended) or committed text; false when the window's IME is
// disabled and the event is not the IME's to deliver.
bool DeliverImeComposition(HWND window, const std::string& text, int cursorCharacters);
bool DeliverImeResult(HWND window, const std::string& text);

// ---- Test controls ----
// The candidates the IME offers from now on.
void SetStandInImeCandidates(const std::vector<std::string>& candidates);
bool IsStandInImeEnabled(HWND window);
// Forgets every context (tests start from nothing).
void ResetImeStandIn();
