// The save's promise checked over cases picked from bytes (see tests/support/save_case.h): a few
// thousand from a fixed seed, in slices run side by side, and each case the fuzz target found,
// kept here as it was found.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/engine_fixture.h"
#include "tests/support/save_case.h"

namespace {

// A case's bytes and what it picks, as the checker traces it.
struct FoundCase {
    const char* picks;
    std::string_view bytes;
};

class SaveCaseTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        gSystemState.settings.logOff = 1;
        // The cases run in a scratch folder of their own, in memory where there is one: every
        // save syncs its files and folders.
        std::string pattern = save_case::ScratchBase() + "/brask_save_case_XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        scratch_ = pattern;
        char current[4096];
        ASSERT_EQ(getcwd(current, sizeof current), current);
        previousDirectory_ = current;
        ASSERT_EQ(chdir(scratch_.c_str()), 0);
    }
    void TearDown() override {
        host_->ClearFileFaults();
        EngineFixture::TearDown();
        std::error_code ignored;
        std::filesystem::remove_all(scratch_, ignored);
    }
    // Each case in turn; the first few broken promises are told with their cases, and how many
    // broke.
    void ExpectKept(std::span<const FoundCase> cases,
                    save_case::Picker picker = save_case::Picker::kStepsFirst,
                    save_case::Reach* reach = nullptr,
                    save_case::Focus focus = save_case::Focus::kNone) {
        int broken = 0;
        for (const FoundCase& c : cases) {
            const std::string trace =
                save_case::CheckSaveCase(c.bytes, *host_, scratch_, picker, reach, focus);
            // Every case runs, so that the reach counts them all; the first few broken ones
            // are told.
            if (!trace.empty() && ++broken <= 3) ADD_FAILURE() << c.picks << "\n" << trace;
        }
        EXPECT_EQ(broken, 0) << "cases that broke a promise, of " << cases.size();
    }

    std::string scratch_;
};

// The reach of a run as a table: steps by kind and fault, then the further kinds.
std::string ShownReach(const save_case::Reach& reach) {
    std::string shown = "step \\ fault:";
    for (const char* fault : save_case::kFaultNames)
        shown += std::string(" | ") + fault;
    for (int k = 0; k < save_case::kStepKinds; ++k) {
        shown += std::string("\n") + save_case::kStepNames[k] + ":";
        for (int count : reach.steps[static_cast<std::size_t>(k)])
            shown += " | " + std::to_string(count);
    }
    shown += "\nclean-up fails too " + std::to_string(reach.cleanUpFails) + ", two more " +
             std::to_string(reach.twoMore) + ", part way " + std::to_string(reach.partWay) +
             ", listing cut after an entry " + std::to_string(reach.listingCut) +
             ", power cut over earlier steps' record " + std::to_string(reach.powerKept) +
             ", after a move " + std::to_string(reach.moved) + ", deep folder " +
             std::to_string(reach.deep) + ", refused " + std::to_string(reach.refused) +
             ", new games kept " + std::to_string(reach.newGameKept) + " and replaced " +
             std::to_string(reach.newGameReplaced) + ", finishes that told a kept file " +
             std::to_string(reach.finishTold);
    return shown;
}

// A slice of the seeded run: `count` cases from case `first` of its focus's sequence.
struct SeededSlice {
    save_case::Focus focus = save_case::Focus::kNone;
    int index = 0;  // the slice's number among those of its focus
    int first = 0;
    int count = 0;
};

// The general slices run the fixed seed's cases in order, so that a case keeps its number however
// the run is sliced; each focus has a sequence of its own.
constexpr int kGeneralSlices = 16;
constexpr int kGeneralCases = 250;
constexpr int kFocusCases = 200;
constexpr std::size_t kSeededBytes = 128;
constexpr std::uint32_t kSeed = 20240611u;

// How many times the listed cases a slice runs: 1, or more where BRASK_SAVE_CASES raises the
// general cases (in all) by hand for a longer run.
int SeededScale() {
    const char* raised = std::getenv("BRASK_SAVE_CASES");
    const int cases = raised ? std::atoi(raised) : 0;
    return std::max(1, cases / (kGeneralSlices * kGeneralCases));
}

std::vector<SeededSlice> SeededSlices() {
    std::vector<SeededSlice> slices;
    const int scale = SeededScale();
    for (int k = 0; k < kGeneralSlices; ++k)
        slices.push_back(
            {save_case::Focus::kNone, k, k * kGeneralCases * scale, kGeneralCases * scale});
    for (const save_case::Focus focus :
         {save_case::Focus::kFreshSequence, save_case::Focus::kAlone,
          save_case::Focus::kFolderNotGivenBack, save_case::Focus::kFreshSyncsFail,
          save_case::Focus::kListingCut, save_case::Focus::kKeptSearchCut})
        slices.push_back({focus, 0, 0, kFocusCases * scale});
    return slices;
}

// The slice's cases: each 128 bytes of its focus's generator, from its first case on.
std::vector<std::string> SeededCases(const SeededSlice& slice) {
    std::mt19937 random(kSeed + static_cast<std::uint32_t>(slice.focus));
    random.discard(static_cast<unsigned long long>(slice.first) * kSeededBytes);
    std::vector<std::string> cases(static_cast<std::size_t>(slice.count));
    for (std::string& each : cases)
        for (std::size_t k = 0; k < kSeededBytes; ++k)
            each.push_back(static_cast<char>(random() & 0xFF));
    return cases;
}

// How often a focused slice reached its sequence: a loss of the power over the record of the steps
// before, a new game that kept a saved game's files, a step on a directory the save refused, or a
// listing cut after an entry.
int FocusReached(save_case::Focus focus, const save_case::Reach& reach) {
    switch (focus) {
        case save_case::Focus::kFreshSequence:
        case save_case::Focus::kFreshSyncsFail:
            return reach.powerKept;
        case save_case::Focus::kListingCut:
        case save_case::Focus::kKeptSearchCut:
            return reach.listingCut;
        case save_case::Focus::kAlone:
            return reach.newGameKept;
        case save_case::Focus::kFolderNotGivenBack:
            return reach.refused;
        case save_case::Focus::kNone:
            break;
    }
    return 0;
}

class SeededSaveCaseTest : public SaveCaseTest,
                           public ::testing::WithParamInterface<SeededSlice> {};

// Cases from a fixed seed, a slice at a time: each keeps every promise, and together a slice's
// faults reach every kind of step on directories the save accepts, each kind of fault with its
// call really reached: a picker or a checker whose faults stop landing fails here. A focused
// slice reaches its sequence.
TEST_P(SeededSaveCaseTest, KeepTheSavesPromiseAndReachEveryFault) {
    const SeededSlice& slice = GetParam();
    const std::vector<std::string> bytes = SeededCases(slice);
    const std::string focus = save_case::kFocusNames[static_cast<int>(slice.focus)];
    std::vector<std::string> names;
    std::vector<FoundCase> cases;
    for (std::size_t k = 0; k < bytes.size(); ++k)
        names.push_back("seeded case " + std::to_string(slice.first + static_cast<int>(k)) +
                        (slice.focus == save_case::Focus::kNone ? "" : " of focus " + focus));
    for (std::size_t k = 0; k < bytes.size(); ++k)
        cases.push_back({names[k].c_str(), bytes[k]});
    save_case::Reach reach;
    ExpectKept(cases, save_case::Picker::kStepsFirst, &reach, slice.focus);
    const std::string table = ShownReach(reach);
    std::printf("%s\n", table.c_str());
    if (slice.focus == save_case::Focus::kNone) {
        // A slice's fewest, a failed look-up in a load, come a few times in 250 cases.
        constexpr int kLeast = 1;
        for (int k = 0; k < save_case::kStepKinds; ++k)
            for (int f = 0; f < save_case::kFaultKinds; ++f)
                EXPECT_GE(reach.steps[static_cast<std::size_t>(k)][static_cast<std::size_t>(f)],
                          kLeast)
                    << save_case::kStepNames[k] << " with " << save_case::kFaultNames[f] << "\n"
                    << table;
        for (int further : {reach.cleanUpFails, reach.twoMore, reach.partWay, reach.powerKept,
                            reach.moved, reach.deep, reach.newGameKept, reach.newGameReplaced})
            EXPECT_GE(further, kLeast) << table;
    } else {
        EXPECT_GE(FocusReached(slice.focus, reach), slice.count / 8)
            << save_case::kFocusNames[static_cast<int>(slice.focus)] << "\n"
            << table;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Apart, SeededSaveCaseTest, ::testing::ValuesIn(SeededSlices()),
    [](const ::testing::TestParamInfo<SeededSlice>& info) {
        return std::string(save_case::kFocusNames[static_cast<int>(info.param.focus)]) +
               std::to_string(info.param.index);
    });

// The cases the fuzz target found since it picks the steps and their faults first, each kept as it
// was found: a world name whose journal, "<world>.saving", is too long for the disk, which the
// save took for a journal that may be there, so that it told the set committed; and cases the
// checker once judged wrongly: a half character that a trailing separator completes, leftovers of
// an earlier run that form a committed journal, and a first run's progress committed by a new
// game's start that lost the power; and the seeded run's, raised by hand: a journal written in a
// folder whose making did not last, which the power took with it once the set was half moved; a
// journal too long for the disk whose look-up failed, which the save told committed; a file the
// power left under a kept name of its own, its keeping moved back without a sync; a line of the
// game's data ending in half a character, which the directory's reader runs into the next line;
// a kept file told twice by the finishes of one run; a finish that removed its journal before
// the moves made before it lasted; and a damaged file told kept aside, whose keeping the power
// took away once its folder's sync and its move back had failed, which the checker once took for
// a file lost.
TEST_F(SaveCaseTest, FoundCasesKeepTheSavesPromise) {
    static const FoundCase kCases[] = {
        {"a journal too long for the disk", {"\x42\xBA", 2}},
        {"a finish that fails again after keeping a file, then the one that completes the set: the "
         "kept file told twice",
         {"\x00\xFF\xFF\x27", 4}},
        {"a finish that makes a move of its set last before its journal goes, found from nothing",
         {"\x4A\x0A\xFF", 3}},
        {"a finish that makes a move of its set last before its journal goes, found from nothing",
         {"\x46\x3B", 2}},
        {"a finish that fails again after keeping a file, then the one that completes the set: the "
         "kept file told twice",
         {"\xD5\xD4\xFE\x90", 4}},
        {"the title's finish that fails after keeping a file, then the one that completes the set "
         "(seeded case 2996)",
         {"\x26\x51\xE6\x3D\x6D\x36\xB6\xB0\xEF\x20\x79\x9B\x84\xFB\xA8\x86\xBE\x9B\x1D\xB5\x40\x4D"
          "\x95\xA7\x7B\xC9\xF3\x87\xA6\x67\xA8\x7C\x05\x4D\x4E\xB8\xC9\x12\x5C\x93\x42\x51\xFF\x4D"
          "\x0A\x26\x16\x0B\x98\x0C\x2A\xBD\x5B\xAA\x0E\x38\x6F\x96\x2D\xED\xCE\x58\x48\xE8\x56\xE0"
          "\x99\xCB\x53\x1B\xC7\x43\x95\xE0\x9E\xAB\xAD\xD6\x0D\x3F\xC3\xE1\x88\x69\xB1\x45\xB2\x32"
          "\x5B\x3C\x25\x01\xDA\x7C\xA2\x9A\xFC\x14\x7C\x3A\x6A\x32\xA2\x1A\xEB\xD4\x57\x88\xC8\x7B"
          "\xCE\x12\x22\xDC\xAB\xC9\x3E\xA9\x21\xA8\x4A\x72\x45\x17\xB9\xFA\xED\x12",
          128}},
        {"a finish that makes a move of its set last before its journal goes (seeded case 4785)",
         {"\xED\x0C\x29\x09\xA2\x5A\x60\xC5\x43\x7F\x4E\xD9\x2E\x67\x13\xC2\x6E\x5B\xE4\xF7\x62\xDE"
          "\xA6\x3E\xBC\x98\x42\x45\xDF\xD9\xE3\xAE\xB9\xFA\x99\xB6\x89\xA3\x6F\xE7\x87\x0D\x3C\x69"
          "\xD0\xCE\xBB\xE5\x15\xBF\xF7\x5A\xDD\x58\x63\xF4\x52\x97\xD0\xD2\x49\x94\xF4\xEA\x67\x33"
          "\x88\x71\xED\xD2\x81\xC6\x18\x71\x7F\x38\xCC\xD3\x34\x40\x11\x51\x33\x12\x73\xC6\x22\x67"
          "\xC5\xFD\x92\x60\xED\x8A\x9B\xCE\x32\x6D\xB1\x0F\x32\x3E\x2C\xE4\x60\x16\x53\x2E\x15\x96"
          "\xD1\x8B\xBF\x4C\x3A\xA0\x5A\x01\xB4\xA5\x8B\xA7\x7E\x46\xB7\xD2\x04\xEF",
          128}},
        {"a save whose sync of the folder above fails, its finish, and the power cut after it",
         {"\x72\x52\xDF\xE5\x2E\xED\x1E\x5B\x97\xF2\x30\x3A\x31\x76\xA0\x23\xFA\x0E\x4D\xEE\x4A\xF2"
          "\xB3\x4F\x23\x5C\x43\x2E\x3F\x00\x00\x00\xA0\xCA\x8B\x4D\x39\x81\xE8\xFE\x01\x00\xA7\x19"
          "\x56\x24\x9C\x55\x55\xDC\x48\x58\xB9\xBC\x12\x4B\x55\x36\xD8\x11\x8F\x1D\xA1\x7B\x88\xAF"
          "\x69\xB3\xFB\x21\xB4\x3B\xF3\xE6\xF2\x69\x0A\x1B\x97\x47\x2C\x83\xCA\xEF\xBE\x40\x9B\x6D"
          "\xD4\x09\x93\x8E\xF7\x57\x88\x87\x13\x51\x58\x19\x38\x32\xB3\x7F\x24\x7F\x61\x83",
          108}},
        {"x\\x83 and a trailing \\: the whole name x\\x83\\x5C, which the save takes",
         {"\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x8A\x26\x00\x00\x00\x8A\x8A\x8A\xFF\xFF\x8A\x8A"
          "\x8A\x8A\x8A\x0A\x8A\x0A",
          28}},
        {"a journal an earlier run committed, over a file it left beside the world: the finish "
         "completes it",
         {"\x01\x00\x00\x05\x45\x56\x2F\x53\x48\x4D\x2F\x42\x52\x41\x53\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\x4B\x5F\x46\x55\x5A\x52\x5F\x53\x41\x56\x45\x5F\x53\x45\x54\x5F"
          "\x54\x46\x53\x69\x6E\x70\x75\x74\x2E\x74\x78\x74",
          56}},
        {"a journal an earlier run committed, over a file it left beside the world, and a kill "
         "in the save after it",
         {"\x40\x0B\x08", 3}},
        {"a new game's start that lost the power once its first run's progress was committed",
         {"\x0E\x8F\xF1\x84\x63\xB0\xE4\xB2\x6C\x6C\x6C\xBA\x29\x70\x34\x74\xEE\x4A\xF2\xB3\x4F\x43"
          "\x0A\x07\x34\x47\xDE\x63\x6C\x0E\x80\x6C\x95\x7B\xA6\x84\xD6\x43\x1F\xB5\xEA\xD7\x42\x4D"
          "\x09\xE1\x5D\x02\x4C\x58\x48\xF2\x3D\x1F\xA6\xF7\x36\x1D\x7F\x61\xF7\x00\xF5\xB0\x2B\x3D"
          "\xC6\x66\xF4\x5B\xDE\x56\xD7\xCA\xED\xCD\x2B\x51\x57\x41\x0E\x4D\xEE\x4A\xF2\xB3\x4F\x43"
          "\x0A\x07\x34\x47\xDE\x63\x6C\x0E\x80\x6C\x95\x7B\xA6\x84\xD6\xFF\xFF\xFF\xFF\xD7\x42\x4D"
          "\x09\xE1\x5D\x02\x4C\x58\x48\xF2\x3D\x1F\xA6\xF7\x36\x1D\x7F\x61\x8D\x15\x32\xE7\x0E\x20"
          "\xE2\xA6\x6C\x95\x7B\xA6\x84\xD6\x43\x1F\xB5\xEA\xD7\x42\x4D\x09\xE1\x5D\x67\x8D\xE7\xF4"
          "\x7E",
          155}},
        {"a journal beside a world whose folder's making did not last, and the power cut in "
         "a later save without the world",
         {"\x31\x36\x2A\x5C\x1A\x56\x74\x8D\x27\x49\x13\x4D\xE3\xF7\xA5\xFB\x9D\x63\xA3\xB6\xBB\x21"
          "\x86\xF4\x37\x1F\x3A\xE8\x3C\x39\xB4\x18\xB8\xF3\x6A\xDB\x1A\x21\x04\x49\x78\x7C\x49\x23"
          "\xB3\xF6\x26\x82\x2B\x63\x2D\x12\x5C\xF4\x4E\xAD\x78\x48\x48\x81\x61\x76\xAE\xD3\x34\xB9"
          "\x50\x75\x31\x71\x9C\xB4\xC9\xA4\x4D\x6B\xEA\x96\x2B\x79\xC0\xC5\x32\x05\x17\x18\xFA\xC7"
          "\xE8\x3A\x20\x6E\xF0\x9A\x05\x54\x1E\xDE\x5E\xAA\xFF\x81\x5B\x33\x96\x4C\xE2\x41\xBA\x57"
          "\x05\x8C\x8B\x0E\x9F\x2D\xC5\x26\x48\x4C\xA5\x49\x67\xC8\xBF\x0E\xD5\xF2",
          128}},
        {"a journal too long for the disk whose look-up fails: told committed, never finished",
         {"\x03\x10\xB7", 3}},
        {"a damaged file's keeping moved back at once, its folder's sync failing, and the move "
         "back lost with the power in the next step",
         {"\x6A\x01\x01", 3}},
        {"a line of the game's data ending in half a character, which runs into the player data "
         "line",
         {"\x0A\x5E\x96\x9A\x83\x39\x06\x52\xFA\x7A\x4A\xFB\xF9\x6F\xA2\xD5\xE2\x60\x05\xDD\xBC\x2A"
          "\x84\xE9\x9A\x5F\x60\x65\xFA\x1B\xA7\xE1\xB9\x95\xAE\x7C\x8B\x41\xD0\xA5\x9D\x23\x90\x24"
          "\x23\x61\x8E\xFE\xA3\xBB\xE3\x13\xFE\x27\x29\x96\xEF\x6D\x82\xC3\x2D\x96\x6E\x5D\x93\x84"
          "\x83\x38\x3C\xFB\xE6\xDA\x47\x65\x23\x37\x6A\x72\x03\xA3\x75\xF0\x72\x05\x63\x0C\x9E\x57"
          "\x70\x84\xC2\x0B\xB5\x77\x8C\x92\x05\x4D\x1D\xF8\xC1\x0A\x45\x50\x34\xAC\x27\xD8\x93\x3F"
          "\xAB\xDD\xD8\x0A\x93\x8C\x2D\x06\x1B\x28\xC3\xB7\xF8\x72\x89\xE9\x2D\xF0\x14\x72\x2B\xA8"
          "\x8E",
          133}},
        {"a line of the game's data ending in half a character, the twin of a save line's",
         {"\xA5\x4D\xCA\x18\x25\x30\xBB\x1D\x6D\x13\x2C\xDE\xD6\x23\x7B\x2E\xD9\x1E\xCB\x3F\x1F\x72"
          "\x19\x71\x17\x44\x94\xD6\x49\x3C\x9D\x5C\x34\x60\xBE\x31\x20\x1E\x69\xFF\x6F\x93\x42\x7E"
          "\xCB\xC8\xFE\x29",
          48}},
        {"a damaged progress file's keeping moved back without a sync, lost with the power in a "
         "save that left its journal",
         {"\x28\x23\x2F\x0A", 4}},
        {"a journal too long for the disk whose look-up fails (found in the seeded run)",
         {"\x8B\x92\xC1\x3C\x0F\x07\x77\xB2\x1C\x81\x9F\x22\x56\x61\x2E\x33\x4B\x86\x0E\x64\x84\xD9"
          "\xBC\xCD\xB3\xD9\x44\xF1\xBD\x74\x47\x83\xBB\xFC\x51\x91\xA4\x62\x5A\xE3\x97\x53\x95\xAD"
          "\x08\xEA\xD6\x3C\xBF\x40\x2C\x20\x60\x5E\xA1\xD3\x6B\x97\xBD\x12\x45\x7D\x43\x62\x1B\xAD"
          "\xCD\x4C\x52\x0B\x9E\xD6\xCC\x3D\x8F\xA7\x00\xDB\x71\x11\xC6\xEA\x06\x97\xE8\x6F\xA7\xB9"
          "\x26\x1A\x07\x02\x52\xEC\xC3\xC1\x60\xE6\x80\xE8\x61\xA9\xAA\x3D\xDE\x87\x61\x58\x9C\x8F"
          "\x9C\x4C\x47\x48\xF8\x81\x91\x3F\x32\xD8\xCF\xD1\xF2\x44\xD6\xDF\xBE\x69",
          128}},
        {"a damaged file told kept aside, whose folder's sync and move back failed, back at its "
         "own name after the power cut in the next step (seeded case 8286)",
         {"\x19\xF3\x6B\x10\x84\x35\x89\xAC\x02\x58\xCE\xCF\x75\xC2\x9C\xF1\xB0\x93\xAB\x88\x26\xFE"
          "\x04\xA7\xE4\xEF\xEC\xC8\xA3\x5F\x18\x6B\xDC\x76\xBB\x84\xC2\xBF\xC2\xE9\x85\x10\x30\x79"
          "\x80\xEB\xB8\x74\x7D\x45\xA9\x14\xD5\x41\x9E\x2D\x65\x6E\xCC\x37\xE5\xF5\x16\xA4\x4D\xF8"
          "\x2A\x71\xAC\x6F\xEA\x91\xB1\xFB\xA7\x29\xDF\xB2\x4F\xF6\x6A\x74\xCA\x7A\x13\xF1\xCD\x53"
          "\x92\x76\x8D\x31\xC0\x9C\xAB\xEC\x44\x4F\x0C\xAC\x41\x4A\x2D\xF8\xC4\x69\xE6\x83\x5F\x17"
          "\xA2\x44\x77\x88\xD2\x9C\x24\xFB\x19\x29\xF3\xBB\xC4\xBB\x43\x1C\xC9\x1C",
          128}},
    };
    ExpectKept(kCases);
}

// The cases the fuzz target found of lines that gave a file two forms, before every name the save
// takes was made from the one form its line is taken into: a line ending in a separator, whose
// names written beside the file lay inside it, so that a save made a folder where the file
// belongs; a name ending in a double-byte character whose second byte is 0x5C, which made a
// folder too; a folder not there followed by `..`, which named another file once the save had
// made the folder, so that the old world was replaced unkept, or the journal named a file no
// finish put in place; a journal written under one spelling of the lines that a finish under
// another could not read. They were found when the names came first in the bytes and the steps
// after them: the first picker reads them as they were found.
TEST_F(SaveCaseTest, LinesOfTwoFormsKeepTheSavesPromise) {
    static const FoundCase kCases[] = {
        {"half a double-byte character before a separator (found as a journal written under c:x "
         "finished under x)",
         {"\x2B\x30\x00\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x9D"
          "\x9D\x9D\x9D\x9D\x9D\x9D\x9D\x01\x00\x00\x9D\x9D\x9D\x9D\x9D\x05\x45\x56\x5D\x2F\x53\x48"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x69\x9D\x9D\x9D\x9D\x9D\x9D\x6E\x70\x75\xAA\x74\x2E\x74"
          "\x78\x74\x5F\x53\x45\x54\x5F\x54\x46\x53\x5A\x30\xFF\xAA",
          80}},
        {"a folder not there followed by .., and names ending in 0x5C", {"", 0}},
        {"a line ending in a separator", {"", 0}},
        {"a line ending in a separator",
         {"\x75\x2C\x00\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59\x59"
          "\x59\x59\x59\x59\x75\x2C\x75",
          29}},
        {"a line ending in a separator",
         {"\x77\x6F\x32\x62\x0E\x00\x00\x20\x00\x00\x00\x00\x00\x00\x00\x4D\x7E\xF1\x2C\x73\x65\x74"
          "\x5F\x44\x3B\x26\x58\x78\x79\x7A\x9E\x77",
          32}},
        {"a line ending in a separator",
         {"\x2D\x00\x8C\x8C\x62\x72\x61\x73\x6B\x5F\x66\x75\x7A\x7A\x5F\x73\x61\x76\x65\x5F\x73\x65"
          "\x74\x5F\x30\x49\x69\x47\x35\x75\x4E\x8C\x4E",
          33}},
        {"a line ending in a separator",
         {"\x3F\x84\x24\x00\x61\x5B\x62\x72\x1D\x00\x00\x00\x00\x00\x00\x00\x61\x73\x6B\x5F\x66\x75"
          "\x7A\x7A\x5F\x73\x61\x76\x65\x5F\x73\x65\x74\x5F\x43\x47\x64\x68\x30\x41\x61",
          41}},
        {"a line ending in a separator",
         {"\x0E\x00\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50"
          "\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x50\x00\x00\x00"
          "\x00\x00\x00\x77\x6F\x99\xCE",
          51}},
        {"a line ending in a separator",
         {"\x72\x73\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00"
          "\xFF\xFF\xFF\xFF\xA8\x73\x25",
          51}},
        {"a line ending in a separator",
         {"\x77\x67\x0E\x2E\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64\x64"
          "\x64\x64\x64\xFF\x01\x00\xDF\x08\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
          "\x00\x00\x00\x00\x00\x00\x00\x00",
          52}},
        {"a line ending in a separator",
         {"\x00\x00\x00\x00\x00\x00\x00\x00\x3D\x2C\x2F\x64\x65\x76\x2F\x73\x68\x6D\x2F\x62\x72\x61"
          "\x73\x6B\x5F\x66\x75\x7A\x7A\x5F\x73\x61\x01\x00\x7F\xFF\xCF\x6C\xB4\xF4\x32\x4F\x4B\x77"
          "\x33\x2F\xE3\x82\xBD\x2F\x95\x2F\x3B",
          53}},
        {"a line ending in a separator",
         {"\xE6\x01\x00\x18\x80\x01\x01\x18\x80\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x15\x15",
          56}},
        {"a line ending in a separator",
         {"\x44\x2F\x44\x45\x56\x2F\x53\x48\x4D\x2F\x42\x52\x41\x53\x4B\x5F\x46\x55\x5A\x5A\x5F\x53"
          "\x41\x56\x45\x5F\x53\x45\x54\x5F\x56\x55\x52\x49\x4A\x33\x2F\x44\x00\x00\x00\x00\x00\x00"
          "\x00\x00\x00\x26\xEF\xFF\xFF\x44\x00\x00\x00\x00\x00\x00\x00\xFF",
          60}},
        {"a line ending in a separator",
         {"\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x3D\x2C\x3B\x00\xFE\xFF\xFF\xF8\x00\x00\x00\x00"
          "\x00\x62\x72\x61\x73\x6B\x5F\x66\x75\x7A\x7A\x5F\x73\x61\x76\x65\x5F\x3A\x2F\x3A\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\x73\x65\x74\x5F\x6D\x64\x70\x32\x46\x31\x00\x00\x3D\x2C\x3B",
          64}},
        {"a line ending in a separator",
         {"\x0E\x3E\x61\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\x3E\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x3E\x4E\x53\x74\x36"
          "\x6C\x6F\x63\x61\x6C\x65\x35\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"
          "\x00\x00\x00\x00\x00",
          93}},
        {"a line ending in a separator",
         {"\x2F\x00\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C"
          "\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x8C\x12\x2C"
          "\x0E\x21\x21\x2E\x3A\x22\x00\x2E\x2E\x3A",
          98}},
        {"a line ending in a separator",
         {"\x42\x2F\x42\xD4\x0F\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\x59\xA9\xA9\xA9\xA9\xA9"
          "\x42\x52\xB4",
          113}},
        {"a line ending in a separator",
         {"\x00\x00\x00\x00\x00\x00\x00\x75\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2D\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x00\x00"
          "\x00\x00\x00\x00\xFF\xE2\x8C",
          117}},
        {"a line ending in a separator",
         {"\x00\x00\x00\x00\x00\x00\x00\x75\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x41\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F"
          "\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x2F\x00"
          "\x00\x00\x00\x00\x00\xFF\xE2\x8C",
          118}},
        {"a line ending in a separator",
         {"\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x52\x52\x52\x52\x52\x52\x52"
          "\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52"
          "\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\x52\xDB\x00\x00\x05",
          125}},
        {"a line ending in a separator",
         {"\x0A\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xB2\x00\x2B\x06\x41\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF",
          137}},
        {"a line ending in a separator",
         {"\x4E\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5"
          "\xC5\xC5\xC5\xC5\xC5\xC5\xC5\x01\x00\x00\x00\x00\x00\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5"
          "\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5"
          "\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\xC5\x01\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"
          "\xFF\xFF\x00\x00\x00\xC5\x4C\xC5\xC5\xC5\xC5",
          143}},
        {"a line ending in a separator",
         {"\x42\x2F\x42\xD4\x0F\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xFF\xFF\xFF\xFF"
          "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\x7A\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\x04\x00\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9"
          "\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xE3\xA9\xA9"
          "\xA9\xA9\xB1\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\xA9\x42\x52\xB4",
          150}},
    };
    ExpectKept(kCases, save_case::Picker::kFirstCases);
}

}  // namespace
