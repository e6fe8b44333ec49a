/*
 * Keeps one input context per window in a process-wide table guarded by a recursive mutex, and
 * turns the host's composition and commit events into the IME messages a window expects. A
 * context's handle is the address of its table entry, which stays put because map nodes do not
 * move on insertion, so the Imm functions find it by scanning the table. Handles lose their
 * meaning after ResetImeStandIn. Each Deliver function updates the context under the lock and
 * sends messages only after releasing it, so a window procedure reading the composition back sees
 * the new state.
 */
#include "platform/imm/imm.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace {

struct ImeContext {
    HWND window = nullptr;
    bool open = false;
    bool composing = false;
    std::string composition;
    int cursor = 0;  // byte position in the composition
    // Committed text of the last DeliverImeResult; it is kept until the next one, not cleared when
    // a new composition starts.
    std::string result;
};

// Contexts by window (made when first asked for), the windows whose IME is disabled, and
// the candidates offered.
struct ImeState {
    std::recursive_mutex mutex;
    std::map<HWND, ImeContext> contexts;
    std::set<HWND> disabled;
    std::vector<std::string> candidates;
};

ImeState& State() {
    static ImeState state;
    return state;
}

// Linear scan comparing each entry's address with the handle; an unknown or stale handle gives
// null, which every caller turns into its failure result.
ImeContext* FromHandle(HIMC handle) {
    for (auto& [window, context] : State().contexts) {
        if (reinterpret_cast<HIMC>(&context) == handle) return &context;
    }
    return nullptr;
}

// Creates the entry on first use through operator[] and stamps it with its window, so a handle
// exists as soon as anyone asks; callers hold the lock.
ImeContext& ContextOf(HWND window) {
    ImeContext& context = State().contexts[window];
    context.window = window;
    return context;
}

// The byte position of a character position in code-page-932 text.
int CharactersToBytes(const std::string& text, int characters) {
    int bytes = 0;
    for (int i = 0; i < characters && bytes < static_cast<int>(text.size()); ++i) {
        unsigned char lead = static_cast<unsigned char>(text[bytes]);
        // Lead bytes in these two ranges start a two-byte character: "A", a two-byte character and
        // "B" with characters = 2 gives 1 + 2 = 3 bytes.
        bool twoBytes = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        bytes += twoBytes ? 2 : 1;
    }
    // Clamped because a lead byte at the very end counts one byte past the text; the loop also
    // stops at the end when characters exceeds the text's length.
    return std::min(bytes, static_cast<int>(text.size()));
}

// With no buffer or a zero size, reports the full length without copying; otherwise copies at most
// size bytes and returns how many, so a short buffer truncates without error.
LONG CopyOut(const void* data, std::size_t length, LPVOID buffer, DWORD size) {
    if (size == 0 || !buffer) return static_cast<LONG>(length);
    std::size_t copied = std::min<std::size_t>(length, size);
    std::memcpy(buffer, data, copied);
    return static_cast<LONG>(copied);
}

// Every composition message carries all of these, since each event replaces the text, attributes,
// clause and cursor together.
constexpr LPARAM kCompositionChanges = GCS_COMPSTR | GCS_COMPATTR | GCS_COMPCLAUSE | GCS_CURSORPOS;

}  // namespace

HIMC ImmGetContext(HWND window) {
    if (!IsWindow(window)) return nullptr;
    std::lock_guard lock(State().mutex);
    // The window must exist; the context is made on demand and the same handle comes back each
    // time for that window.
    return reinterpret_cast<HIMC>(&ContextOf(window));
}

BOOL ImmReleaseContext(HWND, HIMC context) {
    std::lock_guard lock(State().mutex);
    // Nothing is released: the context lives on, and the result only says whether the handle is
    // known.
    return FromHandle(context) != nullptr;
}

BOOL ImmGetOpenStatus(HIMC handle) {
    std::lock_guard lock(State().mutex);
    ImeContext* context = FromHandle(handle);
    return context && context->open;
}

BOOL ImmSetOpenStatus(HIMC handle, BOOL open) {
    HWND window;
    {
        std::lock_guard lock(State().mutex);
        ImeContext* context = FromHandle(handle);
        if (!context) return FALSE;
        host::RecordCall(open ? "ImmSetOpenStatus 1" : "ImmSetOpenStatus 0");
        // The call is recorded even when the status does not change, but only a real change
        // notifies the window.
        if (context->open == (open != FALSE)) return TRUE;
        context->open = open != FALSE;
        window = context->window;
    }
    // Sent after the lock is released, so the window procedure does not run while it is held.
    SendMessageA(window, WM_IME_NOTIFY, IMN_SETOPENSTATUS, 0);
    return TRUE;
}

BOOL ImmGetConversionStatus(HIMC handle, DWORD* conversion, DWORD* sentence) {
    std::lock_guard lock(State().mutex);
    if (!FromHandle(handle)) return FALSE;
    // Both modes read as zero for every known context.
    if (conversion) *conversion = 0;
    if (sentence) *sentence = 0;
    return TRUE;
}

BOOL ImmNotifyIME(HIMC handle, DWORD action, DWORD index, DWORD) {
    std::lock_guard lock(State().mutex);
    ImeContext* context = FromHandle(handle);
    // Only cancelling the composition is handled; cancelling clears the text and cursor but leaves
    // composing set and sends no message.
    if (!context || action != NI_COMPOSITIONSTR || index != CPS_CANCEL) return FALSE;
    host::RecordCall("ImmNotifyIME cancel");
    context->composition.clear();
    context->cursor = 0;
    return TRUE;
}

LONG ImmGetCompositionStringA(HIMC handle, DWORD index, LPVOID buffer, DWORD size) {
    std::lock_guard lock(State().mutex);
    ImeContext* context = FromHandle(handle);
    if (!context) return -1;
    const std::string& text = context->composition;
    switch (index) {
        case GCS_COMPSTR:
            return CopyOut(text.data(), text.size(), buffer, size);
        case GCS_RESULTSTR:
            return CopyOut(context->result.data(), context->result.size(), buffer, size);
        case GCS_CURSORPOS:
            // Returned directly rather than copied, whatever the buffer.
            return context->cursor;
        case GCS_COMPATTR: {
            // One input attribute per byte of the composition, so a six-byte text gives six
            // attribute bytes.
            std::string attributes(text.size(), static_cast<char>(ATTR_INPUT));
            return CopyOut(attributes.data(), attributes.size(), buffer, size);
        }
        case GCS_COMPCLAUSE: {
            // One clause over the whole text.
            DWORD clauses[2] = {0, static_cast<DWORD>(text.size())};
            // A six-byte composition gives the clause list {0, 6} as one clause; an empty
            // composition reports no clauses at all.
            return CopyOut(clauses, text.empty() ? 0 : sizeof clauses, buffer, size);
        }
        default:
            // Unhandled indices read as zero length.
            return 0;
    }
}

BOOL ImmSetCompositionStringA(HIMC handle, DWORD index, LPCVOID composition, DWORD length, LPCVOID,
                              DWORD) {
    std::lock_guard lock(State().mutex);
    ImeContext* context = FromHandle(handle);
    // Only SCS_SETSTR is taken, and the reading arguments are ignored; a null text is accepted
    // only with zero length.
    if (!context || index != SCS_SETSTR || (length && !composition)) return FALSE;
    host::RecordCall("ImmSetCompositionStringA");
    context->composition.assign(static_cast<const char*>(composition), length);
    // The length is in bytes, so the cursor lands after the last byte.
    context->cursor = static_cast<int>(length);
    return TRUE;
}

DWORD ImmGetCandidateListA(HIMC handle, DWORD, CANDIDATELIST* list, DWORD size) {
    std::lock_guard lock(State().mutex);
    // An unknown handle, no candidates or a failure injected through host::ShouldFail all give 0,
    // the same value as a list that does not fit.
    if (!FromHandle(handle) || State().candidates.empty()) return 0;
    if (host::ShouldFail("ImmGetCandidateListA")) return 0;
    const auto& candidates = State().candidates;
    // The fixed part ends where the offset array starts; with candidates "ab" and "c", needed is
    // that header plus two offsets plus 3 and 2 bytes of zero-terminated text.
    const DWORD header = offsetof(CANDIDATELIST, dwOffset);
    DWORD needed = header + static_cast<DWORD>(candidates.size() * sizeof(DWORD));
    for (const std::string& candidate : candidates)
        needed += static_cast<DWORD>(candidate.size() + 1);
    if (size == 0) return needed;
    if (!list || size < needed) return 0;
    unsigned char* bytes = reinterpret_cast<unsigned char*>(list);
    // Clearing the list zeroes dwStyle, dwSelection and dwPageStart; the one page holds every
    // candidate.
    std::memset(bytes, 0, needed);
    list->dwSize = needed;
    list->dwCount = static_cast<DWORD>(candidates.size());
    list->dwPageSize = list->dwCount;
    DWORD offset = header + static_cast<DWORD>(candidates.size() * sizeof(DWORD));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        // Written through the byte pointer because dwOffset declares a single element; offsets
        // count from the list's start, so with h as header plus two offsets, "ab" sits at h and
        // "c" at h + 3.
        std::memcpy(bytes + header + i * sizeof(DWORD), &offset, sizeof offset);
        std::memcpy(bytes + offset, candidates[i].c_str(), candidates[i].size() + 1);
        offset += static_cast<DWORD>(candidates[i].size() + 1);
    }
    return needed;
}

BOOL WINNLSEnableIME(HWND window, BOOL enable) {
    std::lock_guard lock(State().mutex);
    // Returns whether the IME was enabled before the call; enabling an enabled window or disabling
    // a disabled one changes nothing.
    bool wasEnabled = State().disabled.count(window) == 0;
    if (enable) {
        State().disabled.erase(window);
    } else {
        State().disabled.insert(window);
    }
    return wasEnabled;
}

bool DeliverImeComposition(HWND window, const std::string& text, int cursorCharacters) {
    bool starting;
    bool ending;
    {
        std::lock_guard lock(State().mutex);
        // A disabled window gets no IME messages and no context change; false leaves the text to
        // the caller.
        if (State().disabled.count(window)) return false;
        ImeContext& context = ContextOf(window);
        // Start and end follow the change in composing: non-empty text after none starts, empty
        // text after some ends, and empty text with nothing composing sends only the composition
        // message.
        starting = !context.composing && !text.empty();
        ending = context.composing && text.empty();
        context.composing = !text.empty();
        // Any composition marks the IME open, with no IMN_SETOPENSTATUS notification.
        context.open = true;
        context.composition = text;
        // The host counts the cursor in characters; a negative count becomes zero before
        // conversion to a byte position.
        context.cursor = CharactersToBytes(text, std::max(cursorCharacters, 0));
    }
    if (starting) SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
    // Sent before the end message, so on an end the window reads an empty composition.
    SendMessageA(window, WM_IME_COMPOSITION, 0, kCompositionChanges);
    if (ending) SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

bool DeliverImeResult(HWND window, const std::string& text) {
    bool wasComposing;
    {
        std::lock_guard lock(State().mutex);
        if (State().disabled.count(window)) return false;
        ImeContext& context = ContextOf(window);
        wasComposing = context.composing;
        context.composing = false;
        context.composition.clear();
        context.cursor = 0;
        // Composition cleared and result stored before any message, so during WM_IME_COMPOSITION
        // the window sees only the committed text.
        context.result = text;
    }
    // A result with no composition in progress still gets a start message, so each result is
    // framed by start and end.
    if (!wasComposing) SendMessageA(window, WM_IME_STARTCOMPOSITION, 0, 0);
    SendMessageA(window, WM_IME_COMPOSITION, 0, GCS_RESULTSTR | kCompositionChanges);
    SendMessageA(window, WM_IME_ENDCOMPOSITION, 0, 0);
    return true;
}

void SetStandInImeCandidates(const std::vector<std::string>& candidates) {
    std::lock_guard lock(State().mutex);
    // One list shared by every context; replacing it affects later ImmGetCandidateListA calls for
    // all windows.
    State().candidates = candidates;
}

bool IsStandInImeEnabled(HWND window) {
    std::lock_guard lock(State().mutex);
    return State().disabled.count(window) == 0;
}

void ResetImeStandIn() {
    std::lock_guard lock(State().mutex);
    // Every handle from ImmGetContext becomes unknown, since its entry is gone.
    State().contexts.clear();
    State().disabled.clear();
    State().candidates.clear();
}
