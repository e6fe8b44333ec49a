/*
 * Turns typed bytes, edit keys and IME messages into edits of fixed-size text fields. Window
 * message handlers push bytes into a ring buffer (PushTypedChar, PushEditKey, PushCharMessage, and
 * the IME result string in OnComposition). ProcessKeyInput later pops them one character at a time
 * and applies each to the active field. The IME's composition, clauses, attributes and candidate
 * list are kept in the same file-level state so they can be read back through GetCharInputState.
 * Fields are reached through handles that pack a slot and a check number, so a handle kept after
 * its field is deleted no longer resolves.
 */
#include "engine/core/char_input.h"

#include <cstring>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/strings.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "engine/core/window_services.h"
#include "engine/fonts/double_byte.h"
#include "engine/input/input.h"
#include "platform/imm/imm.h"

namespace {

// The whole character-input state; InitCharInput clears it. Kept outside SystemState: the
// window reset must not drop the fields' text buffers without freeing them.
CharInputState gChar;

// ---- The IME's entry points, looked up by name at start-up ----

const Imm32Entries& Imm() {
    // Every IME entry point is read from this table at each call, so a null entry makes the
    // helpers below do nothing.
    return gSystemState.libraries.imm32;
}

template <class F>
F ImmEntry(FARPROC proc) {
    return ProcCast<F>(proc);
}

// The main window's input context, released when the scope ends; null without the IME.
class ImeContextScope {
public:
    explicit ImeContextScope(HWND window) : window_(window) {
        // Without the entry or a window the context stays null, and every helper taking a context
        // returns early on null.
        auto get = ImmEntry<decltype(&ImmGetContext)>(Imm().ImmGetContext);
        if (get && window) context_ = get(window);
    }
    ~ImeContextScope() {
        auto release = ImmEntry<decltype(&ImmReleaseContext)>(Imm().ImmReleaseContext);
        if (context_ && release) release(window_, context_);
    }
    // Copying is deleted so that a context is released once, by the one scope that got it.
    ImeContextScope(const ImeContextScope&) = delete;
    ImeContextScope& operator=(const ImeContextScope&) = delete;
    HIMC get() const { return context_; }

private:
    HWND window_;
    HIMC context_ = nullptr;
};

// Reads one composition value into a buffer of `size` bytes; the bytes read (0 on failure).
int ReadCompositionValue(HIMC context, DWORD index, void* buffer, int size) {
    auto read = ImmEntry<decltype(&ImmGetCompositionStringA)>(Imm().ImmGetCompositionStringA);
    // A negative result from the IME is an error code, not a length, so it is turned into 0 bytes.
    if (!read || !context) return 0;
    LONG bytes = read(context, index, buffer, static_cast<DWORD>(size));
    if (bytes < 0) return 0;
    return bytes > size ? size : static_cast<int>(bytes);
}

// The composition string, zero-terminated within its buffer.
void ReadComposition(HIMC context) {
    // Reading at most kCompositionSize - 1 bytes leaves room for the terminator written next.
    int bytes = ReadCompositionValue(context, GCS_COMPSTR, gChar.composition, kCompositionSize - 1);
    gChar.composition[bytes] = '\0';
}

void CancelComposition(HIMC context) {
    auto notify = ImmEntry<decltype(&ImmNotifyIME)>(Imm().ImmNotifyIME);
    if (notify && context) notify(context, NI_COMPOSITIONSTR, CPS_CANCEL, 0);
}

void SetComposition(HIMC context, const char* text) {
    auto set = ImmEntry<decltype(&ImmSetCompositionStringA)>(Imm().ImmSetCompositionStringA);
    if (set && context) {
        set(context, SCS_SETSTR, text, static_cast<DWORD>(std::strlen(text)), nullptr, 0);
    }
}

void SetOpenStatus(HIMC context, BOOL open) {
    auto setOpen = ImmEntry<decltype(&ImmSetOpenStatus)>(Imm().ImmSetOpenStatus);
    if (setOpen && context) setOpen(context, open);
}

void FreeCandidateList() {
    // The size is reset with the pointer, so a size of 0 always goes with no list.
    if (gChar.candidateList) MemFree(gChar.candidateList);
    gChar.candidateList = nullptr;
    gChar.candidateListSize = 0;
}

// ---- Text of a field ----

bool IsLead(const char* text, int position) {
    return IsDoubleByteLead(text + position, EngineCharset()) != 0;
}

// The bytes of the character at a position (a lead byte at the text's end counts one).
int CharSizeAt(const char* text, int length, int position) {
    // Example: with a lead byte at the last position (position 4 of length 5), position + 1 <
    // length fails and the byte counts as 1.
    return position + 1 < length && IsLead(text, position) ? 2 : 1;
}

// The start of the character before a position.
int PreviousCharStart(const char* text, int length, int position) {
    // The walk starts at 0 because a trail byte can have the value of a lead byte, so stepping
    // back from the caret cannot tell where a character starts. Example: lead, trail, 'a' with the
    // caret at 3: start is 0, then 2, and 2 is returned.
    int start = 0;
    for (int at = 0; at < position;) {
        start = at;
        at += CharSizeAt(text, length, at);
    }
    return start;
}

void KeepViewInText(KeyInputRecord* r) {
    if (r->viewPosition > r->length) r->viewPosition = r->length;
}

void RemoveBytes(KeyInputRecord* r, int from, int count) {
    // The + 1 moves the terminator along with the tail.
    std::memmove(r->text + from, r->text + from + count, r->length - from - count + 1);
    r->length -= count;
    // Example: removing 2 bytes from 1 moves a caret at 4 to 2, and a caret at 2, inside the
    // removed bytes, to 1.
    if (r->caret > from) r->caret = r->caret >= from + count ? r->caret - count : from;
    KeepViewInText(r);
}

bool HasSelection(const KeyInputRecord* r) {
    return r->selectionStart >= 0 && r->selectionStart != r->selectionEnd;
}

void SelectionBounds(const KeyInputRecord* r, int* low, int* high) {
    *low = r->selectionStart < r->selectionEnd ? r->selectionStart : r->selectionEnd;
    *high = r->selectionStart < r->selectionEnd ? r->selectionEnd : r->selectionStart;
}

void CopySelection(const KeyInputRecord* r) {
    if (!HasSelection(r)) return;
    int low, high;
    SelectionBounds(r, &low, &high);
    char* copy = static_cast<char*>(MemAlloc(high - low + 1, __FILE__, __LINE__));
    if (!copy) return;
    std::memcpy(copy, r->text + low, high - low);
    copy[high - low] = '\0';
    WriteClipboardText(copy);
    MemFree(copy);
}

// Deletes the selection, or else the character before (backwards) or at the caret.
void DeleteAtCaret(KeyInputRecord* r, bool backwards) {
    if (HasSelection(r)) {
        DeleteKeyInputSelection(r);
        return;
    }
    // With no real selection an anchor may still be set (start equal to end), so it is cleared
    // before the delete.
    r->selectionStart = -1;
    if (backwards) {
        if (r->caret == 0) return;
        int start = PreviousCharStart(r->text, r->length, r->caret);
        RemoveBytes(r, start, r->caret - start);
    } else if (r->caret < r->length) {
        RemoveBytes(r, r->caret, CharSizeAt(r->text, r->length, r->caret));
    }
}

bool ShiftDown() {
    return CheckKeyDown(42) || CheckKeyDown(54);
}

void MoveCaret(KeyInputRecord* r, int to) {
    if (ShiftDown()) {
        // The first shifted move anchors the selection at the old caret; later shifted moves only
        // move its end.
        if (r->selectionStart < 0) r->selectionStart = r->caret;
        r->selectionEnd = to;
    } else {
        r->selectionStart = -1;
        r->selectionEnd = 0;
    }
    r->caret = to;
}

// Whether a numbers-only field takes the character: digits, a "-" at the start, one ".".
bool NumberFieldTakes(const KeyInputRecord* r, const char* ch, int size) {
    if (size != 1) return false;
    if (ch[0] >= '0' && ch[0] <= '9') return true;
    // A minus is taken only with the caret at the start of the field.
    if (ch[0] == '-') return r->caret == 0;
    if (ch[0] == '.') return std::memchr(r->text, '.', r->length) == nullptr;
    return false;
}

// Inserts one character at the caret. A field without room for it refuses it (the text it
// holds is not given up for it); control codes never enter a field. False only when the
// character was refused for want of room.
bool InsertCharacter(KeyInputRecord* r, const char* ch, int size) {
    // Refused characters return true, so a paste goes on past them and stops only at a character
    // with no room.
    if (size == 1 && static_cast<unsigned char>(ch[0]) < 0x20) return true;
    if (r->numbersOnly && !NumberFieldTakes(r, ch, size)) return true;
    if (r->singleByteOnly && size == 2) return true;
    // The selection is deleted before the room check, so typing over a selection can use the room
    // it frees; when the check still fails the selection is gone.
    if (HasSelection(r)) DeleteKeyInputSelection(r);
    // Example: maxLength 10, length 9 and a two-byte character: 11 > 10, so it is refused.
    if (r->length + size > r->maxLength) return false;
    std::memmove(r->text + r->caret + size, r->text + r->caret, r->length - r->caret + 1);
    std::memcpy(r->text + r->caret, ch, size);
    r->length += size;
    r->caret += size;
    r->selectionStart = -1;
    return true;
}

// Pasted text goes straight into the field, character by character, its control codes
// dropped: pushing it into the ring would let a pasted Ctrl+V paste again. It stops at the
// first character the field has no room for.
void PasteClipboard(KeyInputRecord* r) {
    // The first call with no buffer gives the size to allocate; the second fills it and returns 0
    // on success.
    int size = ReadClipboardText(nullptr, 0);
    if (size <= 0) return;
    char* text = static_cast<char*>(MemAlloc(size, __FILE__, __LINE__));
    if (!text) return;
    if (ReadClipboardText(text, size) == 0) {
        int length = static_cast<int>(std::strlen(text));
        for (int at = 0; at < length;) {
            int charSize = CharSizeAt(text, length, at);
            if (!InsertCharacter(r, text + at, charSize)) break;
            at += charSize;
        }
    }
    MemFree(text);
}

void TakeCharacter(KeyInputRecord* r, const char* ch, int size) {
    // A two-byte character gets code -1, so it always goes to the default branch and is inserted.
    int code = size == 1 ? static_cast<unsigned char>(ch[0]) : -1;
    switch (code) {
        case kCharCopy:
            CopySelection(r);
            return;
        case kCharBackspace:
            DeleteAtCaret(r, true);
            return;
        case kCharDelete:
            // With Shift held, Delete acts as cut.
            if (ShiftDown()) {
                CopySelection(r);
                if (HasSelection(r)) DeleteKeyInputSelection(r);
            } else {
                DeleteAtCaret(r, false);
            }
            return;
        case kCharCut:
            CopySelection(r);
            if (HasSelection(r)) DeleteKeyInputSelection(r);
            return;
        case kCharPaste:
            PasteClipboard(r);
            return;
        case kCharEnter:
            // Finishing only sets the flag; ProcessKeyInput stops popping once it is set.
            r->finished = 1;
            return;
        case kCharEscape:
            if (r->cancelAllowed) {
                r->cancelled = 1;
                r->finished = 1;
            }
            return;
        case kCharRight:
            MoveCaret(r, r->caret < r->length ? r->caret + CharSizeAt(r->text, r->length, r->caret)
                                              : r->caret);
            return;
        case kCharLeft:
            MoveCaret(r, PreviousCharStart(r->text, r->length, r->caret));
            return;
        case kCharHome:
            MoveCaret(r, 0);
            return;
        case kCharEnd:
            MoveCaret(r, r->length);
            return;
        default:
            InsertCharacter(r, ch, size);
            return;
    }
}

// A composition longer than the field's room is cut to fit and set back into the IME.
void FitCompositionToField(const KeyInputRecord* r) {
    // Example: maxLength 10 and length 7 give room 3; a 5-byte composition is cut to 3 bytes, or 2
    // if byte 3 would split a character.
    int room = r->maxLength - r->length;
    int length = static_cast<int>(std::strlen(gChar.composition));
    if (length <= room) return;
    gChar.composition[FitToCharBoundary(gChar.composition, length, room)] = '\0';
    ImeContextScope context(GetMainWindow());
    // The composition is cancelled and set again so that the IME holds the shortened text.
    CancelComposition(context.get());
    SetComposition(context.get(), gChar.composition);
}

// One step of the restore sequence that follows an activation.
void RunImeRestoreStep() {
    // The step moves on first: the open-status notifications below process messages.
    int step = gChar.restoreStep;
    // Steps run 1, 2, 3, 4 and then 0, one per call of ProcessKeyInput, so a restore spans four
    // frames: save and cancel the composition, close, open, then open and set the saved text back.
    gChar.restoreStep = step >= 4 ? 0 : step + 1;
    ImeContextScope context(GetMainWindow());
    switch (step) {
        case 1: {
            int bytes = ReadCompositionValue(context.get(), GCS_COMPSTR, gChar.savedComposition,
                                             kCompositionSize - 1);
            gChar.savedComposition[bytes] = '\0';
            CancelComposition(context.get());
            break;
        }
        case 2:
            SetOpenStatus(context.get(), FALSE);
            break;
        case 3:
            SetOpenStatus(context.get(), TRUE);
            break;
        case 4:
            SetOpenStatus(context.get(), TRUE);
            SetComposition(context.get(), gChar.savedComposition);
            break;
        default:
            break;
    }
}

// ---- IME messages ----

void OnComposition(HWND window, LPARAM changes) {
    ImeContextScope context(window);
    // A result can arrive with a new composition in the same message, so the composition is read
    // again after the result is pushed.
    if (changes & GCS_COMPSTR) ReadComposition(context.get());
    if (changes & GCS_RESULTSTR) {
        char result[kCompositionSize];
        int bytes = ReadCompositionValue(context.get(), GCS_RESULTSTR, result, sizeof result);
        // The result bytes enter the ring like typed bytes, so they reach the field through the
        // normal pop path and its filters.
        for (int i = 0; i < bytes; ++i)
            PushTypedChar(static_cast<unsigned char>(result[i]));
        ReadComposition(context.get());
    }
    if (changes & GCS_CURSORPOS) {
        auto read = ImmEntry<decltype(&ImmGetCompositionStringA)>(Imm().ImmGetCompositionStringA);
        LONG cursor = read && context.get() ? read(context.get(), GCS_CURSORPOS, nullptr, 0) : 0;
        // The IME gives the cursor in bytes; it is stored as a character count of the composition.
        gChar.compositionCursor = BytesToCharCount(gChar.composition, cursor < 0 ? 0 : cursor);
    }
    if (changes & GCS_COMPCLAUSE) {
        // The clause list is a list of 4-byte offsets, so the byte count over 4 is the clause
        // count.
        gChar.clauseCount = ReadCompositionValue(context.get(), GCS_COMPCLAUSE, gChar.clauses,
                                                 sizeof gChar.clauses) /
                            4;
    }
    if (changes & GCS_COMPATTR) {
        gChar.attributeCount = ReadCompositionValue(context.get(), GCS_COMPATTR, gChar.attributes,
                                                    sizeof gChar.attributes);
    }
}

// The candidate list as the IME gives it. One that cannot be kept is dropped.
void ReadCandidateList(HWND window) {
    auto list = ImmEntry<decltype(&ImmGetCandidateListA)>(Imm().ImmGetCandidateListA);
    ImeContextScope context(window);
    if (!list || !context.get()) return;
    // A first call with no buffer asks for the size; a size of 0 returns before the old list is
    // freed, so that list stays.
    DWORD size = list(context.get(), 0, nullptr, 0);
    if (size == 0) {
        LogWriteFormat("漢字変換候補のデータサイズが０でした  DefHWND:%x IMC:%x",
                       static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(window)),
                       static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(context.get())));
        return;
    }
    FreeCandidateList();
    gChar.candidateList = MemAlloc(size, __FILE__, __LINE__);
    if (!gChar.candidateList) {
        LogWriteFormat(
            "漢字変換候補を保存するメモリの確保に失敗しました( 確保しようとしたサイズ %d バイト )",
            static_cast<int>(size));
        return;
    }
    gChar.candidateListSize = static_cast<int>(size);
    // When the second call fails the new buffer is freed, so no partial list is kept.
    if (list(context.get(), 0, static_cast<CANDIDATELIST*>(gChar.candidateList), size) == 0) {
        FreeCandidateList();
        LogWriteFormat("漢字変換候補の取得に失敗しました  BufSize:%d", static_cast<int>(size));
    }
}

// The open status, once the notification has been passed on and its messages processed.
void OnOpenStatus(HWND window, WPARAM wParam, LPARAM lParam) {
    // Pumping messages below can deliver another open-status notification; this flag makes that
    // nested one return at once.
    if (gChar.inOpenStatusStep) return;
    gChar.inOpenStatusStep = 1;
    DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
    std::int64_t start = GetMicroCount(0);
    // Messages are pumped until PumpWindowMessages returns non-zero or 2000 counts of
    // GetMicroCount(0) have passed, so the open status read below follows the default handling.
    while (PumpWindowMessages() == 0 && GetMicroCount(0) - start < 2000) {
        YieldProcessor();
    }
    ImeContextScope context(window);
    auto getOpen = ImmEntry<decltype(&ImmGetOpenStatus)>(Imm().ImmGetOpenStatus);
    gChar.imeOpen = getOpen && context.get() ? getOpen(context.get()) : 0;
    gChar.inOpenStatusStep = 0;
}

LRESULT OnNotify(HWND window, WPARAM wParam, LPARAM lParam) {
    switch (wParam) {
        case IMN_OPENCANDIDATE:
        case IMN_CHANGECANDIDATE:
        case IMN_SETCANDIDATEPOS:
            ReadCandidateList(window);
            return 0;
        case IMN_CLOSECANDIDATE:
            FreeCandidateList();
            return 0;
        case IMN_SETOPENSTATUS:
            OnOpenStatus(window, wParam, lParam);
            return 0;
        default:
            return DefWindowProcA(window, WM_IME_NOTIFY, wParam, lParam);
    }
}

// ---- Handles ----

int MakeHandle(int slot, int check) {
    // The kind goes in bits 27 and up, the check number in bits 16 to 26 and the slot in bits 0 to
    // 15. Example: slot 3, check 5 gives (kind << 27) | 0x50003.
    return (kKeyInputHandleKind << 27) | ((check & 0x7FF) << 16) | slot;
}

void DisableImeWhenUnused() {
    // The IME is switched off only when no field at all is in use.
    for (const KeyInputRecord& r : gChar.records) {
        if (r.inUse) return;
    }
    EnableIme(0);
}

}  // namespace

const CharInputState& GetCharInputState() {
    return gChar;
}

int InitCharInput() {
    LogWrite("文字コードバッファの初期化を行います... ");
    // The list is freed before the state is cleared, because clearing drops the pointer.
    FreeCandidateList();
    gChar = CharInputState{};
    gChar.activeHandle = -1;
    gChar.caretBlinkPeriod = kCaretBlinkPeriod;
    gChar.caretShown = 1;
    gChar.caretBlinkTime = GetMilliCount();
    LogWrite("完了しました\n");
    return 0;
}

int PushTypedChar(unsigned char byte) {
    // One slot always stays empty so that a full ring (next == read) can be told from an empty one
    // (read == write); the ring holds kTypedRingSize - 1 bytes.
    int next = gChar.ringWrite == kTypedRingSize - 1 ? 0 : gChar.ringWrite + 1;
    if (next == gChar.ringRead) return -1;
    gChar.ring[gChar.ringWrite] = byte;
    gChar.ringWrite = next;
    return 0;
}

int PopTypedChar(char out[2], int take) {
    int read = gChar.ringRead;
    if (read == gChar.ringWrite) return 0;
    unsigned char first = gChar.ring[read];
    int count = 1;
    // Edit codes are never read as lead bytes, so an edit code whose value counts as a lead byte
    // is popped alone.
    if (!IsEditControlCode(first) &&
        IsDoubleByteLead(reinterpret_cast<const char*>(&first), EngineCharset())) {
        count = 2;
    }
    int second = read == kTypedRingSize - 1 ? 0 : read + 1;
    // Nothing is taken while only the lead byte is in, so the pair is never split across two
    // calls.
    if (count == 2 && second == gChar.ringWrite) return 0;  // the trail byte is still to come
    out[0] = static_cast<char>(first);
    if (count == 2) out[1] = static_cast<char>(gChar.ring[second]);
    // With take 0 the call only looks at the next character.
    if (take) gChar.ringRead = (read + count) % kTypedRingSize;
    return count;
}

int IsEditControlCode(int byte) {
    switch (byte) {
        case kCharDelete:
        case kCharLeft:
        case kCharRight:
        case kCharUp:
        case kCharDown:
        case kCharHome:
        case kCharEnd:
        case 0x17:
        case 0x15:
            return 1;
        default:
            return 0;
    }
}

int BytesToCharCount(const char* text, int byteCount) {
    if (!text) return 0;
    int count = 0;
    for (int at = 0; at < byteCount && text[at];) {
        ++count;
        // A lead byte followed by the terminator counts as one byte, so the walk never steps past
        // the end.
        at += IsLead(text, at) && text[at + 1] ? 2 : 1;
    }
    return count;
}

int ResetCaretBlink() {
    gChar.caretShown = 1;
    gChar.caretBlinkTime = GetMilliCount();
    return 0;
}

int PushEditKey(WPARAM virtualKey) {
    static constexpr struct {
        WPARAM key;
        unsigned char code;
    } kEditKeys[] = {
        {0x2E, kCharDelete}, {0x25, kCharLeft}, {0x27, kCharRight},
        {0x26, kCharUp},     {0x28, kCharDown}, {0x24, kCharHome},
        {0x23, kCharEnd},    {0x21, 0x17},      {0x22, 0x15},
    };
    // Keys not in the table return 0 and push nothing.
    for (const auto& key : kEditKeys) {
        if (key.key == virtualKey) {
            PushTypedChar(key.code);
            return 1;
        }
    }
    return 0;
}

int PushCharMessage(WPARAM code) {
    // A line feed is turned into 13 and then handled as that code.
    if (code == 10) code = 13;
    switch (code) {
        case 1:
        case kCharCopy:
        case kCharBackspace:
        case kCharTab:
        case kCharEnter:
        case 16:
        case kCharPaste:
        case kCharCut:
        case kCharEscape:
            break;
        default:
            // Codes below 32 not listed above are dropped; the return value says whether the code
            // was taken, not whether the ring had room for it.
            if (code < 32) return 0;
            break;
    }
    PushTypedChar(static_cast<unsigned char>(code));
    return 1;
}

LRESULT HandleImeMessage(WPARAM wParam, UINT message, HWND window, LPARAM lParam) {
    gChar.imeMessageSeen = 1;
    ResetCaretBlink();
    switch (message) {
        case WM_IME_STARTCOMPOSITION:
            gChar.composing = 1;
            gChar.compositionCursor = 0;
            return 0;
        case WM_IME_ENDCOMPOSITION:
            gChar.composition[0] = '\0';
            gChar.composing = 0;
            return 0;
        case WM_IME_COMPOSITION:
            OnComposition(window, lParam);
            return 0;
        case WM_IME_SETCONTEXT:
            // With lParam 0 the default handler is asked to show none of the IME's own composition
            // and candidate windows.
            return DefWindowProcA(window, message, wParam, 0);
        case WM_IME_NOTIFY:
            return OnNotify(window, wParam, lParam);
        default:
            return 0;
    }
}

int RequestImeRestore() {
    // A restore starts only while the IME is both enabled and open; a restore already running is
    // started over from step 1.
    if (gChar.imeEnabled && gChar.imeOpen) gChar.restoreStep = 1;
    return 0;
}

int EnableIme(int flag) {
    if (flag == gChar.imeEnabled) return 0;
    auto enable = ProcCast<BOOL (*)(HWND, BOOL)>(gSystemState.libraries.user32.WINNLSEnableIME);
    if (enable) enable(GetMainWindow(), flag);
    gChar.imeEnabled = flag;
    // Turning the IME off drops the candidates and any composition in progress, so none is left
    // over for the next field.
    if (!flag) {
        FreeCandidateList();
        gChar.composition[0] = '\0';
        gChar.composing = 0;
    }
    return 0;
}

int MakeKeyInput(int maxLength, int cancelAllowed, int singleByteOnly, int numbersOnly) {
    if (maxLength < 1) return -1;
    for (int slot = 0; slot < kKeyInputSlots; ++slot) {
        KeyInputRecord& r = gChar.records[slot];
        if (r.inUse) continue;
        char* text = static_cast<char*>(
            MemAlloc(static_cast<std::size_t>(maxLength) + 1, __FILE__, __LINE__));
        if (!text) return -1;
        text[0] = '\0';
        r = KeyInputRecord{};
        r.inUse = 1;
        r.checkNumber = gChar.checkCounter;
        // The check number runs in 11 bits and wraps after 2048 fields, so a stale handle to a
        // reused slot fails unless the counter has come back to its value.
        gChar.checkCounter = (gChar.checkCounter + 1) & 0x7FF;
        r.maxLength = maxLength;
        r.selectionStart = -1;
        r.text = text;
        r.cancelAllowed = cancelAllowed;
        r.singleByteOnly = singleByteOnly;
        r.numbersOnly = numbersOnly;
        return MakeHandle(slot, r.checkNumber);
    }
    return -1;
}

KeyInputRecord* KeyInputHandleToRecord(int handle) {
    // The kind is compared first so handles of other kinds are refused before their slot bits are
    // read.
    if (handle < 0 || ((handle >> 27) & 0xF) != kKeyInputHandleKind) return nullptr;
    int slot = handle & 0xFFFF;
    if (slot >= kKeyInputSlots) return nullptr;
    KeyInputRecord& r = gChar.records[slot];
    if (!r.inUse || r.checkNumber != ((handle >> 16) & 0x7FF)) return nullptr;
    return &r;
}

int SetActiveKeyInput(int handle) {
    // -1 leaves no field active, and ProcessKeyInput then pops nothing.
    if (handle == -1) {
        gChar.activeHandle = -1;
        return 0;
    }
    KeyInputRecord* r = KeyInputHandleToRecord(handle);
    if (!r) return -1;
    gChar.activeHandle = handle;
    // Clearing the flags lets a finished or cancelled field be edited again.
    r->finished = 0;
    r->cancelled = 0;
    ResetCaretBlink();
    // The IME is turned on only for fields that can take double-byte text; it is not turned off
    // here for other fields.
    if (!r->singleByteOnly && !r->numbersOnly) EnableIme(1);
    return 0;
}

int GetKeyInputText(int handle, char* out, int outSize) {
    KeyInputRecord* r = KeyInputHandleToRecord(handle);
    if (!r || !out || outSize <= 0) return -1;
    // The copy is cut to at most outSize - 1 bytes so the terminator fits; the return value is the
    // bytes copied.
    int length = FitToCharBoundary(r->text, r->length, outSize - 1);
    std::memcpy(out, r->text, length);
    out[length] = '\0';
    return length;
}

int CheckKeyInputState(int handle) {
    KeyInputRecord* r = KeyInputHandleToRecord(handle);
    if (!r) return -1;
    // Cancel also sets finished, so it is checked first: 2 cancelled, 1 finished, 0 still open, -1
    // no such field.
    if (r->cancelled) return 2;
    return r->finished ? 1 : 0;
}

int DeleteKeyInputHandle(int handle) {
    KeyInputRecord* r = KeyInputHandleToRecord(handle);
    if (!r) return -1;
    MemFree(r->text);
    *r = KeyInputRecord{};
    if (gChar.activeHandle == handle) gChar.activeHandle = -1;
    DisableImeWhenUnused();
    return 0;
}

int DeleteAllKeyInputHandles() {
    for (int slot = 0; slot < kKeyInputSlots; ++slot) {
        KeyInputRecord& r = gChar.records[slot];
        // Each handle is rebuilt from its slot and check number so that deletion goes through the
        // single-handle path.
        if (r.inUse) DeleteKeyInputHandle(MakeHandle(slot, r.checkNumber));
    }
    gChar.activeHandle = -1;
    return 0;
}

int DeleteKeyInputSelection(KeyInputRecord* record) {
    if (!record) return -1;
    if (record->selectionStart >= 0) {
        int low, high;
        SelectionBounds(record, &low, &high);
        // Bounds are clamped to the text, so a selection set past the end removes only what
        // exists.
        if (low < 0) low = 0;
        if (high > record->length) high = record->length;
        if (high > low) RemoveBytes(record, low, high - low);
        record->caret = low;
    }
    record->selectionStart = -1;
    record->selectionEnd = 0;
    KeepViewInText(record);
    return 0;
}

int ProcessKeyInput() {
    // The restore step runs even with no active field, so a restore finishes while no field takes
    // input.
    if (gChar.restoreStep) RunImeRestoreStep();
    if (gChar.activeHandle == -1) return 0;
    KeyInputRecord* r = KeyInputHandleToRecord(gChar.activeHandle);
    if (!r) return -1;
    if (r->finished) return 0;
    // The composition is fitted before popping, using the room the field has now.
    FitCompositionToField(r);
    char ch[2];
    // Popping stops once the field finishes, so characters typed after Enter stay in the ring for
    // the next field.
    while (!r->finished) {
        int size = PopTypedChar(ch, 1);
        if (size == 0) break;
        ResetCaretBlink();
        TakeCharacter(r, ch, size);
    }
    return 0;
}
