#include "game/framework/save_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kCurrent = "C:\\run\\game";

// Each spelling of a name and the one form the save takes it into: '/' between the components,
// "." and ".." resolved, the letters as written, from the current folder unless the name starts
// at the root or climbs above the current folder. "\x83\x5C", "\x95\x5C" are characters whose
// second byte is '\'; a name that ends in a separator, "." or "..", or holds the first byte of a
// character with no second byte after it, has no form.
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
        {"../game/Save/w.txt", "/run/game/Save/w.txt"},
        {"..\\..\\..\\w.txt", "/w.txt"},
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

// The key of a name is the file the layer takes it for: from the root, letters in upper case,
// the second byte of a double-byte character left as it is.
TEST(SaveNames, KeysTellOneFileFromAnother) {
    EXPECT_EQ(FileKey("Save/world.txt", kCurrent), "/RUN/GAME/SAVE/WORLD.TXT");
    EXPECT_EQ(FileKey("c:\\RUN\\Game\\save\\WORLD.txt", kCurrent), "/RUN/GAME/SAVE/WORLD.TXT");
    EXPECT_EQ(FileKey("save\\\x83\x61", kCurrent), "/RUN/GAME/SAVE/\x83\x61");
    EXPECT_NE(FileKey("Save/\x83\x41", kCurrent), FileKey("Save/\x83\x61", kCurrent));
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
