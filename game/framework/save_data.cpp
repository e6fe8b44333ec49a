#include "game/framework/save_data.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <span>

#include "game/framework/save_file.h"
#include "game/framework/save_set.h"
#include "game/framework/table_reader.h"
#include "platform/win32/files.h"

namespace {

constexpr int kKeyDigits = 8;
constexpr int kFlagDigits = 3;
// The flags line holds 999 values of 3 digits: about 4,000 characters.
constexpr int kLongLineLimit = 8192;
constexpr int kVolumeUpper = 100;
constexpr int kDefaultBgmVolume = 40;
constexpr int kDefaultSeVolume = 60;
constexpr int kDefaultSe2Volume = 10;

// The progress values in the order of the file's second line.
std::array<int*, kProgressValueCount> ProgressFields(SaveProgress& p) {
    return {&p.savedX,         &p.savedY,           &p.spawnX,    &p.spawnY,
            &p.timeOfDay,      &p.morningEvent,     &p.dayCount,  &p.dayFlag,
            &p.kills,          &p.specialItemsSold, &p.money,     &p.itemsPickedUp,
            &p.distanceWalked, &p.recipeLevel,      &p.endingSeen};
}

// The most characters an int takes in decimal, its sign included.
constexpr std::size_t kMaxDecimalDigits = 11;

// "i," and the values in decimal between commas, then CR LF.
void AppendDecimalLine(std::string& text, std::span<const int> values) {
    text += "i,";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) text += ',';
        char digits[kMaxDecimalDigits];
        const char* end = std::to_chars(digits, digits + sizeof digits, values[i]).ptr;
        text.append(digits, static_cast<std::size_t>(end - digits));
    }
    text += "\r\n";
}

// One call for the whole array: a loop takes a check per element in checked builds, and a
// save's arrays are cleared before each read.
void ZeroAll(std::vector<int>& values) {
    if (!values.empty()) std::memset(values.data(), 0, values.size() * sizeof(int));
}

BoundedValue Volume(int value) {
    return {value, kVolumeUpper, 0, kBoundClamp};
}

// The progress a new game starts with, wherever it starts: the day's first morning to come
// and the recipes a new game knows.
SaveProgress StartingProgress() {
    SaveProgress progress;
    progress.dayFlag = 1;
    progress.recipeLevel = kNewGameRecipeLevel;
    return progress;
}

}  // namespace

SaveData::SaveData()
    : bgmVolume(Volume(0)),
      seVolume(Volume(0)),
      se2Volume(Volume(0)),
      keyConfiguration(static_cast<std::size_t>(input.DeviceCount() * input.ButtonsPerDevice()), 0),
      discoveredItems(kDiscoveredItemCount, 0) {
    const SavePaths paths = ReadSavePaths();
    if (LoadSaveData(paths) == SaveFileRead::kMissing) ResetSaveData(paths);
}

void SaveData::SetDefaults() {
    bgmVolume = Volume(kDefaultBgmVolume);
    seVolume = Volume(kDefaultSeVolume);
    se2Volume = Volume(kDefaultSe2Volume);
    progress = StartingProgress();
    ZeroAll(keyConfiguration);
    ZeroAll(discoveredItems);
}

SaveFileRead SaveData::ReadFrom(TableReader& reader) {
    SetDefaults();
    bool whole = true;
    std::array<int, 3> volumes{};
    if (ReadExactNumberLine(reader, volumes, kTableLineLimit)) {
        bgmVolume = Volume(volumes[0]);
        seVolume = Volume(volumes[1]);
        se2Volume = Volume(volumes[2]);
    } else {
        whole = false;
    }
    std::array<int, kProgressValueCount> values{};
    if (ReadExactNumberLine(reader, values, kTableLineLimit)) {
        auto fields = ProgressFields(progress);
        for (int i = 0; i < kProgressValueCount; ++i)
            *fields[i] = values[i];
    } else {
        whole = false;
    }
    // Keys and flags are 0 or more.
    whole = ReadExactNumberLine(reader, keyConfiguration, kLongLineLimit, 0) && whole;
    whole = ReadExactNumberLine(reader, discoveredItems, kLongLineLimit, 0) && whole;
    // A read that failed is no damage of the file: what it holds is unknown.
    if (reader.ReadFailed()) {
        readError_ = GetLastError() != 0 ? GetLastError() : ERROR_READ_FAULT;
        SetDefaults();
        onDisk_ = SaveFileRead::kUnreadable;
        return onDisk_;
    }
    onDisk_ = whole ? SaveFileRead::kRead : SaveFileRead::kDamaged;
    return onDisk_;
}

SaveFileRead SaveData::LoadSaveData() {
    return LoadSaveData(ReadSavePaths());
}

SaveFileRead SaveData::LoadSaveData(const SavePaths& paths) {
    path_ = paths.progress;
    unwritable_ = {};
    readError_ = 0;
    // What a save cut short would still put in place is not read: it is what the file holds
    // once the save is finished. Paths that name no file finish nothing.
    lastFinish_ = FinishInterruptedSave(paths);
    if (!lastFinish_.whole) {
        SetDefaults();
        unwritable_ = paths.Usable() ? EarlierSetRefusal(lastFinish_) : paths.Refusal();
        onDisk_ = SaveFileRead::kNotLooked;
        return onDisk_;
    }
    TableReader reader(path_.c_str());
    if (reader.Failed()) {
        SetDefaults();
        // Only a file that is not there is missing: one that could not be opened is kept.
        if (LastErrorSaysMissing()) {
            onDisk_ = SaveFileRead::kMissing;
        } else {
            readError_ = GetLastError();
            onDisk_ = SaveFileRead::kUnreadable;
        }
        return onDisk_;
    }
    return ReadFrom(reader);
}

std::string SaveData::KeepAsideLabel() const {
    switch (onDisk_) {
        case SaveFileRead::kDamaged:
            return kDamagedLabel;
        case SaveFileRead::kUnreadable:
            return kUnreadableLabel;
        case SaveFileRead::kRead:
        case SaveFileRead::kMissing:
        case SaveFileRead::kNotLooked:
            break;
    }
    return {};
}

std::string SaveData::KeepDamagedFileAside() {
    if (onDisk_ != SaveFileRead::kDamaged) return {};
    std::string kept = KeepFileAside(path_, kDamagedLabel);
    if (!kept.empty()) onDisk_ = SaveFileRead::kMissing;
    return kept;
}

void SaveData::NoteWrite(const SaveResult& result) {
    if (result.KeptAside()) onDisk_ = SaveFileRead::kRead;
}

std::string SaveData::SaveFileText() const {
    std::string text;
    MakeSaveFileText(text);
    return text;
}

void SaveData::MakeSaveFileText(std::string& text) const {
    const std::array<int, 3> volumes = {bgmVolume.value, seVolume.value, se2Volume.value};
    SaveProgress copy = progress;
    std::array<int, kProgressValueCount> values{};
    auto fields = ProgressFields(copy);
    for (int i = 0; i < kProgressValueCount; ++i)
        values[i] = *fields[i];
    // Room for the whole text at once (a line is its values' fields and a few bytes).
    text.clear();
    text.reserve(4 * 4 + (volumes.size() + values.size()) * (kMaxDecimalDigits + 1) +
                 keyConfiguration.size() * (kKeyDigits + 1) +
                 discoveredItems.size() * (kFlagDigits + 1));
    AppendDecimalLine(text, volumes);
    AppendDecimalLine(text, values);
    AppendNumberLine(text, keyConfiguration, kKeyDigits);
    AppendNumberLine(text, discoveredItems, kFlagDigits);
}

SaveResult SaveData::WriteSaveData() {
    return WriteSaveData(ReadSavePaths());
}

SaveResult SaveData::WriteSaveData(const SavePaths& paths) {
    if (unwritable_.Failed()) return unwritable_;
    const std::string text = SaveFileText();
    const ReplacementFile file = {paths.progress,
                                  [&text](const FileChunkSink& sink) { return sink(text); },
                                  KeepAsideLabel()};
    const SaveResult result = ReplaceSaveFiles(paths, {&file, 1});
    NoteWrite(result);
    return result;
}

SaveSettings SaveData::Settings() const {
    return {{bgmVolume.value, seVolume.value, se2Volume.value}, keyConfiguration};
}

SaveResult SaveData::WriteSettings(const SaveSettings& entered, const SaveSettings& chosen) {
    const SavePaths paths = ReadSavePaths();
    const bool unreadable = LoadSaveData(paths) == SaveFileRead::kUnreadable;
    // Memory keeps what the player chose either way: the options show it until it is saved.
    BoundedValue* volumes[] = {&bgmVolume, &seVolume, &se2Volume};
    for (std::size_t k = 0; k < std::size(volumes); ++k)
        if (unreadable || chosen.volumes[k] != entered.volumes[k])
            volumes[k]->SetBoundedValue(chosen.volumes[k]);
    const std::size_t keys = std::min(keyConfiguration.size(), chosen.keys.size());
    for (std::size_t k = 0; k < keys; ++k)
        if (unreadable || k >= entered.keys.size() || chosen.keys[k] != entered.keys[k])
            keyConfiguration[k] = chosen.keys[k];
    if (unreadable) return {ReplaceStep::kNotRead, paths.progress, readError_};
    return WriteSaveData(paths);
}

SaveResult SaveData::ResetSaveData(const SavePaths& paths) {
    SetDefaults();
    return WriteSaveData(paths);
}

void SaveData::StartNewProgress(int x, int y) {
    progress = StartingProgress();
    progress.savedX = progress.spawnX = x;
    progress.savedY = progress.spawnY = y;
    ZeroAll(discoveredItems);
}
