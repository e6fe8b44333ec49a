#include "game/framework/save_notice.h"

#include <algorithm>
#include <string_view>

#include "engine/engine.h"
#include "engine/fonts/double_byte.h"
#include "engine/fonts/font_handle.h"
#include "game/framework/input_manager.h"
#include "game/framework/save_names.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "platform/win32/files.h"
#include "platform/win32/virtual_memory.h"

namespace {

constexpr int kBlendNone = 0;
constexpr int kScreenWidth = 640;
constexpr int kTextX = 24;
constexpr int kLineHeight = 20;
constexpr int kPadding = 12;
constexpr int kScreenMiddle = 180;
// The text's room: the screen's width less the margin on each side.
constexpr int kTextWidthLimit = kScreenWidth - 2 * kTextX;

const char* AnswersText(NoticeChoice choice) {
    switch (choice) {
        case NoticeChoice::kBack:
            return "○: BACK TO THE GAME";
        case NoticeChoice::kBackOrQuit:
            return "○: BACK TO THE GAME     ×: QUIT WITHOUT SAVING";
        case NoticeChoice::kBackOrTitle:
            return "○: BACK TO THE GAME     ×: TO THE TITLE WITHOUT SAVING";
        case NoticeChoice::kGoOnOrTitle:
            return "○: GO ON WITHOUT IT     ×: BACK TO THE TITLE";
        case NoticeChoice::kNewGameOrTitle:
            return "○: START A NEW GAME     ×: BACK TO THE TITLE";
        case NoticeChoice::kOptionsOrTitle:
            return "○: BACK TO THE OPTIONS     ×: TO THE TITLE WITHOUT SAVING";
        case NoticeChoice::kSaveOrTitle:
            return "○: SAVE THEM     ×: TO THE TITLE WITHOUT SAVING";
        case NoticeChoice::kTitle:
            return "○: BACK TO THE TITLE";
        case NoticeChoice::kOptions:
            return "○: BACK TO THE OPTIONS";
        case NoticeChoice::kEndProgram:
            return "ANY KEY: END THE GAME";
        case NoticeChoice::kNone:
            break;
    }
    return "";
}

bool OffersCancel(NoticeChoice choice) {
    return choice != NoticeChoice::kBack && choice != NoticeChoice::kTitle &&
           choice != NoticeChoice::kOptions && choice != NoticeChoice::kEndProgram &&
           choice != NoticeChoice::kNone;
}

// The bytes of the character at `at` in `text`: two for a double-byte character, one for
// any other, or for a lead byte that ends the text.
std::size_t CharacterBytes(std::string_view text, std::size_t at) {
    return at + 1 < text.size() && IsDoubleByteLead(text.data() + at, EngineCharset()) ? 2 : 1;
}

// The end of the whole characters of `text` from `from` on that fit in `width` pixels; at
// least one character past `from`, so that a line always moves on.
std::size_t CharactersThatFit(std::string_view text, std::size_t from, int width) {
    std::size_t fit = from;
    for (std::size_t next = from; next < text.size();) {
        next += CharacterBytes(text, next);
        if (fit != from && TextWidth(text.substr(0, next)) > width) break;
        fit = next;
    }
    return fit;
}

// One line of the message broken where it would be wider than `width`: at the last space
// before which it fits, or, in a word wider than a whole line, after the last character that
// fits. The continued parts are indented by two spaces more than the line.
void BreakLine(const std::string& line, int width, std::vector<std::string>& out) {
    const std::size_t words = std::min(line.find_first_not_of(' '), line.size());
    const std::string indent(words + 2, ' ');
    std::string rest = line;
    std::size_t start = words;  // where the words of `rest` begin
    while (TextWidth(rest) > width) {
        std::size_t cut = std::string::npos;
        for (std::size_t space = rest.find(' ', start);
             space != std::string::npos &&
             TextWidth(std::string_view(rest).substr(0, space)) <= width;
             space = rest.find(' ', space + 1))
            cut = space;
        if (cut == std::string::npos || cut <= start) cut = CharactersThatFit(rest, start, width);
        out.push_back(rest.substr(0, cut));
        const std::size_t next = rest.find_first_not_of(' ', cut);
        if (next == std::string::npos) return;
        rest = indent + rest.substr(next);
        start = indent.size();
    }
    out.push_back(rest);
}

// ": <cause>" for a call that failed with `error`, nothing for none.
std::string Because(DWORD error) {
    const std::string cause = ErrorCause(error);
    return cause.empty() ? std::string() : ": " + cause;
}

// Where the files a replacement kept aside went: "<file> is kept as <copy>." each, and, for a
// committed save not yet in place (whose finish may make the moves), " by then" before the
// stop.
void AddKeptLines(std::vector<std::string>& lines, const std::vector<KeptFile>& kept,
                  const char* when = "") {
    for (const KeptFile& file : kept)
        lines.push_back("  " + file.path + " is kept as " + file.keptAs + when + ".");
}

// Notes that the open message tells `kept`: no other screen of the run is given them, and the
// player's answer forgets them.
void Telling(SaveNotice& notice, const std::vector<KeptFile>& kept) {
    notice.told.insert(notice.told.end(), kept.begin(), kept.end());
    NoteKeptFilesTold(kept);
}

// "its line <n>" for the directory's line `line` (counted from 0), as an editor counts it.
std::string ItsLine(int line) {
    return "its line " + std::to_string(line + 1);
}

// The most of a line's text that a message quotes from each end of a longer one: two texts
// of a directory's longest lines, whole, would not fit the message's box.
constexpr std::size_t kQuotedEnd = 64;

// `text` as a message quotes it: whole, or, when longer than its two quoted ends, its start
// and its end around "...", cut between characters.
std::string QuotedText(const std::string& text) {
    if (text.size() <= 2 * kQuotedEnd + 3) return text;
    std::size_t head = 0;
    std::size_t at = 0;
    for (; at < text.size() - kQuotedEnd; at += CharacterBytes(text, at))
        if (at <= kQuotedEnd) head = at;
    return text.substr(0, head) + "..." + text.substr(at);
}

// A line of the data directory as it is written, and where: "\"<text>\" on its line <n>", so
// that the player finds the line to mend.
std::string QuotedLine(const std::string& text, int line) {
    return "\"" + QuotedText(text) + "\" on " + ItsLine(line);
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Why `name`, which gives the save no file by its form alone (kNoFileForm), gives none.
std::string NoFileFormCause(std::string_view name) {
    switch (WhyNoFileForm(name)) {
        case NoFileForm::kNetworkPath:
            return "that is a network path, where the save writes no file.";
        case NoFileForm::kFolder:
            return "that names a folder, not a file.";
        case NoFileForm::kNotKeptAsWritten:
            return "that holds characters a file name does not keep as written: save the file "
                   "in the game's encoding.";
        case NoFileForm::kForbiddenCharacter:
            return "that holds \":\", a character a file name may not hold.";
        case NoFileForm::kHalfCharacter:
        case NoFileForm::kNone:
            break;
    }
    return "that holds half a double-byte character.";
}

// The line that says why a line of the data directory gives the save no file (kNoFileNamed):
// the line as it is written, where it is and what belongs there, and what it meets (another
// line, also as it is written, or the directory itself).
std::string SaveLineProblem(const SaveResult& result) {
    const std::string& directory = result.file;
    const auto belongs = [](int line) {
        return ", where " + std::string(SaveLineContents(line)) + " belongs";
    };
    const std::string where = ItsLine(result.line) + belongs(result.line);
    const std::string has = directory + " has " + QuotedLine(result.lineText, result.line) +
                            belongs(result.line) + ": ";
    const int other = result.otherLine;
    const std::string contents = SaveLineContents(result.line);
    const std::string otherContents = SaveLineContents(other);
    const std::string saveLine = QuotedLine(result.otherLineText, other) + belongs(other);
    const std::string dataLine =
        QuotedLine(result.otherLineText, other) + ", a file of the game's data";
    const std::string inFolder =
        " lies in a folder where the save puts " + contents + " or a name beside it.";
    switch (result.lineFault) {
        case DirectoryLineFault::kMissing:
            return directory + " ends before " + where + ".";
        case DirectoryLineFault::kNotText:
            return directory + " has no text line on " + where +
                   ": a text line starts with \"s,\".";
        case DirectoryLineFault::kTooLong:
            return directory + " has a name too long to read on " + where + ".";
        case DirectoryLineFault::kSameFile:
            return has + "that names the same file as " + saveLine + ".";
        case DirectoryLineFault::kBeside:
            return has + "the save writes a file of that name beside " + otherContents + ".";
        case DirectoryLineFault::kKept:
            return has + "the save keeps " + otherContents + " under that name.";
        case DirectoryLineFault::kInside:
            return has + "that names a file in a folder where the save puts " + otherContents +
                   " or a name beside it.";
        case DirectoryLineFault::kOtherLine:
            return has + "that names the same file as " + dataLine + ".";
        case DirectoryLineFault::kBesideOther:
            return has + dataLine + ", is a name the save writes beside " + contents + ".";
        case DirectoryLineFault::kKeptOther:
            return has + dataLine + ", is a name the save keeps " + contents + " under.";
        case DirectoryLineFault::kInsideOther:
            return has + "that names a file inside " + dataLine + ".";
        case DirectoryLineFault::kHoldsOther:
            return has + dataLine + "," + inFolder;
        case DirectoryLineFault::kDirectory:
            return has + "that names " + directory + " itself.";
        case DirectoryLineFault::kInsideDirectory:
            return has + "that names a file inside " + directory + " itself.";
        case DirectoryLineFault::kHoldsDirectory:
            return has + directory + " itself" + inFolder;
        case DirectoryLineFault::kNoFileForm:
            return has + NoFileFormCause(result.lineText);
        case DirectoryLineFault::kNone:
        case DirectoryLineFault::kBlank:
            break;
    }
    return directory + " has no name on " + where + ".";
}

// The heading of a message whose cause is `result`: `usual`, or, for a line of the data
// directory that gives the save no file, that the directory is at fault, whatever was being
// done when it was met.
std::string HeadingFor(const SaveResult& result, std::string usual) {
    if (result.step != ReplaceStep::kNoFileNamed) return usual;
    std::string directory = kDataDirectoryPath;
    for (char& c : directory)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return directory + " NAMES THE SAVED FILES WRONGLY";
}

// The line that says why the data directory gave no paths of the save: it could not be read,
// or a line of it gives the save no file.
std::string DirectoryProblemLine(const SaveResult& result) {
    if (result.step == ReplaceStep::kNoFileNamed) return SaveLineProblem(result);
    return result.file + ", which names the saved files, could not be read" +
           Because(result.error) + ".";
}

// The line that says the journal could not be read (`error` says why).
std::string JournalUnreadLine(const std::string& journal, DWORD error) {
    return journal + ", which tells whether a save was cut short, could not be read" +
           Because(error) + ".";
}

// The line that names the copy a missing file was kept as before.
std::string KeptEarlierLine(const std::string& keptAs) {
    return "  A copy was kept earlier as " + keptAs + ".";
}

// The lines that say the progress file, which holds the settings, could not be read, and
// that nothing is written over it.
void AddSettingsUnreadLines(std::vector<std::string>& lines, const std::string& file, DWORD error) {
    lines.push_back(file + ", which holds them, could not be read" + Because(error) + ".");
    lines.push_back("Every file is kept as it is; the settings can be saved once it reads again.");
}

// What a progress file made anew loses of a saved game.
constexpr const char* kProgressAnewLine =
    "The position, money and statistics of the saved game start anew.";

// The heading of a save's message: what was being saved, and how far it got.
std::string SaveHeading(const SaveResult& result, NoticeChoice choice) {
    const char* what = choice == NoticeChoice::kOptionsOrTitle ? "THE SETTINGS"
                       : choice == NoticeChoice::kTitle        ? "THE NEW GAME"
                                                               : "THE GAME";
    if (result.step == ReplaceStep::kUnfinished)
        return std::string(what) + (choice == NoticeChoice::kOptionsOrTitle ? " ARE" : " IS") +
               " SAVED, BUT NOT YET IN PLACE";
    if (choice == NoticeChoice::kTitle)
        return HeadingFor(result, "THE NEW GAME COULD NOT BE STARTED");
    return HeadingFor(result, std::string(what) + " COULD NOT BE SAVED");
}

// The answers of a save's message: a save that is committed is no longer left "without
// saving".
std::string SaveAnswers(const SaveResult& result, NoticeChoice choice) {
    std::string answers = AnswersText(choice);
    constexpr std::string_view kWithoutSaving = " WITHOUT SAVING";
    if (const std::size_t at = answers.find(kWithoutSaving);
        result.step == ReplaceStep::kUnfinished && at != std::string::npos)
        answers.erase(at, kWithoutSaving.size());
    return answers;
}

}  // namespace

int TextWidth(std::string_view text) {
    RefreshDefaultFont();
    const std::string copy(text);
    return GetTextWidthWithFont(copy.c_str(), static_cast<int>(copy.size()),
                                QueryDefaultFontHandle());
}

std::string ErrorCause(DWORD error) {
    switch (error) {
        case 0:
            return {};
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "there is no such file";
        case ERROR_ACCESS_DENIED:
            return "access is denied";
        case ERROR_DIRECTORY_NOT_SUPPORTED:
            return "a folder is in its place";
        case ERROR_DIRECTORY:
            return "a file is in the place of its folder";
        case ERROR_DISK_FULL:
            return "the disk is full";
        case ERROR_WRITE_PROTECT:
            return "the disk is write-protected";
        case ERROR_IO_DEVICE:
        case ERROR_READ_FAULT:
            return "the disk reported an error";
        case ERROR_TOO_MANY_OPEN_FILES:
            return "too many files are open";
        case ERROR_NOT_ENOUGH_MEMORY:
            return "there is not enough memory";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return "another file is in the way";
        case ERROR_FILE_TOO_LARGE:
            return "the file is too large";
        case ERROR_FILENAME_EXCED_RANGE:
            return "the name is too long";
        case ERROR_CANT_RESOLVE_FILENAME:
            return "a link in its place leads back to itself";
        case ERROR_CANNOT_MAKE:
            // Only the keeping of a file aside gives it: every kept name is taken.
            return "too many copies are kept beside it";
        default:
            return "system error " + std::to_string(error);
    }
}

namespace {

// What the player must mend before the finish of a committed save (kUnfinished) can make the
// move that failed: its cause lasts, and every finish until then fails the same way. Empty for a
// cause that may pass (a disk error), which the next read of the saved files may find gone.
std::string MendBeforeTheFinish(const SaveResult& result) {
    switch (result.error) {
        case ERROR_ACCESS_DENIED:
            return "the game is allowed to change " + result.file;
        case ERROR_WRITE_PROTECT:
            return "the disk can be written";
        case ERROR_DISK_FULL:
            return "the disk has room";
        case ERROR_DIRECTORY_NOT_SUPPORTED:
            return "the folder at " + result.file + " is moved away";
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            // Only the move of a file to the name it is kept under may not replace.
            for (const KeptFile& kept : result.kept)
                if (kept.path == result.file)
                    return "the file at " + kept.keptAs + " is moved away";
            return "the file in its way is moved away";
        default:
            return {};
    }
}

// For a save that stopped at a name too long for the disk, the line of the data directory to
// mend, as an editor counts it: the name the line gives leaves no room for `what`.
void AddShorterNameLine(std::vector<std::string>& lines, const SaveResult& result,
                        const char* what) {
    if (result.error != ERROR_FILENAME_EXCED_RANGE || result.fileLine < 0) return;
    lines.push_back(std::string(kDataDirectoryPath) + " names " +
                    SaveLineContents(result.fileLine) + " on " + ItsLine(result.fileLine) +
                    ": a shorter name there leaves room for " + what + ".");
}

// The lines of a save's message after its heading: why the save stopped (`result`), and what
// stays of the last one.
void AddSaveFailureLines(std::vector<std::string>& lines, const SaveResult& result,
                         NoticeChoice choice) {
    const std::string& file = result.file;
    const std::string because = Because(result.error);
    switch (result.step) {
        case ReplaceStep::kDirectoryNotRead:
        case ReplaceStep::kNoFileNamed:
            lines.push_back(DirectoryProblemLine(result));
            lines.push_back("Nothing was written; the last good save is kept as it was.");
            break;
        case ReplaceStep::kEarlierUnfinished:
            lines.push_back("An earlier save was cut short: " + file +
                            " could not be put in place" + because + ".");
            lines.push_back("Nothing is saved until it can be; the files stay as they are.");
            break;
        case ReplaceStep::kEndNotLasting:
            lines.push_back(
                "The last save is whole, but the disk could not be made to keep its end" + because +
                ".");
            lines.push_back("Nothing is saved until it can be; the saved game loads as it is.");
            break;
        case ReplaceStep::kJournalUnread:
            lines.push_back(JournalUnreadLine(file, result.error));
            lines.push_back("Nothing is saved until it can be; the files stay as they are.");
            break;
        case ReplaceStep::kNotKeptAside:
            // Refused before its commit, which moves nothing.
            lines.push_back(file + " could not be set aside" + because + ".");
            lines.push_back("It is not replaced: the last good save is kept as it was.");
            AddShorterNameLine(lines, result, "the name it is kept under");
            break;
        case ReplaceStep::kNotRead:
            if (choice == NoticeChoice::kOptionsOrTitle) {
                AddSettingsUnreadLines(lines, file, result.error);
                break;
            }
            lines.push_back(file + " could not be read" + because + ".");
            lines.push_back("The last good save is kept as it was.");
            break;
        case ReplaceStep::kUnfinished:
            lines.push_back(file + " could not be stored safely" + because + ".");
            if (const std::string mend = MendBeforeTheFinish(result); !mend.empty())
                lines.push_back("Everything is written; once " + mend +
                                ", the save is finished the next time the saved files are read.");
            else
                lines.push_back(
                    "Everything is written: the save is finished the next time the saved files "
                    "are read.");
            AddKeptLines(lines, result.kept, " by then");
            break;
        case ReplaceStep::kNotWritten:
        case ReplaceStep::kJournalNotWritten:
        case ReplaceStep::kReplaced:
            // Refused before its commit, which moves nothing.
            lines.push_back(file.empty() ? "There is no world to save."
                                         : file + " could not be written" + because + ".");
            lines.push_back("The last good save is kept as it was.");
            AddShorterNameLine(lines, result, "the names the save writes beside it");
            break;
    }
}

}  // namespace

void OpenSaveFailedNotice(SaveNotice& notice, const SaveResult& result, NoticeChoice choice) {
    notice.choice = choice;
    notice.lines = {SaveHeading(result, choice)};
    AddSaveFailureLines(notice.lines, result, choice);
    notice.lines.push_back(SaveAnswers(result, choice));
}

void OpenUnfinishedSaveNotice(SaveNotice& notice, const FinishOutcome& outcome) {
    notice.choice = NoticeChoice::kTitle;
    if (outcome.journalUnread) {
        // Whether a save was cut short at all is what could not be read.
        notice.lines = {"THE SAVED GAME COULD NOT BE READ",
                        JournalUnreadLine(outcome.apart.front(), outcome.error),
                        "Every file is kept as it is; nothing is played or saved.",
                        AnswersText(notice.choice)};
        return;
    }
    notice.lines = {"A SAVE WAS CUT SHORT AND COULD NOT BE FINISHED"};
    for (std::size_t k = 0; k < outcome.apart.size(); ++k)
        notice.lines.push_back(outcome.apart[k] + " could not be brought together with the rest" +
                               (k == 0 ? Because(outcome.error) : std::string()) + ".");
    notice.lines.push_back("Every file is kept as it is; nothing is played or saved.");
    notice.lines.push_back(AnswersText(notice.choice));
}

void OpenDirectoryNotice(SaveNotice& notice, const SaveResult& result) {
    notice.choice = NoticeChoice::kTitle;
    notice.lines = {
        HeadingFor(result, "THE SAVED GAME COULD NOT BE READ"), DirectoryProblemLine(result),
        "Every file is kept as it is; nothing is played or saved.", AnswersText(notice.choice)};
}

void OpenSavedFilesUnreadNotice(SaveNotice& notice, const std::vector<std::string>& files,
                                DWORD error) {
    notice.choice = NoticeChoice::kTitle;
    notice.lines = {"THE SAVED GAME COULD NOT BE READ"};
    for (const std::string& file : files)
        notice.lines.push_back(file + " could not be read" + Because(error) + ".");
    notice.lines.push_back("Every file is kept as it is; nothing is played or saved.");
    notice.lines.push_back(AnswersText(notice.choice));
}

void OpenStartFailedNotice(SaveNotice& notice, DWORD error) {
    notice.choice = NoticeChoice::kEndProgram;
    notice.lines = {"THE GAME CANNOT START",
                    std::string(kDataDirectoryPath) +
                        ", which names the game's pictures, sounds and saved files, could not be "
                        "read" +
                        Because(error) + ".",
                    "Every file is kept as it is.", AnswersText(notice.choice)};
}

void OpenSettingsKeptNotice(SaveNotice& notice, const SaveResult& result) {
    notice.choice = NoticeChoice::kTitle;
    notice.lines = {"THE SETTINGS ARE SAVED, AND THE PROGRESS STARTS ANEW"};
    for (const KeptFile& file : result.kept)
        notice.lines.push_back(
            file.path + (file.label == kDamagedLabel ? " was damaged." : " could not be read."));
    AddKeptLines(notice.lines, result.kept);
    Telling(notice, result.kept);
    notice.lines.push_back(kProgressAnewLine);
    notice.lines.push_back(AnswersText(notice.choice));
}

namespace {

// Tells `kept` under `lead` in the open message, before its answers, or else in a message of
// its own under `heading` that goes back to what the player was doing. Files told under the
// same lead before are followed, not led again.
void TellKept(SaveNotice& notice, const std::vector<KeptFile>& kept, const char* heading,
              const char* lead, NoticeChoice back = NoticeChoice::kBack) {
    if (kept.empty()) return;
    std::vector<std::string> lines;
    if (std::find(notice.lines.begin(), notice.lines.end(), lead) == notice.lines.end())
        lines.push_back(lead);
    AddKeptLines(lines, kept);
    Telling(notice, kept);
    if (!notice.Open()) {
        notice.choice = back;
        notice.lines = {heading, AnswersText(notice.choice)};
    }
    notice.lines.insert(notice.lines.end() - 1, lines.begin(), lines.end());
}

constexpr const char* kGameKeptHeading = "THE LAST GAME'S FILES ARE KEPT";
constexpr const char* kGameKeptLead = "The last game's files are kept beside the new game's:";

}  // namespace

void TellGameKept(SaveNotice& notice, const std::vector<KeptFile>& kept) {
    TellKept(notice, kept, kGameKeptHeading, kGameKeptLead);
}

void TellKeptByFinish(SaveNotice& notice, const std::vector<KeptFile>& kept, NoticeChoice back) {
    std::vector<KeptFile> lostGame;
    std::vector<KeptFile> unusable;
    for (const KeptFile& file : kept)
        (file.label == kLostGameLabel ? lostGame : unusable).push_back(file);
    TellKept(notice, lostGame, kGameKeptHeading, kGameKeptLead, back);
    TellKept(notice, unusable, "FILES THAT COULD NOT BE USED ARE KEPT",
             "The last save kept the files it could not use beside its own:", back);
}

void OpenSettingsUnreadNotice(SaveNotice& notice, const SaveResult& cause) {
    notice.choice = NoticeChoice::kOptionsOrTitle;
    notice.lines = {HeadingFor(cause, "THE SETTINGS COULD NOT BE READ"),
                    "The volumes and buttons shown are the defaults, not the saved ones."};
    AddSaveFailureLines(notice.lines, cause, notice.choice);
    notice.lines.push_back(AnswersText(notice.choice));
}

void OpenProgressAnewNotice(SaveNotice& notice, const std::string& file,
                            const std::string& keptAs) {
    notice.choice = NoticeChoice::kSaveOrTitle;
    notice.lines = {"SAVING THE SETTINGS STARTS THE PROGRESS ANEW",
                    file + ", which holds them, is missing beside a saved game."};
    if (!keptAs.empty()) notice.lines.push_back(KeptEarlierLine(keptAs));
    notice.lines.push_back("Saved, the settings make it anew:");
    notice.lines.push_back(std::string("  ") + kProgressAnewLine);
    notice.lines.push_back(AnswersText(notice.choice));
}

void OpenNoMemoryNotice(SaveNotice& notice) {
    notice.choice = NoticeChoice::kTitle;
    notice.lines = {"THE WORLD DOES NOT FIT IN MEMORY", "The saved files are kept as they are.",
                    AnswersText(notice.choice)};
}

void OpenLoadNotice(SaveNotice& notice, const std::vector<SavedFileProblem>& problems,
                    bool worldLost, int returnMode) {
    notice.choice = worldLost ? NoticeChoice::kNewGameOrTitle : NoticeChoice::kGoOnOrTitle;
    notice.returnMode = returnMode;
    notice.lines = {"THE SAVED GAME COULD NOT BE READ WHOLE"};
    for (const SavedFileProblem& problem : problems) {
        switch (problem.state) {
            case SavedFileState::kMissing:
                notice.lines.push_back(problem.path + " is missing.");
                if (!problem.keptAs.empty())
                    notice.lines.push_back(KeptEarlierLine(problem.keptAs));
                break;
            case SavedFileState::kUnreadable:
            case SavedFileState::kDamaged:
                notice.lines.push_back(problem.path +
                                       (problem.state == SavedFileState::kDamaged
                                            ? " is damaged."
                                            : " could not be read" + Because(problem.error) + "."));
                notice.lines.push_back(!problem.keptAs.empty()
                                           ? "  It is kept as " + problem.keptAs + "."
                                       : problem.state == SavedFileState::kUnreadable
                                           ? "  It stays where it is; the next save keeps it aside."
                                           : "  It could not be set aside and stays where it is.");
                break;
        }
        if (!worldLost && *problem.loss) notice.lines.push_back(std::string("  ") + problem.loss);
    }
    if (worldLost)
        notice.lines.push_back("The saved world cannot be played; a new game makes a new one.");
    notice.lines.push_back(AnswersText(notice.choice));
}

NoticeAnswer ReadNoticeAnswer(const SaveNotice& notice, InputManager& input) {
    if (!notice.Open()) return NoticeAnswer::kNone;
    const auto pressed = [&input](int action) {
        return input.QueryInput(input.Mask(action), 0, kQueryPressed, 0);
    };
    NoticeAnswer answer = NoticeAnswer::kNone;
    if (pressed(kActionDecide))
        answer = NoticeAnswer::kDecide;
    else if (OffersCancel(notice.choice) && pressed(kActionCancel))
        answer = NoticeAnswer::kCancel;
    if (answer != NoticeAnswer::kNone) ForgetToldKeptFiles(notice.told);
    return answer;
}

std::vector<std::string> NoticeDisplayLines(const SaveNotice& notice) {
    std::vector<std::string> lines;
    for (const std::string& line : notice.lines)
        BreakLine(line, kTextWidthLimit, lines);
    return lines;
}

int NoticeTextWidthLimit() {
    return kTextWidthLimit;
}

int NoticeBoxHeight(std::size_t displayLines) {
    return static_cast<int>(displayLines) * kLineHeight + 2 * kPadding;
}

void DrawSaveNotice(const SaveNotice& notice) {
    if (!notice.Open() || notice.lines.empty()) return;
    // The heading and the answers keep their colours over every line they are broken into.
    std::vector<std::string> lines;
    std::vector<DWORD> colours;
    for (std::size_t k = 0; k < notice.lines.size(); ++k) {
        const bool heading = k == 0;
        const bool answers = k + 1 == notice.lines.size();
        const DWORD colour = heading   ? MakeScreenColour(255, 200, 80)
                             : answers ? MakeScreenColour(120, 220, 255)
                                       : MakeScreenColour(255, 255, 255);
        BreakLine(notice.lines[k], kTextWidthLimit, lines);
        colours.resize(lines.size(), colour);
    }
    const int height = NoticeBoxHeight(lines.size());
    const int top = kScreenMiddle - height / 2;
    // Opaque: what the screen holds behind the box would show through the text.
    SetBlendMode(kBlendNone, 0);
    DrawRectangle(0, top, kScreenWidth, top + height, MakeScreenColour(0, 0, 0), 1);
    DrawRectangle(0, top, kScreenWidth, top + 2, MakeScreenColour(200, 40, 40), 1);
    DrawRectangle(0, top + height - 2, kScreenWidth, top + height, MakeScreenColour(200, 40, 40),
                  1);
    for (std::size_t k = 0; k < lines.size(); ++k)
        DrawFormattedText(kTextX, top + kPadding + static_cast<int>(k) * kLineHeight, colours[k],
                          "%s", lines[k].c_str());
}
