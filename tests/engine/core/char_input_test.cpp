#include "engine/core/char_input.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/core/started_engine.h"

namespace {

// Text of the program's code page (the sources' literals are compiled into it) and UTF-8.
const std::string kA = "あ";  // two bytes each
const std::string kI = "い";

// Reinterprets a UTF-8 literal as plain chars. It is used for text the host reports or holds in
// UTF-8, as opposed to the code-page literals kA and kI.
std::string Utf8(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// Empties the ring one character at a time. PopTypedChar returns every byte of one character, so a
// two-byte character comes back in a single call. The loop ends on 0, which is also what a lone
// lead byte gives.
std::string Drain() {
    std::string out;
    char ch[2];
    while (int n = PopTypedChar(ch, 1))
        out.append(ch, n);
    return out;
}

// Pushes one byte at a time, the way typed characters arrive, so a two-byte character takes two
// pushes.
void Push(const std::string& bytes) {
    for (unsigned char byte : bytes)
        PushTypedChar(byte);
}

// ---- The ring ----

class TypedRingTest : public ::testing::Test {
protected:
    // Calling InitCharInput on both sides empties the ring, so no bytes carry over from one test
    // to the next.
    void SetUp() override { InitCharInput(); }
    void TearDown() override { InitCharInput(); }
};

// 1024 pushes fill the ring, and the next push is refused with -1. After 1000 pops, 24 old bytes
// remain. 1000 new bytes then fill the ring again, wrapping past the buffer's end. The first byte
// drained is the 1001st letter pushed, 'a' + 1000 % 26, and the wrapped digits begin at index 24.
TEST_F(TypedRingTest, HoldsAtMost1024BytesAndWraps) {
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(PushTypedChar('a' + i % 26), 0) << i;
    EXPECT_EQ(PushTypedChar('x'), -1);
    char ch[2];
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(PopTypedChar(ch, 1), 1);
    // 24 left; 1000 more go round the end.
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(PushTypedChar('0' + i % 10), 0) << i;
    EXPECT_EQ(PushTypedChar('x'), -1);
    std::string rest = Drain();
    ASSERT_EQ(rest.size(), 1024u);
    EXPECT_EQ(rest[0], 'a' + 1000 % 26);
    EXPECT_EQ(rest.substr(24, 3), "012");
}

// A lone lead byte gives nothing back. Once its trail is in, a pop with 0 as the last argument
// returns the whole character but leaves it in the ring. A following pop with 1 returns the same
// character again, and then 'b' remains.
TEST_F(TypedRingTest, LeadByteWaitsForItsTrailAndPeekTakesNothing) {
    PushTypedChar(static_cast<unsigned char>(kA[0]));
    char ch[2];
    EXPECT_EQ(PopTypedChar(ch, 1), 0);
    PushTypedChar(static_cast<unsigned char>(kA[1]));
    PushTypedChar('b');
    ASSERT_EQ(PopTypedChar(ch, 0), 2);
    EXPECT_EQ(std::string(ch, 2), kA);
    char again[2];
    ASSERT_EQ(PopTypedChar(again, 1), 2);
    EXPECT_EQ(std::string(again, 2), kA);
    EXPECT_EQ(Drain(), "b");
}

TEST_F(TypedRingTest, EditCodesAreNeverLeadBytes) {
    // 0x1C..0x1F would be no lead bytes anyway; the table holds them as single codes.
    for (int code : {0x10, 0x15, 0x17, 0x19, 0x1A, 0x1C, 0x1D, 0x1E, 0x1F})
        EXPECT_EQ(IsEditControlCode(code), 1) << code;
    // Zero, backspace, carriage return, a letter and 0x81 are all expected to report 0.
    for (int code : {0, 8, 13, int{'a'}, 0x81})
        EXPECT_EQ(IsEditControlCode(code), 0) << code;
}

// One BytesToCharCount case: the number of characters that start within the first `bytes` bytes of
// `text`.
struct CountCase {
    std::string text;
    int bytes;
    int characters;
};

// A character counts when its first byte lies within the limit, even if its trail does not. For kA
// + kI, a limit of 3 gives 2 and a limit of 2 gives 1. A limit past the terminator stops at the
// end of the text, and a limit of 0 or empty text gives 0.
TEST(BytesToCharCount, CountsCharactersStartingWithinTheBytes) {
    const CountCase cases[] = {
        {kA + kI, 3, 2},        {kA + kI, 10, 2}, {kA + kI, 2, 1}, {"ab" + kA, 3, 3},
        {"a" + kA + "b", 2, 2}, {"abc", 0, 0},    {"", 5, 0},
    };
    for (const CountCase& c : cases)
        EXPECT_EQ(BytesToCharCount(c.text.c_str(), c.bytes), c.characters) << c.text << c.bytes;
}

// ---- The window procedure feeds the ring ----

class CharInputEngineTest : public StartedEngineTest {
protected:
    void SetUp() override {
        StartedEngineTest::SetUp();
        // Draining after start-up means each test sees only the bytes it causes.
        Drain();
    }
    void TearDown() override {
        DeleteAllKeyInputHandles();
        SetStandInImeCandidates({});
        StartedEngineTest::TearDown();
    }
    // A field made active, holding `text` typed into it.
    int Field(int maxLength, const std::string& text = "", int numbersOnly = 0,
              int singleByteOnly = 0) {
        // MakeKeyInput takes maxLength, then a flag, then singleByteOnly, then numbersOnly.
        // Passing 1 as the flag lets Escape cancel the field, as EscapeCancelsOnlyWhereAllowed
        // shows by contrast with 0.
        int handle = MakeKeyInput(maxLength, 1, singleByteOnly, numbersOnly);
        EXPECT_GE(handle, 0);
        EXPECT_EQ(SetActiveKeyInput(handle), 0);
        // The bytes only sit in the ring until ProcessKeyInput moves them into the active field.
        Push(text);
        ProcessKeyInput();
        return handle;
    }
    std::string Text(int handle) {
        char out[2048];
        EXPECT_GE(GetKeyInputText(handle, out, sizeof out), 0);
        return out;
    }
    // Shift as the host reports it; the key state is read again once the clock moved on.
    void SetShift(bool down) {
        host::Event key;
        key.kind = down ? host::EventKind::kKeyDown : host::EventKind::kKeyUp;
        // 0x10 is the Win32 shift virtual key.
        key.virtualKey = 0x10;
        key.scanCode = 42;
        host_->Push(key);
        // Advance counts nanoseconds, so this moves the clock on by one millisecond before the
        // messages are pumped.
        host_->Advance(1000000);
        ProcessWindowMessages();
    }
    std::string Clipboard() {
        std::string text;
        host_->GetClipboardText(&text);
        return text;
    }
};

// WM_CHAR codes 10 and 13 both become a carriage return. Other codes below 32 are dropped, except
// 22, which passes through as the paste code. A byte above 127 passes unchanged. WM_KEYDOWN turns
// the left, delete and page-up keys into single edit codes, while a letter's WM_KEYDOWN pushes
// nothing.
TEST_F(CharInputEngineTest, CharMessagesAndEditKeysFillTheRing) {
    struct Case {
        UINT message;
        WPARAM code;
        std::string pushed;
    };
    const Case cases[] = {
        {WM_CHAR, 'a', "a"},        {WM_CHAR, 10, "\r"},        {WM_CHAR, 13, "\r"},
        {WM_CHAR, 2, ""},           {WM_CHAR, 31, ""},          {WM_CHAR, 22, "\x16"},
        {WM_CHAR, 0xB1, "\xB1"},    {WM_KEYDOWN, 0x25, "\x1D"}, {WM_KEYDOWN, 0x2E, "\x10"},
        {WM_KEYDOWN, 0x21, "\x17"}, {WM_KEYDOWN, 'A', ""},
    };
    for (const Case& c : cases) {
        SendMessageA(Window(), c.message, c.code, 0);
        EXPECT_EQ(Drain(), c.pushed) << c.message << " " << c.code;
    }
}

// Host key-down and key-up events become window messages, and the message passes turn them into
// characters for the active field. With shift not held, the letters arrive in lower case.
TEST_F(CharInputEngineTest, TypedKeysReachTheActiveFieldThroughTheMessagePass) {
    int field = Field(16);
    for (int key : {'H', 'I'}) {
        host::Event down;
        down.kind = host::EventKind::kKeyDown;
        down.virtualKey = key;
        host_->Push(down);
        down.kind = host::EventKind::kKeyUp;
        host_->Push(down);
    }
    for (int i = 0; i < 3; ++i)
        ProcessWindowMessages();
    EXPECT_EQ(Text(field), "hi");
}

// ---- Editing ----

struct EditCase {
    const char* name;
    int maxLength;
    int numbersOnly;
    int singleByteOnly;
    // Bytes pushed into a fresh field, with edit codes written as escapes.
    std::string typed;
    std::string text;
    // Byte offset of the caret after typing, so a two-byte character moves it by 2.
    int caret;
};

// Each case gets a new field, and state 0 means typing has not finished it. In the two-byte case,
// maxLength 4 holds "a" and kA (3 bytes) but refuses kI, which would need 5. In the numbers-only
// case, the second '.', the 'a' and a '-' after the start are dropped, giving "-1.23" with the
// caret at 5.
TEST_F(CharInputEngineTest, EditingFollowsTheKeys) {
    const EditCase cases[] = {
        {"plain", 8, 0, 0, "abc", "abc", 3},
        {"backspace after two lefts", 8, 0, 0, "abc\x1D\x1D\b", "bc", 0},
        {"home then insert", 8, 0, 0, "abc\x1Ax", "xabc", 1},
        {"delete at home", 8, 0, 0, "abc\x1A\x10", "bc", 0},
        {"end after home", 8, 0, 0, "abc\x1A\x19z", "abcz", 4},
        {"backspace takes both bytes", 8, 0, 0, kA + kI + "\b", kA, 2},
        {"left steps over a character", 8, 0, 0, kA + kI + "\x1Dx", kA + "x" + kI, 3},
        {"full field refuses", 3, 0, 0, "abcd", "abc", 3},
        {"full field refuses a two-byte character", 4, 0, 0, "a" + kA + kI, "a" + kA, 3},
        {"numbers only", 8, 1, 0, "-1.2.3a-", "-1.23", 5},
        {"single byte only", 8, 0, 1, "a" + kA + "b", "ab", 2},
        {"control codes stay out", 8, 0, 0,
         "a\t\x1E\x1F\x17\x01"
         "b",
         "ab", 2},
        {"backspace at the start", 8, 0, 0,
         "\b\x1D"
         "a",
         "a", 1},
    };
    for (const EditCase& c : cases) {
        int field = Field(c.maxLength, c.typed, c.numbersOnly, c.singleByteOnly);
        EXPECT_EQ(Text(field), c.text) << c.name;
        EXPECT_EQ(KeyInputHandleToRecord(field)->caret, c.caret) << c.name;
        EXPECT_EQ(CheckKeyInputState(field), 0) << c.name;
        DeleteKeyInputHandle(field);
        // Draining after each case clears any bytes the field left in the ring.
        Drain();
    }
}

// A carriage return finishes the field with state 1 and stops taking bytes, so "cd" stays in the
// ring for the next reader.
TEST_F(CharInputEngineTest, EnterFinishesAndLeavesTheRestInTheRing) {
    int field = Field(8, "ab\rcd");
    EXPECT_EQ(Text(field), "ab");
    EXPECT_EQ(CheckKeyInputState(field), 1);
    EXPECT_EQ(Drain(), "cd");
}

// Escape cancels a field made with the flag set to 1, giving state 2. With the flag at 0, Escape
// is ignored and typing goes on, so the field ends up holding "bc".
TEST_F(CharInputEngineTest, EscapeCancelsOnlyWhereAllowed) {
    int field = Field(8, "a\x1b");
    EXPECT_EQ(CheckKeyInputState(field), 2);
    int strict = MakeKeyInput(8, 0, 0, 0);
    SetActiveKeyInput(strict);
    Push(
        "b\x1b"
        "c");
    ProcessKeyInput();
    EXPECT_EQ(CheckKeyInputState(strict), 0);
    EXPECT_EQ(Text(strict), "bc");
}

// With shift held, two lefts from the end select from 4 back to 2, and the selection's end follows
// the caret. Typing X then replaces "cd", leaves the caret just after X and resets selectionStart
// to -1.
TEST_F(CharInputEngineTest, ShiftSelectsAndTypingReplacesTheSelection) {
    int field = Field(8, "abcd");
    SetShift(true);
    Push("\x1D\x1D");
    ProcessKeyInput();
    const KeyInputRecord* r = KeyInputHandleToRecord(field);
    EXPECT_EQ(r->selectionStart, 4);
    EXPECT_EQ(r->selectionEnd, 2);
    SetShift(false);
    Push("X");
    ProcessKeyInput();
    EXPECT_EQ(Text(field), "abX");
    EXPECT_EQ(r->caret, 3);
    EXPECT_EQ(r->selectionStart, -1);
}

// The field holds code-page text, while the clipboard is expected in UTF-8. Two shifted lefts from
// the end select kA and 'd', stepping over kA as one character. Copy leaves the text as it was,
// cut and shift-delete remove the selection, and all three put the selection on the clipboard.
TEST_F(CharInputEngineTest, CopyCutAndShiftDeleteGoThroughTheClipboard) {
    struct Case {
        const char* name;
        std::string keys;  // typed after selecting the last two characters
        std::string text;
        std::string clipboard;
    };
    const Case cases[] = {
        {"copy", "\x03", "ab" + kA + "d", Utf8(u8"あd")},
        {"cut", "\x18", "ab", Utf8(u8"あd")},
        {"shift delete", "\x10", "ab", Utf8(u8"あd")},
    };
    for (const Case& c : cases) {
        host_->ClearClipboard();
        int field = Field(8, "ab" + kA + "d");
        SetShift(true);
        Push("\x1D\x1D" + c.keys);
        ProcessKeyInput();
        SetShift(false);
        EXPECT_EQ(Text(field), c.text) << c.name;
        EXPECT_EQ(Clipboard(), c.clipboard) << c.name;
        DeleteKeyInputHandle(field);
    }
}

// The paste code 0x16 inserts the clipboard text once, converted from UTF-8, and drops its control
// codes (0x16, CR and LF). It also uses up the paste code itself, so nothing is left in the ring.
// In the small field, "ab" plus "cd" fills 4 of 5 bytes, so a two-byte character would make 6.
TEST_F(CharInputEngineTest, PasteInsertsOnceWithoutControlCodesAndStopsWhenFull) {
    host_->SetClipboardText("x\x16y\r\nz");
    int field = Field(16, "\x16");
    EXPECT_EQ(Text(field), "xyz");
    EXPECT_EQ(Drain(), "");
    host_->SetClipboardText(Utf8(u8"cdあef"));
    int small = Field(5, "ab\x16");
    EXPECT_EQ(Text(small), "abcd");  // the paste stops at あ, which does not fit
}

// ---- The IME ----

TEST_F(CharInputEngineTest, CompositionAndResultArriveFromTheHost) {
    // Composition events only reach the state when the IME is enabled;
    // WithTheImeDisabledTextArrivesAsCharacters shows the disabled case.
    EnableIme(1);
    PushHost(host::EventKind::kComposition, Utf8(u8"かなa"), 2);
    ProcessWindowMessages();
    const CharInputState& s = GetCharInputState();
    EXPECT_EQ(s.composing, 1);
    EXPECT_EQ(std::string(s.composition), "かなa");
    EXPECT_EQ(s.compositionCursor, 2);
    // Five attributes, one per code-page byte of the composition: two two-byte characters and 'a'.
    EXPECT_EQ(s.attributeCount, 5);
    EXPECT_EQ(s.clauseCount, 2);
    // The result text ends the composition, clears the stored string and goes into the ring as
    // typed bytes.
    PushHost(host::EventKind::kText, Utf8(u8"仮名"));
    ProcessWindowMessages();
    EXPECT_EQ(s.composing, 0);
    EXPECT_EQ(s.composition[0], '\0');
    EXPECT_EQ(Drain(), "仮名");
}

// With the IME off, the composition event leaves no composition, and the result text reaches the
// ring as typed characters.
TEST_F(CharInputEngineTest, WithTheImeDisabledTextArrivesAsCharacters) {
    PushHost(host::EventKind::kComposition, Utf8(u8"かな"), 1);
    PushHost(host::EventKind::kText, Utf8(u8"仮"));
    ProcessWindowMessages();
    EXPECT_EQ(GetCharInputState().composing, 0);
    EXPECT_EQ(Drain(), "仮");
}

// 700 two-byte characters would need 1400 bytes, but the composition buffer keeps 1023 bytes and a
// terminator. The cursor, given at character 700, is clamped to the characters that start within
// those kept bytes.
TEST_F(CharInputEngineTest, LongCompositionIsReadWithinItsBuffer) {
    EnableIme(1);
    std::u8string longText;
    for (int i = 0; i < 700; ++i)
        longText += u8"あ";
    PushHost(host::EventKind::kComposition, Utf8(longText.c_str()), 700);
    ProcessWindowMessages();
    const CharInputState& s = GetCharInputState();
    EXPECT_EQ(std::strlen(s.composition), 1023u);
    EXPECT_EQ(s.compositionCursor, 512);  // 511 characters and the cut lead byte
}

// A field of 5 bytes that holds "ab" has room for 3 more. That fits か (2 bytes) but not な as well.
// So both the engine's copy and the IME context's composition are cut to か, and the field's own
// text is unchanged while composing.
TEST_F(CharInputEngineTest, CompositionIsCutToTheFieldsRoom) {
    EnableIme(1);
    int field = Field(5, "ab");
    PushHost(host::EventKind::kComposition, Utf8(u8"かな"), 2);
    ProcessWindowMessages();
    EXPECT_EQ(std::string(GetCharInputState().composition), "か");
    HIMC context = ImmGetContext(Window());
    char held[16] = {};
    EXPECT_EQ(ImmGetCompositionStringA(context, GCS_COMPSTR, held, sizeof held), 2);
    EXPECT_EQ(std::string(held), "か");
    EXPECT_EQ(Text(field), "ab");
}

TEST_F(CharInputEngineTest, CandidateListIsKeptUntilClosed) {
    EnableIme(1);
    SetStandInImeCandidates({"亜", "阿"});
    SendMessageA(Window(), WM_IME_NOTIFY, IMN_OPENCANDIDATE, 0);
    const CharInputState& s = GetCharInputState();
    // Header of 24 bytes, two offsets, two strings of two bytes and a terminator.
    ASSERT_EQ(s.candidateListSize, 24 + 8 + 3 + 3);
    // The list keeps the CANDIDATELIST layout, where each dwOffset entry is a byte offset from the
    // start of the block to a string.
    const auto* list = static_cast<const CANDIDATELIST*>(s.candidateList);
    EXPECT_EQ(list->dwCount, 2u);
    EXPECT_EQ(std::string(static_cast<const char*>(s.candidateList) + list->dwOffset[1]), "阿");
    // Closing the candidate window frees the kept list and sets its size to 0.
    SendMessageA(Window(), WM_IME_NOTIFY, IMN_CLOSECANDIDATE, 0);
    EXPECT_EQ(s.candidateList, nullptr);
    EXPECT_EQ(s.candidateListSize, 0);
}

TEST_F(CharInputEngineTest, CandidateListThatCannotBeReadIsLoggedAndDropped) {
    EnableIme(1);
    SetStandInImeCandidates({"亜"});
    host_->FailCall("ImmGetCandidateListA");
    SendMessageA(Window(), WM_IME_NOTIFY, IMN_CHANGECANDIDATE, 0);
    EXPECT_EQ(GetCharInputState().candidateList, nullptr);
    EXPECT_NE(LogText().find("漢字変換候補のデータサイズが０でした"), std::string::npos);
}

// Activation sets restoreStep to 1, and later message passes advance it until it is back at 0. The
// recorded host calls fix the order of the restore: cancel the composition, close and reopen the
// IME, then put the saved composition string back. The context then holds that string again.
TEST_F(CharInputEngineTest, ActivationRestoresAnOpenImeStepByStep) {
    EnableIme(1);
    HIMC context = ImmGetContext(Window());
    ImmSetOpenStatus(context, TRUE);  // notifies the window, which reads the status
    ASSERT_EQ(GetCharInputState().imeOpen, 1);
    ImmSetCompositionStringA(context, SCS_SETSTR, "かな", 4, nullptr, 0);
    ImmReleaseContext(Window(), context);
    HandleActivation(WA_ACTIVE);
    ASSERT_EQ(GetCharInputState().restoreStep, 1);
    // Forgets the calls made during set-up, so only the restore's calls are compared.
    host_->ClearCalls();
    // One step per key-input step; a pass may hold more than one (the key refresh's own).
    for (int pass = 0; pass < 4 && GetCharInputState().restoreStep; ++pass)
        ProcessWindowMessages();
    EXPECT_EQ(GetCharInputState().restoreStep, 0);
    const std::vector<std::string> expected = {
        "ImmNotifyIME cancel", "ImmSetOpenStatus 0",       "ImmSetOpenStatus 1",
        "ImmSetOpenStatus 1",  "ImmSetCompositionStringA",
    };
    EXPECT_EQ(host_->Calls(), expected);
    char held[16] = {};
    ImmGetCompositionStringA(ImmGetContext(Window()), GCS_COMPSTR, held, sizeof held);
    EXPECT_EQ(std::string(held), "かな");
}

TEST_F(CharInputEngineTest, DisablingTheImeDropsTheComposition) {
    EnableIme(1);
    PushHost(host::EventKind::kComposition, Utf8(u8"か"), 1);
    ProcessWindowMessages();
    EnableIme(0);
    EXPECT_EQ(GetCharInputState().composition[0], '\0');
    EXPECT_FALSE(IsStandInImeEnabled(Window()));
}

// ---- Handles ----

TEST_F(CharInputEngineTest, HandlesAreCheckedAndTheLastDeleteDisablesTheIme) {
    // Handles carry their kind in bits 27 to 30 and their slot in the low 16 bits. A reused slot
    // gives a handle whose other bits differ, so a deleted handle stays invalid. Activating a
    // field enables the IME. The IME stays enabled while any field exists, and deleting the last
    // field disables it. Deleting the active field resets activeHandle to -1.
    int first = MakeKeyInput(4, 0, 0, 0);
    ASSERT_GE(first, 0);
    EXPECT_EQ((first >> 27) & 0xF, kKeyInputHandleKind);
    EXPECT_EQ(SetActiveKeyInput(first), 0);
    EXPECT_TRUE(IsStandInImeEnabled(Window()));
    int second = MakeKeyInput(4, 0, 0, 0);
    EXPECT_EQ(DeleteKeyInputHandle(first), 0);
    EXPECT_EQ(DeleteKeyInputHandle(first), -1);  // stale
    EXPECT_EQ(GetCharInputState().activeHandle, -1);
    EXPECT_TRUE(IsStandInImeEnabled(Window()));
    int reused = MakeKeyInput(4, 0, 0, 0);
    EXPECT_EQ(reused & 0xFFFF, first & 0xFFFF);
    EXPECT_NE(reused, first);
    EXPECT_EQ(CheckKeyInputState(first), -1);
    EXPECT_EQ(DeleteKeyInputHandle(second), 0);
    EXPECT_EQ(DeleteKeyInputHandle(reused), 0);
    EXPECT_FALSE(IsStandInImeEnabled(Window()));
    // -1, 0, slot 300 in a table of kKeyInputSlots, and a handle of the wrong kind are all
    // refused.
    for (int bad : {-1, 0, (kKeyInputHandleKind << 27) | 300, (6 << 27)})
        EXPECT_EQ(DeleteKeyInputHandle(bad), -1) << bad;
    // A maxLength of 0 is refused.
    EXPECT_EQ(MakeKeyInput(0, 0, 0, 0), -1);
}

// kKeyInputSlots handles fill the table and the next MakeKeyInput fails. Deleting every field
// makes slots free again.
TEST_F(CharInputEngineTest, TableHoldsAtMost256Fields) {
    for (int i = 0; i < kKeyInputSlots; ++i)
        ASSERT_GE(MakeKeyInput(1, 0, 0, 0), 0) << i;
    EXPECT_EQ(MakeKeyInput(1, 0, 0, 0), -1);
    DeleteAllKeyInputHandles();
    EXPECT_GE(MakeKeyInput(1, 0, 0, 0), 0);
}

}  // namespace
