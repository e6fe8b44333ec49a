// The save's cases (save_case_grammar.h) run on a real folder, and judged (save_case_judge.h)
// after each step and the finish after it. Loads and new games go through the game's own reading
// and writing of the save (SaveData, WriteNewGame, KeepFileAside), and the kept files reach the
// judge as the screens hear of them: a save's result, and TakeKeptByFinishes after each
// operation, while the program lives. Shared by the suite's seeded run and the fuzz target: no
// test framework here, a broken promise comes back as text with the case's trace, and each run
// counts what its faults really reached (Reach).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "game/framework/save_data.h"
#include "game/framework/save_file.h"
#include "game/framework/save_names.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "platform/host/headless.h"
#include "platform/win32/files.h"
#include "tests/support/save_case_grammar.h"
#include "tests/support/save_case_judge.h"

namespace save_case {

// What the faults of the runs reached: by step kind and fault kind, the steps on a directory the
// save accepted whose fault's call came (a failed call or look-up counted, a kill or a power cut
// struck); and of those, the faults of each further kind.
struct Reach {
    std::array<std::array<int, kFaultKinds>, kStepKinds> steps{};
    int cleanUpFails = 0;
    int twoMore = 0;
    int partWay = 0;
    int listingCut = 0;
    int powerKept = 0;  // power cuts whose model went on from an earlier step
    int moved = 0;      // steps after the game's folder moved
    int deep = 0;       // steps in a folder deeper than MAX_PATH
    int refused = 0;    // steps on a directory the save refused
    int newGameKept = 0;
    int newGameReplaced = 0;
    int finishTold = 0;  // finishes that told where they kept a file

    void Add(const Reach& other) {
        for (int k = 0; k < kStepKinds; ++k)
            for (int f = 0; f < kFaultKinds; ++f)
                steps[k][f] += other.steps[k][f];
        cleanUpFails += other.cleanUpFails;
        twoMore += other.twoMore;
        partWay += other.partWay;
        listingCut += other.listingCut;
        powerKept += other.powerKept;
        moved += other.moved;
        deep += other.deep;
        refused += other.refused;
        newGameKept += other.newGameKept;
        newGameReplaced += other.newGameReplaced;
        finishTold += other.finishTold;
    }
};

// ---- Running a case ----

class Runner {
public:
    // Runs cases below `base`, a folder of their own: the game's folder is made inside it.
    Runner(host::HeadlessHost& host, std::string base) : host_(host), base_(std::move(base)) {}

    // Runs the case (the current folder is the game's folder meanwhile, and the one before it
    // again afterwards); empty when every promise held, else what broke and the case's trace.
    std::string Run(const Case& c) {
        const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Made where no data directory is: read from nothing, written nowhere.
        if (::chdir(base_.c_str()) == 0) Texts();
        Reset(c);
        trace_ = std::string("lines") + (c.deep ? " (deep folder)" : "") + ":\n";
        for (int i = 0; i < 3; ++i)
            trace_ += "  " + std::string(kLineNames[i]) + ": " + Shown(Joined(c.targets[i])) + "\n";
        for (const Planted& planted : c.planted)
            Plant(planted);
        trace_ += "planted:\n" + ShownTree(TreeOf(home_));
        for (std::size_t k = 0; k < c.steps.size() && judge_.broken().empty(); ++k)
            RunStep(c.steps[k], static_cast<int>(k) + 1);
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        if (previous >= 0) {
            if (::fchdir(previous) != 0) judge_.Break("could not go back to the folder before");
            ::close(previous);
        }
        return judge_.broken().empty() ? std::string() : judge_.broken() + "\ncase:\n" + trace_;
    }

    const Reach& reach() const { return reach_; }

private:
    // The folder that moves (with the game's folder and the saves beside it), `which` of two.
    std::string Top(int which) const { return base_ + (which == 0 ? "/ha" : "/hb"); }

    void Enter(int which) {
        top_ = which;
        home_ = Top(which) + (deep_ ? "/" + std::string(240, 'd') : std::string());
        judge_.MovedTo(home_);
        if (::chdir((home_ + "/game").c_str()) != 0)
            judge_.Break("could not enter the game's folder");
    }

    void Reset(const Case& c) {
        host_.ClearFileFaults();
        ResetSaveFileRunState();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(base_, ignored))
            std::filesystem::remove_all(entry.path(), ignored);
        deep_ = c.deep;
        const std::string home = Top(0) + (deep_ ? "/" + std::string(240, 'd') : std::string());
        judge_.Reset(home);
        std::filesystem::create_directories(home + "/game/Data", ignored);
        Enter(0);
        std::ofstream("Data/input.txt", std::ios::binary) << "i,1\r\ni,14\r\n";
        targets_ = c.targets;
        dataLine_ = c.dataLine;
        recordGoesOn_ = false;
        movable_ = AllFromCurrentFolder(c);
    }

    // The files the case picked for the lines, none when the save refused them.
    std::array<std::string, 3> FilesOf(const std::array<std::string, 3>& lines,
                                       const SavePaths& paths) const {
        if (!paths.Usable()) return {};
        return judge_.Files(targets_, lines);
    }

    std::string PlantedBytes(const Planted& planted) const {
        switch (planted.content) {
            case Content::kDefaults:
                return Texts().defaults;
            case Content::kSettings:
                return Texts().settings;
            case Content::kPlayed:
                return Texts().Played(0);
            case Content::kBytes:
                break;
        }
        return planted.bytes;
    }

    // Puts a planted file, folder or link at its place through the file layer (its names are
    // CP932); one that cannot be made there (a file in the place of its folder) is left out.
    void Plant(const Planted& planted) {
        std::string path = planted.target.up ? ".." : "";
        const std::vector<std::string>& parts = planted.target.parts;
        for (std::size_t k = 0; k + 1 < parts.size(); ++k) {
            path += (path.empty() ? "" : "\\") + parts[k];
            CreateDirectoryA(path.c_str(), nullptr);
        }
        path = Joined(planted.target);
        if (planted.kind == PlantKind::kFolder) {
            CreateDirectoryA(path.c_str(), nullptr);
            return;
        }
        if (planted.kind != PlantKind::kFile) {
            std::string host;
            if (!WindowsPathToHost(path.c_str(), &host)) return;
            const bool itself = planted.kind == PlantKind::kLinkToItself;
            const std::string to = itself ? host : host + ".nowhere";
            if (::symlink(to.c_str(), host.c_str()) != 0) return;
            return;
        }
        HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return;
        const std::string bytes = PlantedBytes(planted);
        DWORD written = 0;
        WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        CloseHandle(file);
    }

    void PutDirectory(const std::array<std::string, 3>& lines) const {
        std::string text = "s,Data/font.png\r\ns,Data/input.txt\r\ns,a\r\ns,b\r\ns,c\r\n";
        text += "s," + lines[0] + "\r\ns," + lines[1] + "\r\ns," + dataLine_ + "\r\ns," + lines[2] +
                "\r\n";
        std::ofstream(kDataDirectoryPath, std::ios::binary) << text;
    }

    static Tree WithoutDirectory(Tree tree) {
        tree.erase(std::string("game/") + kDataDirectoryPath);
        return tree;
    }

    void Break(const std::string& what) { judge_.Break(what); }

    static std::string ShownLines(const std::array<std::string, 3>& lines) {
        std::string shown;
        for (int i = 0; i < 3; ++i)
            shown += std::string(i ? ", " : "") + kLineNames[i] + " \"" + Shown(lines[i]) + "\"";
        return shown;
    }

    static std::string ShownPaths(const SavePaths& paths) {
        if (paths.Usable()) return "usable";
        if (!paths.DirectoryRead())
            return "directory not read, error " + std::to_string(paths.directoryError);
        return "refused line " + std::to_string(paths.refusedLine + 1) + " (editor count), fault " +
               std::to_string(static_cast<int>(paths.lineFault));
    }

    // Every plan records what reaches the disk, so that a later step's power cut may drop what
    // no sync made last before it; the record goes on from the plan before while nothing changed
    // the folders outside the file calls since.
    host::FileFaultPlan Plan(const Step* step) const {
        host::FileFaultPlan plan;
        plan.within = Top(top_);
        plan.powerLoss = true;
        plan.keepPowerRecord = recordGoesOn_ && (!step || step->keepPower);
        if (!step) return plan;
        switch (step->fault) {
            case Fault::kNone:
                break;
            case Fault::kLookUp:
                plan.lookUps = step->lookUp.empty() ? std::vector<std::string>(std::begin(kLookUps),
                                                                               std::end(kLookUps))
                                                    : std::vector<std::string>{step->lookUp};
                plan.onlyLookUps = true;
                plan.entriesBeforeFault = step->entries;
                [[fallthrough]];
            case Fault::kFail:
                if (step->fault == Fault::kFail && step->syncOnly)
                    plan.onlyCalls = {"fsync folder"};
                plan.at = step->at;
                plan.error = step->error;
                if (step->then == Then::kCleanUpFails) plan.alsoAt = {step->at + 1};
                if (step->then == Then::kTwoMore) plan.alsoAt = {step->at + 1, step->at + 2};
                if (step->then == Then::kPartWay) {
                    plan.atByte = 1 + step->entries;
                    plan.callInRun = 2;
                }
                break;
            case Fault::kKill:
            case Fault::kPowerCut:
                plan.powerCutAt = step->at;
                break;
        }
        return plan;
    }

    // What a step writes as the file of line `i`: the progress a played game's (so that it reads
    // whole), the others text of their own; handed on in pieces, so that a write can fail part
    // way.
    static std::string NewBytes(int number, int i) {
        if (i == 0) return Texts().Played(number);
        return "step " + std::to_string(number) + " " + kLineNames[i];
    }
    static FileProducer InPieces(const std::string& bytes) {
        return [bytes](const FileChunkSink& sink) {
            const std::size_t half = bytes.size() / 2;
            return sink(std::string_view(bytes).substr(0, half)) &&
                   sink(std::string_view(bytes).substr(half));
        };
    }

    // What a screen shows reaches the player only while the program lives: after a kill or a
    // loss of the power nothing more is shown.
    bool Lives() const { return !host_.PowerCut(); }
    // A save's result, shown by the screen that asked for it. As the screen's message does, it
    // notes them told, so that no later screen of the run is given them again.
    void ToldBySave(const std::vector<KeptFile>& kept) {
        if (!Lives()) return;
        judge_.ToldBySave(kept);
        NoteKeptFilesTold(kept);
    }
    // What the finishes kept, taken as the title, the options and the start of a game take it
    // after each operation.
    void ScreenTakes(const std::string& when) {
        if (Lives()) judge_.ToldByFinishes(TakeKeptByFinishes(), when);
    }

    void TraceStep(const Step& step, int number) {
        trace_ += "step " + std::to_string(number) + ": " +
                  kStepNames[static_cast<int>(step.kind)] + ", lines " + ShownLines(step.lines);
        if (step.kind == StepKind::kSave) {
            trace_ += ", files";
            for (int i = 0; i < 3; ++i)
                if (step.files >> i & 1)
                    trace_ += std::string(" ") + kLineNames[i] +
                              (step.labels[i].empty() ? "" : " (kept " + step.labels[i] + ")");
        }
        trace_ += std::string(", fault: ") + kFaultNames[static_cast<int>(step.fault)];
        if (step.fault != Fault::kNone) trace_ += " at " + std::to_string(step.at);
        if (step.fault == Fault::kLookUp)
            trace_ += " (" + step.lookUp + ", " + std::to_string(step.entries) + " entries)";
        if (step.fault == Fault::kFail || step.fault == Fault::kLookUp)
            trace_ +=
                " errno " + std::to_string(step.error) + kThenNames[static_cast<int>(step.then)];
        if (step.fault == Fault::kPowerCut) trace_ += " state " + std::to_string(step.state);
        if (Plan(&step).keepPowerRecord) trace_ += ", power model of the steps before";
        trace_ += "\n";
    }

    static bool FromRoot(const std::string& line) {
        return !line.empty() &&
               (line[0] == '/' || line[0] == '\\' ||
                (line.size() > 2 && line[1] == ':' && (line[2] == '/' || line[2] == '\\')));
    }

    // Whether every line of the case is from the current folder: a line from the root names the
    // old place once the game's folder moves.
    static bool AllFromCurrentFolder(const Case& c) {
        for (const Step& step : c.steps)
            for (const auto* lines : {&step.lines, &step.finishLines})
                for (const std::string& line : *lines)
                    if (FromRoot(line)) return false;
        return true;
    }

    // Moves the game's folder, with the saves beside it, to the other place.
    void MoveGameFolder() {
        if (!movable_) return;
        std::error_code error;
        std::filesystem::rename(Top(top_), Top(1 - top_), error);
        if (error) return Break("could not move the game's folder: " + error.message());
        Enter(1 - top_);
        recordGoesOn_ = false;
        moved_ = true;
        trace_ += "  the game's folder moved to " + Shown(home_) + "\n";
    }

    void RunStep(const Step& step, int number) {
        TraceStep(step, number);
        moved_ = false;
        if (step.moveBefore) MoveGameFolder();
        if (!judge_.broken().empty()) return;
        PutDirectory(step.lines);
        const Tree before = TreeOf(home_);
        const SavePaths paths = ReadSavePaths();
        const std::array<std::string, 3> files = FilesOf(step.lines, paths);
        Replaced replaced;
        SaveResult result;
        bool told = false;
        const bool savedGame = Judge::HoldsSavedGame(before, files);
        const bool powerKept = Plan(&step).keepPowerRecord;
        const std::set<std::string> toldBefore = judge_.ToldNames();
        setBefore_ = before;
        host_.PlanFileFaults(Plan(&step));
        switch (step.kind) {
            case StepKind::kSave:
                for (int i = 0; i < 3; ++i)
                    if (step.files >> i & 1) {
                        replaced.labels[i] = step.labels[i];
                        replaced.bytes[i] = NewBytes(number, i);
                        if (step.labels[i].empty()) replaced.unkept.insert(i);
                    }
                result = Save(paths, replaced);
                told = true;
                break;
            case StepKind::kNewGame:
                result = NewGame(paths, replaced, number, savedGame);
                told = true;
                break;
            case StepKind::kLoad:
                Load(paths);
                break;
        }
        const std::vector<std::string> seen = host_.FileCallsSeen();
        if (step.fault != Fault::kNone && step.at <= static_cast<int>(seen.size()))
            trace_ += "  the fault's call: " + Shown(seen[step.at - 1]) + "\n";
        const bool reached = step.fault == Fault::kKill || step.fault == Fault::kPowerCut
                                 ? host_.PowerCut()
                                 : step.at <= static_cast<int>(seen.size());
        CountReach(step, paths, reached, powerKept,
                   reached && step.fault == Fault::kLookUp ? seen[step.at - 1] : std::string());
        if (step.kind == StepKind::kSave && result.step == ReplaceStep::kUnfinished)
            BackToTheTitle(paths);
        EndPlan(step);
        if (diedNow_) told = false;
        if (diedNow_ && step.moveAfterDeath) MoveGameFolder();
        judge_.CheckLines(targets_, step.lines, dataLine_, paths.Usable(), "the step's directory");
        trace_ += "  paths: " + ShownPaths(paths);
        if (told)
            trace_ += ", result step " + std::to_string(static_cast<int>(result.step)) +
                      " file \"" + Shown(result.file) + "\" error " + std::to_string(result.error);
        trace_ += "\n";
        const Tree after = TreeOf(home_);
        judge_.UntoldMay(diedNow_ ? Judge::Untold::kDied : Judge::Untold::kNone, before, after,
                         files);
        if (!paths.Usable()) {
            // The directory is the case's own: a loss of the power may put back the one the
            // model saw first, and with it what earlier steps removed without a sync.
            if (!diedNow_ && WithoutDirectory(after) != WithoutDirectory(before))
                Break("a refused directory changed the folder: before\n" + ShownTree(before) +
                      "after\n" + ShownTree(after));
        } else if (told) {
            judge_.CheckWholeSet(setBefore_, after, files, replaced, &result, false);
        }
        judge_.CheckNothingGone(before, after, files, replaced, "the step");
        judge_.CheckNoFolderMade(before, after, files, "the step");
        judge_.CheckKeptLast(before, toldBefore, "the step");
        if (!judge_.broken().empty()) {
            trace_ += "  left:\n" + ShownTree(after);
            return;
        }
        judge_.UntoldMay(diedNow_ ? Judge::Untold::kDiedUnjournalled : Judge::Untold::kNone, before,
                         after, files);
        Finish(step, before, setBefore_, paths, files, replaced, told ? &result : nullptr);
    }

    // `lookedUp`: the look-up a look-up fault fell on, as the host saw it.
    void CountReach(const Step& step, const SavePaths& paths, bool reached, bool powerKept,
                    const std::string& lookedUp) {
        if (!paths.Usable()) {
            ++reach_.refused;
            return;
        }
        if (!reached && step.fault != Fault::kNone) return;
        ++reach_.steps[static_cast<int>(step.kind)][static_cast<int>(step.fault)];
        if (moved_) ++reach_.moved;
        if (deep_) ++reach_.deep;
        if (step.fault == Fault::kFail || step.fault == Fault::kLookUp) {
            reach_.cleanUpFails += step.then == Then::kCleanUpFails;
            reach_.twoMore += step.then == Then::kTwoMore;
            reach_.partWay += step.then == Then::kPartWay;
        }
        if ((lookedUp.starts_with("readdir ") || lookedUp.starts_with("listing /")) &&
            step.entries > 0)
            ++reach_.listingCut;
        if (step.fault == Fault::kPowerCut && powerKept) ++reach_.powerKept;
    }

    SaveResult Save(const SavePaths& paths, const Replaced& replaced) {
        const std::array<std::string, 3> all = {paths.progress, paths.world, paths.playerData};
        std::vector<ReplacementFile> files;
        for (const auto& [i, label] : replaced.labels)
            files.push_back({all[i], InPieces(replaced.bytes.at(i)), label});
        const SaveResult result = ReplaceSaveFiles(paths, files);
        ToldBySave(result.kept);
        ScreenTakes("the screen after the save");
        return result;
    }

    // After a save cut short once committed, the player goes back to the title in the same run,
    // on the same disk: its start finishes the save (which may fail again) and tells what the
    // finish kept.
    void BackToTheTitle(const SavePaths& paths) {
        if (!Lives()) return;
        FinishInterruptedSave(paths);
        ScreenTakes("the title after the save");
    }

    // The program starts (its SaveData reads the progress, finishing a save cut short first),
    // then START: the game's own new game over what is there. Every file is kept unless only a
    // first run's progress or the settings were there (`savedGame`, from what the files hold).
    SaveResult NewGame(const SavePaths& paths, Replaced& replaced, int number, bool savedGame) {
        SaveData save;
        ScreenTakes("the title");
        // The set's old files are what the start left: a first run's progress is written then.
        setBefore_ = TreeOf(home_);
        NewGameFiles files;
        const std::string world = NewBytes(number, 1);
        const std::string player = NewBytes(number, 2);
        files.world = InPieces(world);
        files.playerData = InPieces(player);
        const SaveResult result = WriteNewGame(save, paths, files, 100, 200);
        ToldBySave(result.kept);
        ScreenTakes("the new game's start");
        replaced.bytes = {{0, save.SaveFileText()}, {1, world}, {2, player}};
        for (int i = 0; i < 3; ++i) {
            replaced.labels[i] = savedGame ? kLostGameLabel : "";
            if (!savedGame) replaced.unkept.insert(i);
        }
        if (result.KeptAside()) ++(savedGame ? reach_.newGameKept : reach_.newGameReplaced);
        return result;
    }

    // The program starts, then LOAD GAME: the save cut short is finished and the progress read
    // by the game's own SaveData, which sets a damaged progress file aside; the world and the
    // player data are read, and a damaged one set aside as the game sets it aside.
    void Load(const SavePaths& paths) {
        SaveData save;
        ScreenTakes("the title");
        const SaveFileRead read = save.LoadSaveData(paths);
        ScreenTakes("the loaded game's start");
        if (read == SaveFileRead::kNotLooked) return;
        if (read == SaveFileRead::kDamaged)
            ToldKeptAside(save.FilePath(), save.KeepDamagedFileAside());
        for (const std::string& path : {paths.world, paths.playerData}) {
            std::string bytes;
            if (!ReadWhole(path, bytes) || !bytes.starts_with("bad")) continue;
            ToldKeptAside(path, KeepFileAside(path, kDamagedLabel));
        }
    }

    // Where a load set a damaged file aside, as its screen tells it.
    void ToldKeptAside(const std::string& path, const std::string& kept) {
        if (!kept.empty()) ToldBySave({{path, kept, kDamagedLabel}});
    }

    static bool ReadWhole(const std::string& path, std::string& bytes) {
        HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        char piece[256];
        DWORD got = 0;
        bool read = true;
        while ((read = ReadFile(file, piece, sizeof piece, &got, nullptr)) && got > 0)
            bytes.append(piece, got);
        CloseHandle(file);
        return read;
    }

    // Ends the step's plan: after a kill or a loss of the power, the disk holds what the host's
    // model leaves (every change for a kill), and the program starts anew with a new record.
    void EndPlan(const Step& step) {
        const bool kill = step.fault == Fault::kKill;
        diedNow_ = (kill || step.fault == Fault::kPowerCut) && host_.PowerCut();
        recordGoesOn_ = !diedNow_;
        if (diedNow_) {
            const std::vector<host::PowerLossState> states = host_.PowerLossStates();
            const host::PowerLossState& state = states[kill ? 0 : step.state % states.size()];
            if (!state.dropped.empty()) trace_ += "  dropped:\n" + state.dropped;
            host_.PutOnDisk(state);
            ResetSaveFileRunState();
            judge_.NewRun();
        }
        host_.ClearFileFaults();
    }

    // The finish the next operation starts with, without a fault: under the step's finish lines,
    // or under its own when the directory refuses those (a refused directory changes nothing).
    // It completes, and the step's files are then its old set or its new one.
    void Finish(const Step& step, const Tree& stepBefore, const Tree& setBefore,
                const SavePaths& stepPaths, const std::array<std::string, 3>& stepFiles,
                const Replaced& replaced, const SaveResult* result) {
        PutDirectory(step.finishLines);
        if (step.finishLines != step.lines)
            trace_ += "  finished under " + ShownLines(step.finishLines) + "\n";
        Tree before = TreeOf(home_);
        host_.PlanFileFaults(Plan(nullptr));
        SavePaths paths = ReadSavePaths();
        std::array<std::string, 3> lines = step.finishLines;
        judge_.CheckLines(targets_, lines, dataLine_, paths.Usable(), "the finish's directory");
        if (!paths.Usable()) {
            FinishInterruptedSave(paths);
            if (TreeOf(home_) != before)
                Break("a finish under a refused directory changed the folder");
            if (!stepPaths.Usable()) {
                host_.ClearFileFaults();
                recordGoesOn_ = true;
                return;
            }
            trace_ += "  finished under the step's own lines\n";
            lines = step.lines;
            PutDirectory(lines);
            paths = ReadSavePaths();
        }
        const std::set<std::string> toldBefore = judge_.ToldNames();
        const FinishOutcome outcome = FinishInterruptedSave(paths);
        host_.ClearFileFaults();
        recordGoesOn_ = true;
        ScreenTakes("the screen after the finish");
        reach_.finishTold += !outcome.kept.empty();
        const Tree after = TreeOf(home_);
        if (!outcome.whole)
            Break(
                "the save is locked for good: a finish after the faults ended did not complete, at "
                "\"" +
                Shown(outcome.apart.empty() ? "" : outcome.apart.front()) + "\" error " +
                std::to_string(outcome.error) + "; the folder:\n" + ShownTree(after));
        const std::array<std::string, 3> files = FilesOf(lines, paths);
        judge_.CheckNothingGone(stepBefore, after, stepFiles, replaced, "the step and its finish",
                                files);
        judge_.CheckNoFolderMade(before, after, files, "the finish");
        judge_.CheckKeptLast(before, toldBefore, "the finish");
        if (stepPaths.Usable() && judge_.broken().empty())
            judge_.CheckWholeSet(setBefore, after, stepFiles, replaced, result, true);
        if (!judge_.broken().empty()) trace_ += "  left:\n" + ShownTree(after);
    }

    host::HeadlessHost& host_;
    std::string base_;
    int top_ = 0;
    bool deep_ = false;
    std::string home_;
    std::string trace_;
    Judge judge_;
    std::array<Target, 3> targets_;
    // Whether this step was killed or lost the power, and whether the game's folder moved before
    // it.
    bool diedNow_ = false;
    bool moved_ = false;
    // Whether the power-loss record may go on into the next plan: nothing changed the folders
    // outside the file calls since the last one (no death, no move).
    bool recordGoesOn_ = false;
    // The folder before the step's set: before the step, or, for a new game, after the start.
    Tree setBefore_;
    std::string dataLine_ = "d";
    // Whether every line of the case is from the current folder, so that it may be moved.
    bool movable_ = false;
    Reach reach_;
};

// Where a scratch folder for cases goes: in memory where the machine has such a folder (the
// saves sync every file, which a loaded disk makes slow), else /tmp.
inline std::string ScratchBase() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error) ? "/dev/shm" : "/tmp";
}

// Which picker reads a case's bytes.
enum class Picker { kStepsFirst, kFirstCases };

// The game's folder below `base`, in the deep layout or not, as the runner makes it.
inline std::string GameFolder(const std::string& base, bool deep) {
    return base + "/ha" + (deep ? "/" + std::string(240, 'd') : std::string()) + "/game";
}

// The game's folder as the file layer gives it (for the lines that spell it whole); made for
// the asking, and left again.
inline std::string CurrentFolderAt(const std::string& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const int previous = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string current;
    if (::chdir(folder.c_str()) == 0) current = CurrentFolder();
    if (previous >= 0) {
        if (::fchdir(previous) != 0) current.clear();
        ::close(previous);
    }
    return current;
}

// Picks the case the bytes give (leaning toward `focus`) and runs it below `base`; `reach` (when
// given) gains what its faults reached.
inline std::string CheckSaveCase(std::string_view data, host::HeadlessHost& host,
                                 const std::string& base, Picker picker = Picker::kStepsFirst,
                                 Reach* reach = nullptr, Focus focus = Focus::kNone) {
    const std::string shallow = CurrentFolderAt(GameFolder(base, false));
    const Case c = picker == Picker::kFirstCases
                       ? PickFirstCase(data, shallow)
                       : PickCase(data, shallow, CurrentFolderAt(GameFolder(base, true)), focus);
    Runner runner(host, base);
    std::string broken = runner.Run(c);
    if (reach) reach->Add(runner.reach());
    return broken;
}

}  // namespace save_case
