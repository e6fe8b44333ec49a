#include "game/framework/save_data.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "game/framework/save_file.h"
#include "game/framework/save_notice.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "tests/support/engine_fixture.h"
#include "tests/support/file_fault_calls.h"

namespace {

class SaveDataTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
        std::filesystem::create_directories(folder_ + "/Data");
        std::ofstream(folder_ + "/Data/address.txt", std::ios::binary)
            << "s,Data/font.png\r\ns,Data/input.txt\r\ns,a\r\ns,b\r\ns,c\r\n"
               "s,Save/save.dat\r\ns,Save/world.txt\r\ns,d\r\ns,Save/player.txt\r\n";
        std::ofstream(folder_ + "/Data/input.txt", std::ios::binary) << "i,1\r\ni,14\r\n";
    }
    std::string SaveText() const { return ReadFile("Save/save.dat"); }
    static std::string Zeros(int count, int digits) {
        std::string line = "i,";
        for (int i = 0; i < count; ++i) {
            if (i) line += ',';
            line.append(digits, '0');
        }
        return line + "\r\n";
    }
};

// The defaults' progress is a new game's: the first morning to come, and the 49 recipes a
// new game knows.
TEST_F(SaveDataTest, FirstRunWritesTheDefaultsInTheirFolder) {
    SaveData save;
    EXPECT_EQ(SaveText(),
              "i,40,60,10\r\ni,0,0,0,0,0,0,0,1,0,0,0,0,0,49,0\r\n" + Zeros(14, 8) + Zeros(999, 3));
    EXPECT_FALSE(FileExists("Save/save.dat.next"));
}

TEST_F(SaveDataTest, NumberLinesKeepTheirWidthAndRoundTrip) {
    {
        SaveData save;
        save.keyConfiguration[1] = 8192;
        save.discoveredItems[0] = 1234;
        save.discoveredItems[998] = 7;
        save.bgmVolume.SetBoundedValue(25);
        save.progress.money = 5000;
        ASSERT_FALSE(save.WriteSaveData());
        const std::string text = SaveText();
        EXPECT_NE(text.find("i,00000000,00008192,"), std::string::npos);
        EXPECT_NE(text.find("i,234,000,"), std::string::npos);
    }
    SaveData again;
    EXPECT_EQ(again.bgmVolume.value, 25);
    EXPECT_EQ(again.keyConfiguration[1], 8192);
    EXPECT_EQ(again.discoveredItems[0], 234);
    EXPECT_EQ(again.discoveredItems[998], 7);  // the long flags line is read whole
    EXPECT_EQ(again.progress.money, 5000);
}

// Every value of the file comes back the same, whether the file is read when the save data
// is made or read again into one that holds other values.
TEST_F(SaveDataTest, EveryValueComesBackTheSame) {
    struct Field {
        const char* name;
        int SaveProgress::*member;
        int value;
    };
    const Field fields[] = {
        {"saved x", &SaveProgress::savedX, 95'999},  // the world's last pixel
        {"saved y", &SaveProgress::savedY, 16},
        {"spawn x", &SaveProgress::spawnX, 48'000},
        {"spawn y", &SaveProgress::spawnY, 95'968},
        {"time of day", &SaveProgress::timeOfDay, 1799},
        {"morning event", &SaveProgress::morningEvent, 1},
        {"day count", &SaveProgress::dayCount, 365},
        {"day flag", &SaveProgress::dayFlag, 0},
        {"kills", &SaveProgress::kills, 2'147'483'647},
        {"special items sold", &SaveProgress::specialItemsSold, 901},
        {"money", &SaveProgress::money, 99'999'999},
        {"items picked up", &SaveProgress::itemsPickedUp, 123'456},
        {"distance walked", &SaveProgress::distanceWalked, 1'000'000'000},
        {"recipe level", &SaveProgress::recipeLevel, 77},
        {"ending seen", &SaveProgress::endingSeen, 1},
    };
    {
        SaveData save;
        save.bgmVolume.SetBoundedValue(0);
        save.seVolume.SetBoundedValue(100);
        save.se2Volume.SetBoundedValue(55);
        for (const Field& f : fields)
            save.progress.*f.member = f.value;
        save.keyConfiguration[0] = 8192;
        save.keyConfiguration[5] = 16;
        save.keyConfiguration[13] = 512;
        save.discoveredItems[0] = 1;
        save.discoveredItems[500] = 1;
        save.discoveredItems[998] = 1;
        ASSERT_FALSE(save.WriteSaveData());
    }
    const std::string written = SaveText();
    SaveData made;
    SaveData reloaded;
    reloaded.progress.dayFlag = 5;
    reloaded.keyConfiguration[1] = 32;
    reloaded.discoveredItems[1] = 1;
    reloaded.LoadSaveData();
    for (const SaveData* read : {&made, &reloaded}) {
        SCOPED_TRACE(read == &made ? "made" : "reloaded");
        EXPECT_EQ(read->bgmVolume.value, 0);
        EXPECT_EQ(read->seVolume.value, 100);
        EXPECT_EQ(read->se2Volume.value, 55);
        for (const Field& f : fields)
            EXPECT_EQ(read->progress.*f.member, f.value) << f.name;
        std::vector<int> keys(14, 0);
        keys[0] = 8192;
        keys[5] = 16;
        keys[13] = 512;
        EXPECT_EQ(read->keyConfiguration, keys);
        std::vector<int> flags(999, 0);
        flags[0] = flags[500] = flags[998] = 1;
        EXPECT_EQ(read->discoveredItems, flags);
        EXPECT_EQ(read->SaveFileText(), written);
        // Made over an earlier text, none of it is left.
        std::string reused(written.size() + 100, 'x');
        read->MakeSaveFileText(reused);
        EXPECT_EQ(reused, written);
    }
}

// A field keeps the lowest digits of its value and a negative value writes as zeros, at
// every width the saves use and at any other.
TEST(NumberLineTest, FieldsKeepTheirWidthAtEveryWidth) {
    const std::vector<int> values = {-5, 0, 7, 1234, 123456789, INT_MAX};
    struct WidthCase {
        int digits;
        const char* line;
    };
    const WidthCase cases[] = {
        {3, "i,000,000,007,234,789,647\r\n"},
        {4, "i,0000,0000,0007,1234,6789,3647\r\n"},
        {5, "i,00000,00000,00007,01234,56789,83647\r\n"},
        {8, "i,00000000,00000000,00000007,00001234,23456789,47483647\r\n"},
        {10, "i,0000000000,0000000000,0000000007,0000001234,0123456789,2147483647\r\n"},
        {1, "i,0,0,7,4,9,7\r\n"},
    };
    for (const WidthCase& c : cases) {
        EXPECT_EQ(NumberLine(values, c.digits), c.line) << c.digits;
        // Written after other text, into room made beforehand, as a save does.
        std::string text = "x\r\n";
        text.reserve(256);
        AppendNumberLine(text, values, c.digits);
        EXPECT_EQ(text, std::string("x\r\n") + c.line) << c.digits;
        EXPECT_EQ(NumberLine({}, c.digits), "i,\r\n") << c.digits;
    }
    // Three-digit fields are written in pairs: an odd one out at the end.
    EXPECT_EQ(NumberLine(std::vector<int>{5, 60, 700}, 3), "i,005,060,700\r\n");
}

TEST_F(SaveDataTest, NewGameKeepsVolumesAndKeys) {
    SaveData save;
    save.bgmVolume.SetBoundedValue(25);
    save.seVolume.SetBoundedValue(80);
    save.se2Volume.SetBoundedValue(0);
    save.keyConfiguration[0] = 64;
    save.progress.kills = 9;
    save.discoveredItems[3] = 1;
    save.StartNewProgress(100, 200);
    ASSERT_FALSE(save.WriteSaveData());
    SaveData read;
    EXPECT_EQ(read.bgmVolume.value, 25);
    EXPECT_EQ(read.seVolume.value, 80);
    EXPECT_EQ(read.se2Volume.value, 0);
    EXPECT_EQ(read.keyConfiguration[0], 64);
    EXPECT_EQ(read.progress.kills, 0);
    EXPECT_EQ(read.progress.savedX, 100);
    EXPECT_EQ(read.progress.spawnY, 200);
    EXPECT_EQ(read.progress.dayFlag, 1);
    EXPECT_EQ(read.discoveredItems[3], 0);
}

TEST_F(SaveDataTest, ReadOnlyFileIsMadeWritableAndRewritten) {
    SaveData save;
    const std::string path = folder_ + "/Save/save.dat";
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    save.progress.money = 77;
    ASSERT_FALSE(save.WriteSaveData());
    SaveData read;
    EXPECT_EQ(read.progress.money, 77);
}

TEST_F(SaveDataTest, OverlongKeyLineIsRefusedNotOverflowed) {
    { SaveData save; }
    std::string text = SaveText();
    std::size_t line3 = text.find("\r\n", text.find("\r\n") + 2) + 2;
    text.insert(line3 + 2, "00000001,");  // 15 values for 14 entries
    std::ofstream(folder_ + "/Save/save.dat", std::ios::binary) << text;
    SaveData read;
    EXPECT_EQ(read.keyConfiguration.size(), 14u);
    EXPECT_EQ(read.keyConfiguration[0], 0);
}

// A damaged file is no file of zeros: what reads whole is taken, the rest gets its defaults
// (zero volumes would silence the game), and the first write keeps the damaged file aside
// under a name no later copy takes.
TEST_F(SaveDataTest, ADamagedFileIsToldAndKeptAsideBeforeItIsReplaced) {
    struct Case {
        const char* name;
        std::string text;
        SaveFileRead read;
        int bgm;
        int money;
    };
    const std::string whole =
        "i,25,60,10\r\ni,0,0,0,0,0,0,0,1,0,0,77,0,0,0,0\r\n" + Zeros(14, 8) + Zeros(999, 3);
    // The first value of the key line and of the flags line.
    const std::size_t keys = whole.find(Zeros(14, 8)) + 2;
    const std::size_t flags = whole.find(Zeros(999, 3)) + 2;
    const Case cases[] = {
        {"whole", whole, SaveFileRead::kRead, 25, 77},
        {"flags line cut short", whole.substr(0, whole.size() - 40) + "\r\n",
         SaveFileRead::kDamaged, 25, 77},
        {"progress line cut short", "i,25,60,10\r\ni,2\r\n" + Zeros(14, 8) + Zeros(999, 3),
         SaveFileRead::kDamaged, 25, 0},
        {"volumes missing", "i,1,2\r\n", SaveFileRead::kDamaged, 40, 0},
        {"negative key", whole.substr(0, keys) + "-1" + whole.substr(keys + 8),
         SaveFileRead::kDamaged, 25, 77},
        {"negative flag", whole.substr(0, flags) + "-1" + whole.substr(flags + 3),
         SaveFileRead::kDamaged, 25, 77},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ + "/Save");
        std::filesystem::create_directories(folder_ + "/Save");
        SaveData save;
        std::ofstream(folder_ + "/Save/save.dat", std::ios::binary) << c.text;
        save.progress.kills = 9;
        EXPECT_EQ(save.LoadSaveData(), c.read);
        EXPECT_EQ(save.bgmVolume.value, c.bgm);
        EXPECT_EQ(save.se2Volume.value, 10);
        EXPECT_EQ(save.progress.money, c.money);
        EXPECT_EQ(save.progress.kills, 0);
        EXPECT_EQ(save.progress.dayFlag, 1);
        // An earlier copy keeps its name.
        std::ofstream(folder_ + "/Save/save.dat.damaged-1", std::ios::binary) << "earlier";
        ASSERT_FALSE(save.WriteSaveData());
        EXPECT_EQ(ReadFile("Save/save.dat.damaged-1"), "earlier");
        const bool damaged = c.read == SaveFileRead::kDamaged;
        EXPECT_EQ(FileExists("Save/save.dat.damaged-2"), damaged);
        if (damaged) EXPECT_EQ(ReadFile("Save/save.dat.damaged-2"), c.text);
        EXPECT_EQ(SaveText(), save.SaveFileText());
    }
    // A missing file gives the defaults too.
    std::filesystem::remove(folder_ + "/Save/save.dat");
    SaveData save;
    std::filesystem::remove(folder_ + "/Save/save.dat");
    EXPECT_EQ(save.LoadSaveData(), SaveFileRead::kMissing);
    EXPECT_EQ(save.seVolume.value, 60);
}

TEST_F(SaveDataTest, WriterKilledBeforeTheRenameLeavesThePreviousFile) {
    SaveData save;
    save.progress.money = 1;
    ASSERT_FALSE(save.WriteSaveData());
    const std::string before = SaveText();
    save.progress.money = 2;
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplaceFileAtomically(DataDirectoryPath(kProgressFileLine), save.SaveFileText(),
                              [] { raise(SIGKILL); });
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(SaveText(), before);
    // The next save goes through despite the leftover temporary file.
    ASSERT_FALSE(save.WriteSaveData());
    EXPECT_NE(SaveText(), before);
}

// A save killed during its renames leaves its journal, and the next start completes the
// set it names, keeping a file under the name its journal gives before its new one is put in
// place, journals of older saves (bare paths, files beside them as "<path>.new") among them;
// a journal that names a file outside the set (a damaged one), or a kept name other than the
// set writes (a known label and a number, on the line before that file's new one), renames
// nothing at all and stays, with every file beside it.
TEST_F(SaveDataTest, AJournalCompletesOnlyTheFilesOfItsSet) {
    std::filesystem::create_directories(folder_ + "/Save");
    const auto put = [this](const char* name, const char* text) {
        std::ofstream(folder_ + "/" + name, std::ios::binary) << text;
    };
    const std::string set[] = {"Save/a.txt", "Save/b.txt"};
    struct Case {
        std::string journal;
        bool whole;
        const char* a;
        const char* b;
        const char* keptA = nullptr;  // what Save/a.txt.old-1 holds; nullptr: there is none
    };
    // Far longer than any set's journal, each line one of the set's.
    std::string overlong;
    while (overlong.size() <= (1 << 16))
        overlong += "Save/a.txt.next\nSave/b.txt.next\n";
    const Case cases[] = {
        {"Save/a.txt.next\nSave/b.txt.next\n", true, "next a", "next b"},
        {"Save/a.txt\nSave/b.txt\n", true, "new a", "new b"},
        {"Save/a.txt.next\nSave/other.txt\n", false, "old a", "old b"},
        {"Save/a.txt.next\nSave/b.txt.next", false, "old a", "old b"},  // cut short
        {overlong, false, "old a", "old b"},
        {"Save/a.txt.old-1\nSave/a.txt.next\nSave/b.txt.next\n", true, "next a", "next b", "old a"},
        {"Save/a.txt.lost-1\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-01\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-1x\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-1234567890\nSave/a.txt.next\n", false, "old a", "old b"},
        {"Save/other.txt.old-1\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-1\nSave/b.txt.next\nSave/a.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-1\nSave/a.txt\nSave/b.txt\n", false, "old a", "old b"},
        {"Save/a.txt.old-1\nSave/b.txt\nSave/a.txt.next\n", false, "old a", "old b"},
        {"Save/a.txt.old-1\nSave/a.txt.old-2\nSave/a.txt.next\nSave/b.txt.next\n", false, "old a",
         "old b"},
        {"Save/a.txt.next\nSave/b.txt.next\nSave/b.txt.old-1\n", false, "old a", "old b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.journal.substr(0, 40));
        put("Save/a.txt", "old a");
        put("Save/b.txt", "old b");
        put("Save/a.txt.next", "next a");
        put("Save/b.txt.next", "next b");
        put("Save/a.txt.new", "new a");
        put("Save/b.txt.new", "new b");
        put("Save/other.txt", "mine");
        put("Save/other.txt.new", "planted");
        put("Save/set.saving", c.journal.c_str());
        const FinishOutcome outcome = FinishReplacingFiles("Save/set.saving", set);
        EXPECT_EQ(outcome.whole, c.whole);
        EXPECT_EQ(ReadFile("Save/a.txt"), c.a);
        EXPECT_EQ(ReadFile("Save/b.txt"), c.b);
        EXPECT_EQ(ReadFile("Save/other.txt"), "mine");
        EXPECT_EQ(FileExists("Save/a.txt.old-1"), c.keptA != nullptr);
        if (c.keptA) EXPECT_EQ(ReadFile("Save/a.txt.old-1"), c.keptA);
        std::filesystem::remove(folder_ + "/Save/a.txt.old-1");
        EXPECT_EQ(std::filesystem::exists(folder_ + "/Save/set.saving"), !c.whole);
        if (!c.whole) {
            EXPECT_EQ(outcome.apart, std::vector<std::string>{"Save/set.saving"});
            EXPECT_EQ(ReadFile("Save/a.txt.next"), "next a");
        }
        // Without the journal, whatever lay beside the files goes.
        std::filesystem::remove(folder_ + "/Save/set.saving");
        EXPECT_TRUE(FinishReplacingFiles("Save/set.saving", set).whole);
        for (const char* left : {"Save/a.txt.next", "Save/b.txt.next", "Save/a.txt.new"})
            EXPECT_FALSE(std::filesystem::exists(folder_ + "/" + left)) << left;
        EXPECT_TRUE(std::filesystem::exists(folder_ + "/Save/other.txt.new"));
    }
}

// A journal line that could be read two ways (as the kept name of one file of the set and as
// another file of it, or as one file's "<path>.next" and another file) commits nothing: which
// moves it names is not known, so the journal and every file stay as they are.
TEST_F(SaveDataTest, AJournalLineWithTwoReadingsCompletesNothing) {
    std::filesystem::create_directories(folder_ + "/Save");
    const auto listing = [this] {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Save"))
            files["Save/" + entry.path().filename().string()] =
                ReadFile("Save/" + entry.path().filename().string());
        return files;
    };
    const struct {
        std::vector<std::string> set;
        std::string journal;
    } cases[] = {
        {{"Save/a.txt", "Save/a.txt.old-1"}, "Save/a.txt.old-1\nSave/a.txt.next\n"},
        {{"Save/a.txt", "Save/a.txt.damaged-2"},
         "Save/a.txt.damaged-2\nSave/a.txt.next\nSave/a.txt.damaged-2.next\n"},
        {{"Save/a.txt", "Save/a.txt.next"}, "Save/a.txt.next\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.journal);
        std::filesystem::remove_all(folder_ + "/Save");
        std::filesystem::create_directories(folder_ + "/Save");
        for (const std::string& path : c.set)
            for (const char* suffix : {"", ".next", ".new"})
                std::ofstream(folder_ + "/" + path + suffix, std::ios::binary) << path + suffix;
        std::ofstream(folder_ + "/Save/set.saving", std::ios::binary) << c.journal;
        const auto before = listing();
        const FinishOutcome outcome = FinishReplacingFiles("Save/set.saving", c.set);
        EXPECT_FALSE(outcome.whole);
        EXPECT_EQ(outcome.apart, std::vector<std::string>{"Save/set.saving"});
        EXPECT_TRUE(listing() == before);
    }
}

TEST_F(SaveDataTest, FailedWriteIsReportedAndKeepsTheFile) {
    SaveData save;
    const std::string before = SaveText();
    const std::string folder = folder_ + "/Save";
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    save.progress.money = 3;
    const bool failed = save.WriteSaveData().Failed();
    chmod(folder.c_str(), 0755);
    if (geteuid() != 0) {
        EXPECT_TRUE(failed);  // root writes through any folder mode
    }
    if (failed) {
        EXPECT_EQ(SaveText(), before);
    }
}

// The start writes the defaults only on a first run: beside a saved game, or once a copy of
// one of its files was kept, a missing progress file stays missing, for the load to tell.
TEST_F(SaveDataTest, TheStartWritesTheDefaultsOnlyOnAFirstRun) {
    const struct {
        const char* name;
        const char* beside;  // a file of the save there, or none
        bool written;
    } cases[] = {
        {"nothing", nullptr, true},
        {"a world", "Save/world.txt", false},
        {"player data", "Save/player.txt", false},
        {"a damaged copy", "Save/save.dat.damaged-1", false},
        {"an unreadable copy", "Save/save.dat.unreadable-2", false},
        {"a lost game's copy", "Save/save.dat.old-1", false},
        {"a damaged world's copy", "Save/world.txt.damaged-1", false},
        {"a lost game's player data", "Save/player.txt.old-3", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_ + "/Save");
        std::filesystem::create_directories(folder_ + "/Save");
        if (c.beside) std::ofstream(folder_ + "/" + c.beside, std::ios::binary) << "i,1\r\n";
        SaveData starting;
        EXPECT_EQ(FileExists("Save/save.dat"), c.written);
        EXPECT_EQ(starting.LoadSaveData(),
                  c.written ? SaveFileRead::kRead : SaveFileRead::kMissing);
    }
}

// A volume out of range plays clamped, and is written back as the file holds it by every
// writer (a save, the options) unless the player changed it: nothing the player did not
// change is written with another value.
TEST_F(SaveDataTest, AVolumeOutOfRangeIsWrittenBackAsItWasRead) {
    const std::string rest = "i,0,0,0,0,0,0,0,1,0,0,5,0,0,49,0\r\n" + Zeros(14, 8) + Zeros(999, 3);
    const struct {
        const char* name;
        bool options;  // the options' write, else a save's
        int changed;   // the volume the player changed (-1: none) and to what
        int to;
        const char* volumes;
        // BGM as the options were entered, when the file held another then (-1: as read).
        int enteredBgm = -1;
    } cases[] = {
        {"a save", false, -1, 0, "i,150,-3,55\r\n"},
        {"the options left as they were", true, -1, 0, "i,150,-3,55\r\n"},
        {"the options with SE2 changed", true, 2, 56, "i,150,-3,56\r\n"},
        {"the options with BGM turned down", true, 0, 99, "i,99,-3,55\r\n"},
        // The player chose the value that the file's, changed since, plays at: his is written.
        {"the options with BGM turned up to the top", true, 0, 100, "i,100,-3,55\r\n", 99},
    };
    std::filesystem::create_directories(folder_ + "/Save");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(folder_ + "/Save/save.dat", std::ios::binary) << "i,150,-3,55\r\n" + rest;
        SaveData save;
        EXPECT_EQ(save.bgmVolume.value, 100);
        EXPECT_EQ(save.seVolume.value, 0);
        // The options' sliders show each volume as it plays.
        SaveSettings entered = save.Settings();
        if (c.enteredBgm >= 0) entered.volumes[0] = c.enteredBgm;
        SaveSettings chosen = entered;
        if (c.changed >= 0) chosen.volumes[static_cast<std::size_t>(c.changed)] = c.to;
        ASSERT_FALSE(c.options ? save.WriteSettings(entered, chosen) : save.WriteSaveData());
        EXPECT_EQ(SaveText(), c.volumes + rest);
    }
}

// The options write the settings the player changed over the file as it is then: a key or
// volume the player did not change keeps the file's value, even when memory held another
// (the file changed since the options were entered).
TEST_F(SaveDataTest, TheOptionsWriteOnlyWhatThePlayerChanged) {
    SaveData options;
    const SaveSettings entered = options.Settings();
    {
        SaveData elsewhere;
        elsewhere.keyConfiguration[2] = 64;
        elsewhere.seVolume.SetBoundedValue(7);
        elsewhere.progress.money = 321;
        ASSERT_FALSE(elsewhere.WriteSaveData());
    }
    SaveSettings chosen = entered;
    chosen.keys[3] = 256;
    chosen.volumes[0] = 5;
    ASSERT_FALSE(options.WriteSettings(entered, chosen));
    SaveData after;
    EXPECT_EQ(after.keyConfiguration[2], 64);
    EXPECT_EQ(after.keyConfiguration[3], 256);
    EXPECT_EQ(after.seVolume.value, 7);
    EXPECT_EQ(after.bgmVolume.value, 5);
    EXPECT_EQ(after.progress.money, 321);
}

// The options do not make a progress file missing beside a saved game anew until the
// player agrees that its progress starts anew; on a first run they do at once. A file gone
// since the options were entered leaves nothing to keep: every setting shown is written.
TEST_F(SaveDataTest, TheOptionsMakeAMissingProgressFileAnewOnlyWhenTold) {
    for (bool savedGame : {false, true}) {
        SCOPED_TRACE(savedGame ? "beside a saved game" : "a first run");
        std::filesystem::remove_all(folder_ + "/Save");
        SaveData options;
        options.keyConfiguration[3] = 256;  // as the file held it when the options were entered
        std::filesystem::remove(folder_ + "/Save/save.dat");
        if (savedGame) std::ofstream(folder_ + "/Save/world.txt", std::ios::binary) << "i,1\r\n";
        const SaveSettings entered = options.Settings();
        SaveSettings chosen = entered;
        chosen.volumes[1] = 7;
        const SaveResult refused = options.WriteSettings(entered, chosen);
        EXPECT_EQ(StartsProgressAnew(refused), savedGame);
        EXPECT_EQ(FileExists("Save/save.dat"), !savedGame);
        if (savedGame) {
            EXPECT_EQ(refused.file, "Save/save.dat");
            ASSERT_FALSE(options.WriteSettings(entered, chosen, true));
        }
        SaveData after;
        EXPECT_EQ(after.seVolume.value, 7);
        EXPECT_EQ(after.keyConfiguration[3], 256);
        EXPECT_EQ(after.progress.recipeLevel, kNewGameRecipeLevel);
    }
}

}  // namespace

class SaveDataFaultTest : public SaveDataTest {
protected:
    void TearDown() override {
        host_->ClearFileFaults();
        SaveDataTest::TearDown();
    }
    void Put(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(
            std::filesystem::path(folder_ + "/" + name).parent_path());
        std::ofstream(folder_ + "/" + name, std::ios::binary) << bytes;
    }
    // The number of the call `action` makes that is `call` (a call's kind, a space and its
    // path in the test's folder); only the save folder's calls count.
    int CallNumber(const std::function<void()>& action, const std::string& call) {
        const std::size_t space = call.find(' ') + 1;
        return FileCallNumber(*host_, folder_ + "/Save", action,
                              call.substr(0, space) + folder_ + "/" + call.substr(space));
    }
    // Runs `action` with the call numbered `at` failing with `error`.
    void Failing(int at, int error, const std::function<void()>& action) {
        ASSERT_GT(at, 0);
        host_->PlanFileFaults(FaultWithin(folder_ + "/Save", at, error));
        action();
        host_->ClearFileFaults();
    }
    static std::string ProgressWithMoney(int money) {
        return "i,40,60,10\r\ni,0,0,0,0,0,0,0,1,0,0," + std::to_string(money) + ",0,0,0,0\r\n" +
               Zeros(14, 8) + Zeros(999, 3);
    }
};

// A file that is there but cannot be opened is not a missing one: the start does not write
// the defaults over it, a read says it could not be read, and the next write keeps it aside
// first. A damaged file whose move aside failed is moved before the write replaces it.
TEST_F(SaveDataFaultTest, AFileThatCannotBeReadOrSetAsideIsKeptBeforeItIsReplaced) {
    const std::string whole = ProgressWithMoney(100);
    Put("Save/save.dat", whole);
    const int open = CallNumber([] { SaveData reading; }, "open Save/save.dat");
    for (int error : {EIO, EACCES}) {
        SCOPED_TRACE(error);
        Put("Save/save.dat", whole);
        Failing(open, error, [] { SaveData starting; });
        EXPECT_EQ(SaveText(), whole) << "written over at the start";
        SaveData save;
        Failing(open, error,
                [&save] { EXPECT_EQ(save.LoadSaveData(), SaveFileRead::kUnreadable); });
        EXPECT_EQ(save.progress.money, 0);
        ASSERT_FALSE(save.WriteSaveData());
        EXPECT_EQ(ReadFile("Save/save.dat.unreadable-1"), whole);
        EXPECT_EQ(SaveData().progress.money, 0);
        std::filesystem::remove(folder_ + "/Save/save.dat.unreadable-1");
    }

    Put("Save/save.dat", "i,1\r\n");
    SaveData save;
    const int rename =
        CallNumber([&save] { save.KeepDamagedFileAside(); },
                   "rename Save/save.dat -> " + folder_ + "/Save/save.dat.damaged-1");
    std::filesystem::remove(folder_ + "/Save/save.dat.damaged-1");
    Put("Save/save.dat", "i,1\r\n");
    EXPECT_EQ(save.LoadSaveData(), SaveFileRead::kDamaged);
    Failing(rename, EIO, [&save] { EXPECT_EQ(save.KeepDamagedFileAside(), ""); });
    EXPECT_EQ(SaveText(), "i,1\r\n");
    save.progress.money = 5;
    ASSERT_FALSE(save.WriteSaveData());
    EXPECT_EQ(ReadFile("Save/save.dat.damaged-1"), "i,1\r\n");
    EXPECT_EQ(SaveData().progress.money, 5);
}

// A folder search for the kept copies that fails is no search that found none: beside a copy
// it could not find, a missing progress file is no first run's (the start writes no defaults),
// and a progress file alone is a saved game's, which a new game keeps.
TEST_F(SaveDataFaultTest, AFolderSearchThatFailsIsNeverAFirstRun) {
    const auto start = [] {
        SaveData starting;
        return NoSavedGame(ReadSavePaths());
    };
    for (const bool alone : {false, true}) {
        SCOPED_TRACE(alone ? "the progress alone" : "the progress missing");
        const auto put = [&] {
            std::filesystem::remove_all(folder_ + "/Save");
            Put("Save/save.dat.old-1", "i,1\r\n");
            if (alone) Put("Save/save.dat", ProgressWithMoney(100));
        };
        put();
        host::FileFaultPlan plan = {.within = folder_ + "/Save", .lookUps = {"opendir"}};
        host_->PlanFileFaults(plan);
        start();
        const std::vector<std::string> seen = host_->FileCallsSeen();
        host_->ClearFileFaults();
        // Every search fails.
        for (std::size_t k = 0; k < seen.size(); ++k)
            if (seen[k].starts_with("opendir ")) plan.alsoAt.push_back(static_cast<int>(k) + 1);
        ASSERT_FALSE(plan.alsoAt.empty());
        plan.at = plan.alsoAt.front();
        put();
        host_->PlanFileFaults(plan);
        EXPECT_FALSE(start());
        host_->ClearFileFaults();
        EXPECT_EQ(FileExists("Save/save.dat"), alone) << "the defaults were written";
    }
}

// The progress is read and written alone (the title, the options, the ending's flag) only
// once a save cut short is finished: after a save killed between its renames, the options
// find and keep the progress of the save whose player data and world are on disk. What a
// save cut short before its journal left beside the files is gone once the progress is
// first read, at the start.
TEST_F(SaveDataFaultTest, TheProgressAloneWaitsForASaveCutShortToBeFinished) {
    std::ofstream(folder_ + "/Data/address.txt", std::ios::binary)
        << "s,a\r\ns,b\r\ns,c\r\ns,d\r\ns,e\r\ns,Save/save.dat\r\ns,Save/world.txt\r\ns,f\r\n"
           "s,Save/player.txt\r\n";
    Put("Save/player.txt", "player 1");
    Put("Save/world.txt", "world 0");
    Put("Save/world.txt.next", "world 1");
    Put("Save/save.dat", ProgressWithMoney(0));
    Put("Save/save.dat.next", ProgressWithMoney(1));
    Put("Save/world.txt.saving", "Save/player.txt.next\nSave/world.txt.next\nSave/save.dat.next\n");
    SaveData options;
    EXPECT_EQ(options.progress.money, 1);
    options.bgmVolume.SetBoundedValue(5);
    ASSERT_FALSE(options.WriteSaveData());
    EXPECT_EQ(ReadFile("Save/world.txt"), "world 1");
    EXPECT_EQ(ReadFile("Save/player.txt"), "player 1");
    SaveData read;
    EXPECT_EQ(read.progress.money, 1);
    EXPECT_EQ(read.bgmVolume.value, 5);

    Put("Save/player.txt.next", "cut short");
    Put("Save/world.txt.new", "cut short");
    SaveData starting;
    EXPECT_FALSE(FileExists("Save/player.txt.next"));
    EXPECT_FALSE(FileExists("Save/world.txt.new"));
    EXPECT_FALSE(FileExists("Save/world.txt.saving"));
}

// A save of three files whose journal was written and whose player data was put in place:
// its world and progress wait beside their files. The progress before it had money 0, the
// one it puts in place money 1.
class PendingSaveTest : public SaveDataFaultTest {
protected:
    void SetUp() override {
        SaveDataFaultTest::SetUp();
        PutDirectory();
    }
    // The data directory, with line `line` as `text` (CR LF added) when given.
    void PutDirectory(int line = -1, const std::string& text = "") const {
        PutDirectory(line >= 0 ? std::map<int, std::string>{{line, text}}
                               : std::map<int, std::string>{});
    }
    // The data directory's lines as PutDirectory() writes them.
    static std::vector<std::string> DirectoryLines() {
        return {"s,Data/font.png",
                "s,Data/input.txt",
                "s,a",
                "s,b",
                "s,c",
                "s,Save/save.dat",
                "s,Save/world.txt",
                "s,d",
                "s,Save/player.txt"};
    }
    // The same with each line of `changed` as its text.
    void PutDirectory(const std::map<int, std::string>& changed) const {
        std::vector<std::string> lines = DirectoryLines();
        for (const auto& [line, text] : changed)
            lines[static_cast<std::size_t>(line)] = text;
        std::string directory;
        for (const std::string& each : lines)
            directory += each + "\r\n";
        std::ofstream(folder_ + "/Data/address.txt", std::ios::binary) << directory;
    }
    // The save folder's names and bytes.
    std::string SaveFolderListing() const {
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder_ + "/Save"))
            entries.push_back(entry.path().filename().string() + "=" +
                              ReadFile("Save/" + entry.path().filename().string()));
        std::sort(entries.begin(), entries.end());
        std::string listing;
        for (const std::string& entry : entries)
            listing += entry + ";";
        return listing;
    }
    void PutPending() const {
        std::filesystem::remove_all(folder_ + "/Save");
        Put("Save/player.txt", "player 1");
        Put("Save/world.txt", "world 0");
        Put("Save/world.txt.next", "world 1");
        Put("Save/save.dat", ProgressWithMoney(0));
        Put("Save/save.dat.next", ProgressWithMoney(1));
        Put("Save/world.txt.saving",
            "Save/player.txt.next\nSave/world.txt.next\nSave/save.dat.next\n");
    }
    // The save as a clean finish leaves it: the new set whole, or (with `old`) the old one.
    void ExpectWholeSetOnceFinished() {
        ASSERT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
        EXPECT_EQ(ReadFile("Save/player.txt"), "player 1");
        EXPECT_EQ(ReadFile("Save/world.txt"), "world 1") << "the pending world was dropped";
        EXPECT_EQ(SaveData().progress.money, 1) << "the pending progress was replaced";
    }
    // With the data directory's line `line` as `text`, over a save pending or (without
    // `pending`) finished: a start reads nothing, a save writes nothing and says why, a finish
    // finishes nothing, and the save folder and `kept` (a file of the game's data, made when
    // missing) are as they were; once the line is right again the pending save is finished
    // whole. The save's refusal.
    SaveResult RefusedTouchingNothing(int line, const std::string& text, bool pending,
                                      const std::string& kept = "") {
        PutPending();
        if (!pending) EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
        if (!kept.empty() && !FileExists(kept)) Put(kept, "the game's");
        PutDirectory(line, text);
        const std::string before = SaveFolderListing();
        const std::string keptBytes = kept.empty() ? "" : ReadFile(kept);
        SaveData starting;
        EXPECT_EQ(starting.LoadSaveData(), SaveFileRead::kNotLooked);
        starting.bgmVolume.SetBoundedValue(5);
        const SaveResult result = starting.WriteSaveData();
        EXPECT_EQ(result.step, ReplaceStep::kNoFileNamed);
        EXPECT_EQ(result.file, kDataDirectoryPath);
        EXPECT_FALSE(FinishInterruptedSave(ReadSavePaths()).whole);
        EXPECT_EQ(SaveFolderListing(), before);
        if (!kept.empty()) EXPECT_EQ(ReadFile(kept), keptBytes) << kept;
        PutDirectory();
        ExpectWholeSetOnceFinished();
        return result;
    }
    // Runs `action` once with each call on the data directory failing in turn.
    void FailingEachDirectoryCall(const std::function<void()>& prepare,
                                  const std::function<void()>& action,
                                  const std::function<void()>& check) {
        const std::string directory = folder_ + "/Data/address.txt";
        prepare();
        host_->PlanFileFaults(FaultWithin(directory, 0));
        action();
        const int calls = host_->FileCallsCounted();
        host_->ClearFileFaults();
        ASSERT_GT(calls, 0);
        for (int at = 1; at <= calls; ++at) {
            SCOPED_TRACE("directory call " + std::to_string(at));
            prepare();
            host_->PlanFileFaults(FaultWithin(directory, at));
            action();
            host_->ClearFileFaults();
            check();
        }
    }
};

// A data directory that fails once to be read is no missing file: the start leaves the
// progress as it is (never the defaults over it), and a finish leaves a pending save as it
// is (never dropping what its journal commits), whichever of the directory's reads fails.
TEST_F(PendingSaveTest, ADirectoryReadThatFailsIsNeverAMissingFile) {
    const std::string whole = ProgressWithMoney(100);
    FailingEachDirectoryCall([&] { Put("Save/save.dat", whole); }, [] { SaveData starting; },
                             [&] { EXPECT_EQ(SaveText(), whole) << "written over at the start"; });
    FailingEachDirectoryCall([this] { PutPending(); }, [] { SaveData starting; },
                             [this] { ExpectWholeSetOnceFinished(); });
    FailingEachDirectoryCall([this] { PutPending(); },
                             [] { FinishInterruptedSave(ReadSavePaths()); },
                             [this] { ExpectWholeSetOnceFinished(); });
}

// A data directory whose line for a file of the save names nothing (a blank line, one that is
// not a text line, one longer than its field) is no directory of the save: nothing is read,
// written, finished, cleaned or moved aside, a writer says which line it is, and once the line
// is right again a pending save is finished whole.
TEST_F(PendingSaveTest, ADirectoryLineThatNamesNothingTouchesNothing) {
    const std::string overlong = "s," + std::string(300, 'a');
    const struct {
        std::string text;
        DirectoryLineFault why;
    } unnamed[] = {
        {"", DirectoryLineFault::kBlank},
        {"s,", DirectoryLineFault::kBlank},
        {"x,Save/world.txt", DirectoryLineFault::kNotText},
        {"i,1", DirectoryLineFault::kNotText},
        {overlong, DirectoryLineFault::kTooLong},
        // A name with no file's form: the save would make a folder in the file's place, or
        // join the half of a character to every name it makes beside the file.
        {"s,Save/save.dat/", DirectoryLineFault::kNoFileForm},
        {"s,Save\\world.txt\\", DirectoryLineFault::kNoFileForm},
        {"s,Save/player.txt/.", DirectoryLineFault::kNoFileForm},
        {"s,Save/x/..", DirectoryLineFault::kNoFileForm},
        {"s,\\\\host\\save.dat", DirectoryLineFault::kNoFileForm},
        // A name the file layer does not give back byte for byte, or one its folder search
        // cuts at a ':': the copies kept of the file would never be found, the next kept
        // copy would take a name that is there, and the save could not be finished.
        {"s,Save/\xC3\xA0.dat", DirectoryLineFault::kNoFileForm},
        {"s,Save/\xFA\x4A.dat", DirectoryLineFault::kNoFileForm},
        {"s,Save/\x85\x40.dat", DirectoryLineFault::kNoFileForm},
        {"s,Save/a:b.dat", DirectoryLineFault::kNoFileForm},
    };
    for (int line : {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine}) {
        for (const auto& [text, why] : unnamed) {
            for (bool pending : {false, true}) {
                SCOPED_TRACE("line " + std::to_string(line) + " \"" + text.substr(0, 20) + "\"" +
                             (pending ? ", a save pending" : ""));
                const SaveResult result = RefusedTouchingNothing(line, text, pending);
                EXPECT_EQ(result.line, line);
                EXPECT_EQ(result.lineFault, why);
            }
        }
    }
}

// A data directory whose lines for the save name a file it may not take is no directory of
// the save either, whatever the case of the letters, the separators, "." and ".." or the
// drive: one file on two of its lines (the files would be written over one another), its
// journal or a name it writes beside a file (the finish removes those), a name it keeps a file
// under (another file would be renamed over the kept one), a file of the game's data, the
// first line's too, or the directory itself (a save would write over them), and a file inside
// a folder in the place of any of these, or a folder holding one (the save would make the
// folder, or write over it). Nothing is read, written, finished or moved aside, the game's
// file stays as it was, and a writer says which line meets which, giving each line's text as
// the directory has it.
TEST_F(PendingSaveTest, ADirectoryWhoseSaveLinesMeetTouchesNothing) {
    char current[MAX_PATH];
    ASSERT_GT(GetCurrentDirectoryA(MAX_PATH, current), 0u);
    using enum DirectoryLineFault;
    const struct {
        int line;
        std::string text;
        DirectoryLineFault why;
        int refused;
        int other;
        // A file of the game's data that the save would take: it must stay as it is.
        std::string kept;
    } cases[] = {
        {kWorldFileLine, "s,Save/save.dat", kSameFile, kWorldFileLine, kProgressFileLine, ""},
        {kPlayerDataFileLine, "s,SAVE\\World.TXT", kSameFile, kPlayerDataFileLine, kWorldFileLine,
         ""},
        {kPlayerDataFileLine, "s,./Save\\\\x/../save.dat", kSameFile, kPlayerDataFileLine,
         kProgressFileLine, ""},
        {kPlayerDataFileLine, "s,c:Save\\world.txt", kSameFile, kPlayerDataFileLine, kWorldFileLine,
         ""},
        {kPlayerDataFileLine, "s," + std::string(current) + "\\Save\\World.txt", kSameFile,
         kPlayerDataFileLine, kWorldFileLine, ""},
        {kProgressFileLine, "s,Save/world.txt.saving", kBeside, kProgressFileLine, kWorldFileLine,
         ""},
        {kProgressFileLine, "s,Save/WORLD.txt.saving.new", kBeside, kProgressFileLine,
         kWorldFileLine, ""},
        {kWorldFileLine, "s,Save/save.dat.next", kBeside, kWorldFileLine, kProgressFileLine, ""},
        {kPlayerDataFileLine, "s,Save/save.dat.copy", kBeside, kPlayerDataFileLine,
         kProgressFileLine, ""},
        {kProgressFileLine, "s,D", kOtherLine, kProgressFileLine, 7, "d"},
        {7, "s,Save/player.txt.new", kBesideOther, kPlayerDataFileLine, 7, "Save/player.txt.new"},
        {kProgressFileLine, "s,data/ADDRESS.txt", kDirectory, kProgressFileLine, -1,
         "Data/address.txt"},
        {kProgressFileLine, "s,Save/world.txt.damaged-1", kKept, kProgressFileLine, kWorldFileLine,
         ""},
        {kPlayerDataFileLine, "s,save/WORLD.TXT.Old-12", kKept, kPlayerDataFileLine, kWorldFileLine,
         ""},
        {kProgressFileLine, "s,Save/player.txt.unreadable-007", kKept, kProgressFileLine,
         kPlayerDataFileLine, ""},
        {kPlayerDataFileLine, "s,Save/world.txt/player.txt", kInside, kPlayerDataFileLine,
         kWorldFileLine, ""},
        {kWorldFileLine, "s,Save", kInside, kProgressFileLine, kWorldFileLine, ""},
        {kProgressFileLine, "s,Save/World.txt.DAMAGED-3\\save.dat", kInside, kProgressFileLine,
         kWorldFileLine, ""},
        {kPlayerDataFileLine, "s,Save/world.txt.saving/player.txt", kInside, kPlayerDataFileLine,
         kWorldFileLine, ""},
        {kWorldFileLine, "s,data\\FONT.png", kOtherLine, kWorldFileLine, 0, "Data/font.png"},
        {7, "s,Save/save.dat.old-2", kKeptOther, kProgressFileLine, 7, "Save/save.dat.old-2"},
        {kPlayerDataFileLine, "s,d/player.txt", kInsideOther, kPlayerDataFileLine, 7, "d"},
        {7, "s,Save/player.txt/d", kHoldsOther, kPlayerDataFileLine, 7, ""},
        {kProgressFileLine, "s,Data/address.txt/save.dat", kInsideDirectory, kProgressFileLine, -1,
         "Data/address.txt"},
        {kWorldFileLine, "s,Data", kHoldsDirectory, kWorldFileLine, -1, "Data/address.txt"},
        // The note beside the journal of the kept files not yet told, what is written beside
        // it, and the copies a note that could not be read is set aside as.
        {kProgressFileLine, "s,Save/world.txt.untold", kBeside, kProgressFileLine, kWorldFileLine,
         ""},
        {kPlayerDataFileLine, "s,save/WORLD.TXT.untold.new", kBeside, kPlayerDataFileLine,
         kWorldFileLine, ""},
        {kProgressFileLine, "s,Save/world.txt.untold.unreadable-3", kBeside, kProgressFileLine,
         kWorldFileLine, ""},
        {kPlayerDataFileLine, "s,Save/world.txt.untold/player.txt", kInside, kPlayerDataFileLine,
         kWorldFileLine, ""},
        {7, "s,Save/World.txt.untold", kBesideOther, kWorldFileLine, 7, "Save/World.txt.untold"},
    };
    for (const auto& c : cases) {
        for (bool pending : {false, true}) {
            SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"" +
                         (pending ? ", a save pending" : ""));
            const SaveResult result = RefusedTouchingNothing(c.line, c.text, pending, c.kept);
            EXPECT_EQ(result.line, c.refused);
            EXPECT_EQ(result.lineFault, c.why);
            EXPECT_EQ(result.otherLine, c.other);
            // A line's text without its "s,", as written above; none for no line.
            const auto text = [&c](int line) {
                if (line < 0) return std::string();
                return (line == c.line ? c.text : DirectoryLines()[static_cast<std::size_t>(line)])
                    .substr(2);
            };
            EXPECT_EQ(result.lineText, text(c.refused));
            EXPECT_EQ(result.otherLineText, text(c.other));
        }
    }
}

// Names the file layer takes for different files stay different: the second byte of a
// double-byte character is neither a letter whose case is dropped nor a separator.
TEST_F(PendingSaveTest, DoubleByteNamesAreComparedWhole) {
    // "\x83\x41" and "\x83\x61" are two katakana; "\x95\x5C" is one character, and the '\'
    // after it a separator.
    const struct {
        const char* world;
        const char* player;
        bool usable;
    } cases[] = {
        {"Save/\x83\x41.txt", "Save/\x83\x61.txt", true},
        {"Save/\x95\x5C.txt", "Save/\x95\x5C\\.txt", true},
        {"Save/\x83\x41.txt", "SAVE/\x83\x41.TXT", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.world) + " and " + c.player);
        PutDirectory({{kWorldFileLine, std::string("s,") + c.world},
                      {kPlayerDataFileLine, std::string("s,") + c.player}});
        const SavePaths paths = ReadSavePaths();
        EXPECT_EQ(paths.Usable(), c.usable);
        if (!c.usable) EXPECT_EQ(paths.lineFault, DirectoryLineFault::kSameFile);
    }
    // A line of the game's data, which the save never writes, is taken as the file layer takes
    // it: NEC's code of a character the save's line holds in its other code is the same file.
    PutDirectory({{kWorldFileLine, "s,Save/\x81\xE0.txt"}, {7, "s,Save/\x87\x90.txt"}});
    const SavePaths paths = ReadSavePaths();
    EXPECT_EQ(paths.lineFault, DirectoryLineFault::kOtherLine);
    EXPECT_EQ(paths.refusedLine, kWorldFileLine);
    EXPECT_EQ(paths.otherLine, 7);
}

// Every name the save makes of a line, searches for or journals comes from the line's one form:
// a file whose name holds a double-byte character whose second byte is 0x5C, or a name from the
// current folder after a drive, finds the copies kept of it before, and the next copy takes the
// next number; the set is finished whole, nothing left beside it. Only its own copies: not those
// of a name that a '?' or '*' of its name matches, nor of one whose character differs in the
// case of its second byte (the folder search finds them too).
TEST_F(PendingSaveTest, TheCopiesKeptOfAnyNameAreFoundThroughItsOneForm) {
    // "\x83\x5C", "\x95\x5C" and "\x94\x5C" are three characters whose second byte is '\\';
    // "\x83\x41" and "\x83\x61" two katakana.
    const struct {
        const char* line;
        const char* other;  // a copy of another file, which the search finds too
    } cases[] = {
        {"Save/\x83\x5C", nullptr},
        {"Save/\x95\x5C", nullptr},
        {"Save\\\x94\x5C.dat", nullptr},
        {"Save/a\x83\x5C.dat", nullptr},
        {"C:save.dat", nullptr},
        {"c:Save\\..\\p.dat", nullptr},
        {"Save/s*.dat", "Save/sX.dat.old-7"},
        {"Save/s?.dat", "Save/sY.dat.old-7"},
        {"Save/\x83\x61.dat", "Save/\x83\x41.dat.old-7"},
    };
    for (const auto& [line, other] : cases) {
        SCOPED_TRACE(line);
        std::filesystem::remove_all(folder_ + "/Save");
        if (other) {
            std::filesystem::create_directory(folder_ + "/Save");
            HANDLE copy = CreateFileA(other, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(copy, INVALID_HANDLE_VALUE);
            CloseHandle(copy);
        }
        PutDirectory(kProgressFileLine, std::string("s,") + line);
        const SavePaths paths = ReadSavePaths();
        ASSERT_TRUE(paths.Usable());
        const auto write = [&paths](const char* label) {
            const ReplacementFile file = {
                paths.progress, [](const FileChunkSink& sink) { return sink("progress"); }, label};
            return ReplaceSaveFiles(paths, {&file, 1});
        };
        ASSERT_FALSE(write(""));
        EXPECT_EQ(KeepFileAside(paths.progress, kLostGameLabel), paths.progress + ".old-1");
        ASSERT_FALSE(write(""));
        const SaveResult kept = write(kLostGameLabel);
        EXPECT_EQ(kept.step, ReplaceStep::kReplaced);
        ASSERT_EQ(kept.kept.size(), 1u);
        EXPECT_EQ(kept.kept[0].keptAs, paths.progress + ".old-2");
        EXPECT_EQ(KeptCopyOfMissingFile(paths.progress), paths.progress + ".old-2");
        EXPECT_TRUE(FinishInterruptedSave(paths).whole);
        EXPECT_FALSE(FileMayBeThere(paths.progress + ".next"));
        EXPECT_FALSE(FileMayBeThere(paths.world + ".saving"));
        std::filesystem::remove(folder_ + "/save.dat");
        std::filesystem::remove(folder_ + "/p.dat");
        for (const char* copy : {"save.dat.old-1", "save.dat.old-2", "p.dat.old-1", "p.dat.old-2"})
            std::filesystem::remove(folder_ + "/" + copy);
    }
}

// A name the save keeps a file under must be one the disk can make: "Save/" and 82 half-width
// katakana and ".dat" is a line of 91 bytes and, in the host's three bytes for each, a name of
// 250, beside which "<file>.next" fits the host's 255 bytes and the kept names do not. A set
// that would keep the file is refused before anything moves, naming the file and the cause, with
// the files as they were and nothing left beside them; the same set without a copy to keep, and
// the finish, go through.
TEST_F(PendingSaveTest, AKeptNameTooLongForTheDiskRefusesTheSetBeforeAnythingMoves) {
    const std::string name = "Save/" + std::string(82, '\xB1') + ".dat";
    PutDirectory(kProgressFileLine, "s," + name);
    const SavePaths paths = ReadSavePaths();
    ASSERT_TRUE(paths.Usable());
    ASSERT_EQ(paths.progress, name);
    const auto write = [&paths](const char* label) {
        const ReplacementFile file = {paths.progress,
                                      [](const FileChunkSink& sink) { return sink("new"); }, label};
        return ReplaceSaveFiles(paths, {&file, 1});
    };
    for (const char* label : kKeepAsideLabels) {
        SCOPED_TRACE(label);
        std::filesystem::remove_all(folder_ + "/Save");
        ASSERT_FALSE(write(""));
        ASSERT_FALSE(write("")) << "its own name and the name written beside it fit";
        const std::string old = SaveFolderListing();
        const SaveResult result = write(label);
        EXPECT_EQ(result.step, ReplaceStep::kNotKeptAside);
        EXPECT_EQ(result.file, name);
        EXPECT_EQ(result.error, DWORD{ERROR_FILENAME_EXCED_RANGE});
        EXPECT_TRUE(result.kept.empty());
        EXPECT_EQ(SaveFolderListing(), old);
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBack);
        ASSERT_GE(notice.lines.size(), 3u);
        EXPECT_EQ(notice.lines[1], name + " could not be set aside: the name is too long.");
        EXPECT_EQ(notice.lines[2], "It is not replaced: the last good save is kept as it was.");
        EXPECT_TRUE(FinishInterruptedSave(paths).whole);
        EXPECT_EQ(SaveFolderListing(), old);
        EXPECT_EQ(KeepFileAside(name, label), "");
        EXPECT_EQ(SaveFolderListing(), old);
    }
}

// A line whose name fits the disk but whose kept names may not ("Save/", 80 half-width katakana
// and ".dat": 244 bytes on the host, where ".damaged-1" fits and ".unreadable-1" does not) is
// taken; a save that would keep the file under a name too long refuses, and its message says
// which line of the data directory to shorten, counted as an editor counts them, and what for.
// So does one whose journal the world line leaves no room for.
TEST_F(PendingSaveTest, ANameTooLongToKeepOrWriteBesideSaysWhichLineToShorten) {
    const std::string name = "Save/" + std::string(80, '\xB1') + ".dat";
    const std::string longer = "Save/" + std::string(82, '\xB1') + ".dat";
    const struct {
        int line;
        std::string name;
        const char* label;
        ReplaceStep step;
        const char* told;
    } cases[] = {
        {kProgressFileLine, name, kUnreadableLabel, ReplaceStep::kNotKeptAside,
         "Data/address.txt names the progress file on its line 6: a shorter name there leaves "
         "room for the name it is kept under."},
        {kPlayerDataFileLine, name, kUnreadableLabel, ReplaceStep::kNotKeptAside,
         "Data/address.txt names the player data file on its line 9: a shorter name there "
         "leaves room for the name it is kept under."},
        {kPlayerDataFileLine, name, kDamagedLabel, ReplaceStep::kReplaced, nullptr},
        {kWorldFileLine, longer, "", ReplaceStep::kJournalNotWritten,
         "Data/address.txt names the world file on its line 7: a shorter name there leaves "
         "room for the names the save writes beside it."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + " " + c.label);
        std::filesystem::remove_all(folder_ + "/Save");
        PutDirectory(c.line, "s," + c.name);
        const SavePaths paths = ReadSavePaths();
        ASSERT_TRUE(paths.Usable());
        const auto write = [&c, &paths](const char* label) {
            const ReplacementFile file = {
                c.name, [](const FileChunkSink& sink) { return sink("new"); }, label};
            return ReplaceSaveFiles(paths, {&file, 1});
        };
        // The file to keep, written as the save writes it.
        if (*c.label) ASSERT_FALSE(write(""));
        const SaveResult result = write(c.label);
        EXPECT_EQ(result.step, c.step);
        if (!c.told) continue;
        EXPECT_EQ(result.error, DWORD{ERROR_FILENAME_EXCED_RANGE});
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kBackOrQuit);
        ASSERT_EQ(notice.lines.size(), 5u);
        EXPECT_EQ(notice.lines[3], c.told);
    }
}

// A journal the disk cannot name commits nothing: beside a world file of 250 bytes on the host,
// "<world>.saving" is too long. The set is refused as one whose journal could not be written,
// with every file as it was and nothing left beside them, and the finish after it is whole; so
// it is when the look-up of the journal after its write fails (then it may be there, until its
// removal says that no file has such a name).
TEST_F(PendingSaveTest, AJournalTooLongForTheDiskCommitsNothing) {
    const std::string name = "Save/" + std::string(82, '\xB1') + ".dat";
    PutDirectory(kWorldFileLine, "s," + name);
    const SavePaths paths = ReadSavePaths();
    ASSERT_TRUE(paths.Usable());
    std::filesystem::create_directories(folder_ + "/Save");
    const std::string old = SaveFolderListing();
    const ReplacementFile file = {paths.world,
                                  [](const FileChunkSink& sink) { return sink("new"); }, ""};
    // The journal's last look-up, as a plan counting the look-ups of its kind finds it.
    host_->PlanFileFaults({.lookUps = {"stat"}, .onlyLookUps = true});
    ReplaceSaveFiles(paths, {&file, 1});
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto journalLook = std::find_if(seen.rbegin(), seen.rend(), [](const std::string& call) {
        return call.ends_with(".saving");
    });
    ASSERT_NE(journalLook, seen.rend());
    const int lastLook = static_cast<int>(seen.rend() - journalLook);
    for (const int failing : {0, lastLook}) {
        SCOPED_TRACE(failing);
        host_->PlanFileFaults({.at = failing, .lookUps = {"stat"}, .onlyLookUps = true});
        const SaveResult result = ReplaceSaveFiles(paths, {&file, 1});
        host_->ClearFileFaults();
        EXPECT_EQ(result.step, ReplaceStep::kJournalNotWritten);
        EXPECT_EQ(result.file, paths.Journal());
        EXPECT_EQ(result.error, DWORD{ERROR_FILENAME_EXCED_RANGE});
        EXPECT_FALSE(result.KeptAside());
        EXPECT_EQ(SaveFolderListing(), old);
        EXPECT_TRUE(FinishInterruptedSave(paths).whole);
        EXPECT_EQ(SaveFolderListing(), old);
    }
}

// A save cut short is finished whichever way the data directory spells its files then: the
// journal's lines are compared in the form the file layer resolves, '\\' or '/', letter case,
// "." and "..", a drive, and the moves are made under the directory's names.
TEST_F(PendingSaveTest, ASaveCutShortIsFinishedUnderAnySpellingOfItsFiles) {
    const std::map<int, std::string> spellings[] = {
        {},
        {{kProgressFileLine, "s,SAVE\\SAVE.DAT"},
         {kWorldFileLine, "s,save\\World.txt"},
         {kPlayerDataFileLine, "s,./Save/x/../PLAYER.TXT"}},
        {{kProgressFileLine, "s,c:Save/save.dat"},
         {kWorldFileLine,
          "s,C:..\\" + folder_.substr(folder_.rfind('/') + 1) + "\\Save\\world.txt"}},
    };
    const char* journals[] = {
        "Save/player.txt.next\nSave/world.txt.next\nSave/save.dat.next\n",
        "SAVE\\PLAYER.TXT.NEXT\nSave\\.\\world.txt.next\nsave/save.dat.damaged-3\n"
        "Save/SAVE.DAT.next\n",
    };
    for (const auto& spelling : spellings) {
        for (const char* journal : journals) {
            SCOPED_TRACE(std::string(journal) + " under " +
                         (spelling.empty() ? "" : spelling.begin()->second));
            PutPending();
            Put("Save/world.txt.saving", journal);
            PutDirectory(spelling);
            EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
            PutDirectory();
            ExpectWholeSetOnceFinished();
            // Kept under the directory's spelling of the file.
            std::string listing = SaveFolderListing();
            std::transform(listing.begin(), listing.end(), listing.begin(),
                           [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
            EXPECT_EQ(listing.find("save.dat.damaged-3=") != std::string::npos,
                      std::string(journal).find("damaged") != std::string::npos);
            EXPECT_EQ(SaveFolderListing().find(".next"), std::string::npos);
        }
    }
}

// A line that climbs above the current folder is resolved from the whole of it, however long:
// two lines that name one file that way are refused.
TEST_F(PendingSaveTest, ALineAboveALongCurrentFolderIsResolvedFromAllOfIt) {
    std::string deep = folder_;
    for (int k = 0; k < 6; ++k)
        deep += "/" + std::string(60, static_cast<char>('a' + k));
    ASSERT_GT(deep.size(), static_cast<std::size_t>(MAX_PATH));
    std::filesystem::create_directories(deep + "/Data");
    std::filesystem::copy_file(folder_ + "/Data/address.txt", deep + "/Data/address.txt");
    ASSERT_EQ(chdir(deep.c_str()), 0);
    const std::string last = deep.substr(deep.rfind('/') + 1);
    std::ofstream(deep + "/Data/address.txt", std::ios::binary)
        << "s,Data/font.png\r\ns,Data/input.txt\r\ns,a\r\ns,b\r\ns,c\r\n"
        << "s,Save/save.dat\r\ns,../" << last << "/Save/world.txt\r\ns,d\r\n"
        << "s,Save/world.txt\r\n";
    const SavePaths paths = ReadSavePaths();
    EXPECT_EQ(chdir(folder_.c_str()), 0);
    EXPECT_FALSE(paths.Usable());
    EXPECT_EQ(paths.lineFault, DirectoryLineFault::kSameFile);
    EXPECT_EQ(paths.refusedLine, kPlayerDataFileLine);
}

// A save folder beside the game's folder, named by lines that climb above the current folder,
// is named from the current folder: a save cut short after its journal, and then the folder
// that holds both moved, is finished whole from the game folder's new place. A journal that
// names the files from the root, as one written before did, is finished while nothing moved.
TEST_F(PendingSaveTest, ASaveBesideTheGameFolderIsFinishedWhenBothAreMovedTogether) {
    std::map<int, std::string> beside;
    for (int line : {kProgressFileLine, kWorldFileLine, kPlayerDataFileLine})
        beside[line] = "s,../Saves/" + DirectoryLines()[static_cast<std::size_t>(line)].substr(7);
    PutDirectory(beside);
    const std::string game = folder_ + "/a/game";
    std::filesystem::create_directories(game + "/Data");
    std::filesystem::copy_file(folder_ + "/Data/address.txt", game + "/Data/address.txt");
    ASSERT_EQ(chdir(game.c_str()), 0);
    const auto write = [](const std::string& version) {
        const SavePaths paths = ReadSavePaths();
        const std::string player = "player " + version;
        const std::string world = "world " + version;
        const ReplacementFile set[] = {
            {paths.playerData, [player](const FileChunkSink& sink) { return sink(player); }},
            {paths.world, [world](const FileChunkSink& sink) { return sink(world); }},
        };
        return ReplaceSaveFiles(paths, set);
    };
    ASSERT_FALSE(write("0"));
    const std::string saves = folder_ + "/a/Saves";
    const int rename = FileCallNumber(
        *host_, saves, [&write] { write("1"); },
        "rename " + saves + "/world.txt.next -> " + saves + "/world.txt");
    ASSERT_GT(rename, 0);
    host_->PlanFileFaults(FaultWithin(saves, rename));
    EXPECT_TRUE(write("2").Failed());
    host_->ClearFileFaults();
    EXPECT_EQ(ReadFile("a/Saves/world.txt.saving"),
              "../Saves/player.txt.next\n../Saves/world.txt.next\n");

    ASSERT_EQ(chdir(folder_.c_str()), 0);
    std::filesystem::rename(folder_ + "/a", folder_ + "/b");
    ASSERT_EQ(chdir((folder_ + "/b/game").c_str()), 0);
    EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
    EXPECT_EQ(ReadFile("b/Saves/player.txt"), "player 2");
    EXPECT_EQ(ReadFile("b/Saves/world.txt"), "world 2");
    EXPECT_FALSE(FileExists("b/Saves/world.txt.saving"));

    Put("b/Saves/world.txt.next", "world 3");
    Put("b/Saves/world.txt.saving", folder_ + "/b/Saves/world.txt.next\n");
    EXPECT_TRUE(FinishInterruptedSave(ReadSavePaths()).whole);
    EXPECT_EQ(ReadFile("b/Saves/world.txt"), "world 3");
    EXPECT_FALSE(FileExists("b/Saves/world.txt.saving"));
}

// A journal that is there but cannot be read says that whether a save was cut short is not
// known, to the options and to a save alike, and nothing is written.
TEST_F(PendingSaveTest, AJournalThatCannotBeReadIsToldAsOne) {
    const std::function<SaveResult(SaveData&)> writers[] = {
        [](SaveData& save) { return save.WriteSaveData(); },
        [](SaveData& options) {
            const SaveSettings entered = options.Settings();
            SaveSettings chosen = entered;
            chosen.volumes[0] = 5;
            return options.WriteSettings(entered, chosen);
        },
    };
    for (const auto& writer : writers) {
        SaveData save;
        PutPending();
        const int open = CallNumber([&] { writer(save); }, "open Save/world.txt.saving");
        PutPending();
        const std::string before = SaveFolderListing();
        SaveResult result;
        Failing(open, EIO, [&] { result = writer(save); });
        EXPECT_EQ(result.step, ReplaceStep::kJournalUnread);
        EXPECT_EQ(result.file, "Save/world.txt.saving");
        SaveNotice notice;
        OpenSaveFailedNotice(notice, result, NoticeChoice::kOptionsOrTitle);
        EXPECT_EQ(notice.lines[1],
                  "Save/world.txt.saving, which tells whether a save was cut short, could not be "
                  "read: the disk reported an error.");
        EXPECT_EQ(SaveFolderListing(), before);
        ExpectWholeSetOnceFinished();
    }
}

// A finished save whose journal removal's folder sync failed, and fails again at the next
// read, is whole: the read takes the progress it put in place (reading changes nothing), a save
// whose sync fails too refuses with nothing moved, saying that the save is whole but its end
// not kept, and the next save, whose sync works, goes through.
TEST_F(PendingSaveTest, AWholeSaveWhoseEndMayNotLastIsReadWhileItsWritesWait) {
    SaveData save;
    PutPending();
    host_->PlanFileFaults(FaultWithin(folder_ + "/Save", 0));
    save.LoadSaveData();
    const std::vector<std::string> seen = host_->FileCallsSeen();
    host_->ClearFileFaults();
    const auto sync = std::find(seen.rbegin(), seen.rend(), "fsync folder " + folder_ + "/Save");
    ASSERT_NE(sync, seen.rend());
    PutPending();
    Failing(static_cast<int>(seen.rend() - sync), EIO, [&save] { save.LoadSaveData(); });
    const std::string finished = SaveFolderListing();
    // The next finish syncs the folder first (its open, then its sync), which fails again.
    constexpr int kSyncFirst = 2;
    save.progress.money = 0;
    Failing(kSyncFirst, EIO, [&save] { EXPECT_EQ(save.LoadSaveData(), SaveFileRead::kRead); });
    EXPECT_EQ(save.progress.money, 1);
    save.bgmVolume.SetBoundedValue(5);
    SaveResult refused;
    Failing(kSyncFirst, EIO, [&] { refused = save.WriteSaveData(); });
    SaveNotice notice;
    OpenSaveFailedNotice(notice, refused, NoticeChoice::kBackOrQuit);
    ASSERT_GE(notice.lines.size(), 3u);
    EXPECT_EQ(notice.lines[1],
              "The last save is whole, but the disk could not be made to keep its end: the disk "
              "reported an error.");
    EXPECT_EQ(notice.lines[2], "Nothing is saved until it can be; the saved game loads as it is.");
    EXPECT_EQ(SaveFolderListing(), finished);
    EXPECT_FALSE(save.WriteSaveData().Failed());
    EXPECT_EQ(SaveData().bgmVolume.value, 5);
    ExpectWholeSetOnceFinished();
}

// Progress read while a pending save could not be finished is not what the file holds once
// it is: no write puts it over the finished save's. Neither the options' write of the
// progress alone nor the defaults of a start do (the pending save having kept a damaged
// progress file aside).
TEST_F(PendingSaveTest, ProgressReadBeforeAPendingSaveIsFinishedIsNeverWritten) {
    // The journal that cannot be read the first time keeps the whole save pending.
    const auto failingTheJournal = [this](const std::function<void()>& put,
                                          const std::function<void()>& action) {
        put();
        const int open = CallNumber(action, "open Save/world.txt.saving");
        put();
        Failing(open, EIO, action);
    };
    PutPending();
    SaveData options;
    failingTheJournal([this] { PutPending(); }, [&options] { options.LoadSaveData(); });
    options.bgmVolume.SetBoundedValue(5);
    options.WriteSaveData();
    ExpectWholeSetOnceFinished();

    const auto pendingOverAKeptFile = [this] {
        PutPending();
        std::filesystem::rename(folder_ + "/Save/save.dat", folder_ + "/Save/save.dat.damaged-1");
    };
    failingTheJournal(pendingOverAKeptFile, [] { SaveData starting; });
    ExpectWholeSetOnceFinished();
    EXPECT_EQ(ReadFile("Save/save.dat.damaged-1"), ProgressWithMoney(0));
}
