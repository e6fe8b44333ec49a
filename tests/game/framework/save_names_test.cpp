#include "game/framework/save_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/win32/files.h"
#include "tests/support/engine_fixture.h"

namespace {

constexpr const char* kCurrent = "C:\\run\\game";

// Each spelling of a name and the one form the save takes it into: '/' between the components,
// "." and ".." resolved, the letters as written, from the current folder unless the name starts
// at the root or climbs past it; a name above the current folder by as few ".." as name it, a
// ".." and the name of the folder it climbed out of cancelling as the file layer compares names.
// "\x83\x5C", "\x95\x5C" are characters whose second byte is '\'; a name that ends in a
// separator, "." or "..", holds the first byte of a character with no second byte after it, a
// ':' past its drive or a component the file layer does not give back byte for byte, has no form.
TEST(SaveNames, EachSpellingHasOneFormOrNone) {
    const struct {
        const char* line;
        const char* form;
    } cases[] = {
        {"Save/world.txt", "Save/world.txt"},
        {"Save\\World.TXT", "Save/World.TXT"},
        {"./Save//x/../world.txt", "Save/world.txt"},
        {"C:Save\\world.txt", "Save/world.txt"},
        {"c:\\tmp\\Save\\w.txt", "/tmp/Save/w.txt"},
        {"/tmp/./a/../w.txt", "/tmp/w.txt"},
        {"../game/Save/w.txt", "Save/w.txt"},
        {"..\\..\\RUN\\Game\\x\\..\\w.txt", "w.txt"},
        {"../game/../game/Save/w.txt", "Save/w.txt"},
        {"../Saves/w.txt", "../Saves/w.txt"},
        {"C:..\\Saves\\w.txt", "../Saves/w.txt"},
        {"../../run/Saves/w.txt", "../Saves/w.txt"},
        {"../../other/game/w.txt", "../../other/game/w.txt"},
        {"../../w.txt", "../../w.txt"},
        {"../game", "../game"},
        {"..\\..\\..\\w.txt", "/w.txt"},
        {"../../../run/game/w.txt", "/run/game/w.txt"},
        {"Save/\x83\x5C", "Save/\x83\x5C"},
        {"Save\\\x95\x5C\\w.txt", "Save/\x95\x5C/w.txt"},
        {"Save/", ""},
        {"Save\\w.txt\\", ""},
        {"Save/w.txt/.", ""},
        {"Save/..", ""},
        {".", ""},
        {"", ""},
        {"C:", ""},
        {"Save/a\x83", ""},
        {"x\x83/y", ""},
        {"Save/\x83\x20.txt", ""},
        {"\\\\host\\w.txt", ""},
        {"//host/w.txt", ""},
        {"Save/\x81\xE0.txt", "Save/\x81\xE0.txt"},
        {"Save/\x87\x54.txt", "Save/\x87\x54.txt"},
        {"Save/\xF0\x80\xF1\x83.txt", "Save/\xF0\x80\xF1\x83.txt"},
        {"Save/s*?.dat", "Save/s*?.dat"},
        {"Save/\x87\x90.txt", ""},
        {"Save/a:b.txt", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SaveFileForm(c.line, kCurrent), c.form);
        // A form is its own form, and the file it names is the line's.
        if (*c.form) {
            EXPECT_EQ(SaveFileForm(c.form, kCurrent), c.form);
            EXPECT_EQ(FileKey(c.form, kCurrent), FileKey(c.line, kCurrent));
        }
    }
}

// Why a name has no form, so that the player is told what to mend: among the names the file
// layer does not give back byte for byte, UTF-8 text, the codes of a character that the layer
// gives back as its other code (NEC's "\x87\x90" for "\x81\xE0", IBM's "\xFA\x4A" for
// "\x87\x54"), a pair that is no character and a byte that is none.
TEST(SaveNames, ANameWithoutAFormSaysWhy) {
    const struct {
        const char* line;
        NoFileForm why;
    } cases[] = {
        {"Save/world.txt", NoFileForm::kNone},
        {"C:\\Save\\world.txt", NoFileForm::kNone},
        {"Save/\x83\x41.txt", NoFileForm::kNone},
        {"\\\\host\\w.txt", NoFileForm::kNetworkPath},
        {"Save/w.txt/..", NoFileForm::kFolder},
        {"Save/a\x83", NoFileForm::kHalfCharacter},
        {"Save/\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF.dat", NoFileForm::kNotKeptAsWritten},
        {"Save/\xC3\xA0.dat", NoFileForm::kNotKeptAsWritten},
        {"Save/\x87\x90.txt", NoFileForm::kNotKeptAsWritten},
        {"Save/\xFA\x4A.txt", NoFileForm::kNotKeptAsWritten},
        {"\xFA\x4A/w.txt", NoFileForm::kNotKeptAsWritten},
        {"Save/\x85\x40.txt", NoFileForm::kNotKeptAsWritten},
        {"Save/\x80.txt", NoFileForm::kNotKeptAsWritten},
        {"Save/a:b.txt", NoFileForm::kForbiddenCharacter},
        {"C:Save:x\\w.txt", NoFileForm::kForbiddenCharacter},
        {"1:w.txt", NoFileForm::kForbiddenCharacter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(WhyNoFileForm(c.line), c.why);
        EXPECT_EQ(SaveFileForm(c.line, kCurrent).empty(), c.why != NoFileForm::kNone);
    }
}

// The key of a name is the file the layer takes it for: from the root, letters in upper case,
// the second byte of a double-byte character left as it is.
TEST(SaveNames, KeysTellOneFileFromAnother) {
    EXPECT_EQ(FileKey("Save/world.txt", kCurrent), "/RUN/GAME/SAVE/WORLD.TXT");
    EXPECT_EQ(FileKey("c:\\RUN\\Game\\save\\WORLD.txt", kCurrent), "/RUN/GAME/SAVE/WORLD.TXT");
    EXPECT_EQ(FileKey("save\\\x83\x61", kCurrent), "/RUN/GAME/SAVE/\x83\x61");
    EXPECT_NE(FileKey("Save/\x83\x41", kCurrent), FileKey("Save/\x83\x61", kCurrent));
}

class SaveNameFileTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        EnterFolder();
    }
};

// Two names are of one key exactly when the file layer finds the file made under one of them
// under the other: the layer takes ASCII letters without their case, and nothing else (not the
// second byte of a double-byte character, nor a full-width letter), but looks names up as host
// names, where the two codes of one character are one name, and so are a pair that is no
// character, or a byte that is none, and its carried form. The names the save takes are marked.
TEST_F(SaveNameFileTest, NamesOfOneKeyAreOneFile) {
    const struct {
        std::string name;
        bool saveTakes;
    } names[] = {
        {"k.txt", true},         {"K.TXT", true},
        {"x/../k.Txt", true},    {folder_ + "\\K.txt", true},
        {"\x83\x41.txt", true},  {"\x83\x61.txt", true},
        {"\x82\x60.txt", true},  {"\x82\x81.txt", true},
        {"\x81\xE0.txt", true},  {"\x87\x90.txt", false},
        {"\x87\x54.txt", true},  {"\xFA\x4A.txt", false},
        {"\x85\x61.txt", false}, {"\x85\x41.txt", false},
        {"\xF0\x80.txt", true},  {"\x80.txt", false},
        {"s*.txt", true},        {"s?.txt", true},
    };
    const std::string current = CurrentFolder();
    for (const auto& made : names) {
        EXPECT_EQ(SaveFileForm(made.name, current).empty(), !made.saveTakes) << made.name;
        for (const auto& other : names) {
            SCOPED_TRACE(made.name + " and " + other.name);
            std::filesystem::create_directory(folder_ + "/x");
            HANDLE file = CreateFileA(made.name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            ASSERT_NE(file, INVALID_HANDLE_VALUE);
            CloseHandle(file);
            std::string madeHost, otherHost;
            ASSERT_TRUE(WindowsPathToHost(made.name.c_str(), &madeHost));
            ASSERT_TRUE(WindowsPathToHost(other.name.c_str(), &otherHost));
            EXPECT_EQ(FileKey(made.name, current) == FileKey(other.name, current),
                      madeHost == otherHost);
            std::filesystem::remove(madeHost);
        }
    }
}

// A ".." cancels against the name after it only where the file layer finds the folder it climbed
// out of under that name: on a disk that tells letter cases apart, with the game in "case/Game"
// and a folder "case/game" beside it, "../game" is the other folder, and "../GAME" the game's
// (the layer takes the first in byte order of the names it could mean). Each form names the
// host file the line names.
TEST_F(SaveNameFileTest, AClimbCancelsOnlyIntoTheFolderItLeft) {
    for (const char* folder : {"case/Game/Save", "case/game/Save"})
        std::filesystem::create_directories(folder_ + "/" + folder);
    ASSERT_TRUE(SetCurrentDirectoryA((folder_ + "/case/Game").c_str()));
    const std::string current = CurrentFolder();
    const struct {
        const char* line;
        const char* form;
    } cases[] = {
        {"../game/Save/world.txt", "../game/Save/world.txt"},
        {"../Game/Save/world.txt", "Save/world.txt"},
        {"../GAME/Save/world.txt", "Save/world.txt"},
        {"../../case/game/w.txt", "../game/w.txt"},
        {"../../CASE/Game/w.txt", "w.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const std::string form = SaveFileForm(c.line, current);
        EXPECT_EQ(form, c.form);
        std::string lineHost;
        std::string formHost;
        ASSERT_TRUE(WindowsPathToHost(c.line, &lineHost));
        ASSERT_TRUE(WindowsPathToHost(form.c_str(), &formHost));
        EXPECT_EQ(formHost, lineHost);
    }
}

// The folders of a name, split as the file layer splits it.
TEST(SaveNames, FoldersAreSplitAsTheFileLayerSplitsThem) {
    const struct {
        const char* path;
        const char* folder;
        std::vector<std::string> onTheWay;
    } cases[] = {
        {"Save/a/x.txt", "Save/a", {"Save", "Save/a"}},
        {"x.txt", ".", {}},
        {"/x.txt", "/", {}},
        {"C:\\x.txt", "C:\\", {}},
        {"/tmp/x", "/tmp", {"/tmp"}},
        {"C:\\tmp\\x", "C:\\tmp", {"C:\\tmp"}},
        {"Save/\x83\x5C", "Save", {"Save"}},
        {"Save\\\x95\x5C\\x", "Save\\\x95\x5C", {"Save", "Save\\\x95\x5C"}},
        {"Save//x", "Save/", {"Save"}},
        {"../../Saves/a/x", "../../Saves/a", {"../../Saves", "../../Saves/a"}},
        {"C:..\\x", "C:..", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderOf(c.path), c.folder);
        EXPECT_EQ(FoldersOnTheWay(c.path), c.onTheWay);
    }
    EXPECT_EQ(NameStart("Save/\x83\x5C.old-"), 5u);
    EXPECT_EQ(NameStart("C:save.dat"), 0u);
}

}  // namespace
