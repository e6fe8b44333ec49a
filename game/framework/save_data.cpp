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

// A volume as it plays: 0 to 100.
BoundedValue Volume(int value) {
    BoundedValue volume{0, kVolumeUpper, 0, kBoundClamp};
    volume.SetBoundedValue(value);
    return volume;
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
    // Beside a saved game the defaults would start its progress anew without a word: the
    // file stays missing, and the load tells it.
    if (LoadSaveData(paths) == SaveFileRead::kMissing && NoSavedGame(paths)) ResetSaveData(paths);
}

std::array<BoundedValue*, 3> SaveData::VolumeValues() {
    return {&bgmVolume, &seVolume, &se2Volume};
}

void SaveData::SetDefaults() {
    fileVolumes_ = {kDefaultBgmVolume, kDefaultSeVolume, kDefaultSe2Volume};
    SetVolumesFromFile();
    progress = StartingProgress();
    ZeroAll(keyConfiguration);
    ZeroAll(discoveredItems);
}

SaveFileRead SaveData::ReadFrom(TableReader& reader) {
    SetDefaults();
    bool whole = true;
    if (ReadExactNumberLine(reader, fileVolumes_, kTableLineLimit))
        SetVolumesFromFile();
    else
        whole = false;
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

void SaveData::SetVolumesFromFile() {
    const std::array<BoundedValue*, 3> volumes = VolumeValues();
    for (std::size_t k = 0; k < volumes.size(); ++k)
        *volumes[k] = Volume(fileVolumes_[k]);
}

SaveFileRead SaveData::LoadSaveData() {
    return LoadSaveData(ReadSavePaths());
}

SaveFileRead SaveData::LoadSaveData(const SavePaths& paths) {
    path_ = paths.progress;
    unwritable_ = {};
    readError_ = 0;
    // What a save cut short would still put in place is not read: it is what the file holds
    // once the save is finished. Paths that name no file finish nothing. A whole save whose
    // end may not last is read (reading changes nothing): a write syncs its end first, or
    // refuses (ReplaceSaveFiles).
    lastFinish_ = FinishInterruptedSave(paths);
    if (!lastFinish_.whole && !lastFinish_.endNotLasting) {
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
    // A volume that memory holds as the file gave it is written back as it was, out of
    // range or not: only a volume the player changed takes another value.
    std::array<int, 3> volumes = {bgmVolume.value, seVolume.value, se2Volume.value};
    for (std::size_t k = 0; k < volumes.size(); ++k)
        if (volumes[k] == Volume(fileVolumes_[k]).value) volumes[k] = fileVolumes_[k];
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

bool SaveData::HoldsPlayedGame() const {
    return progress != StartingProgress() ||
           std::ranges::any_of(discoveredItems, [](int flag) { return flag != 0; });
}

SaveResult SaveData::WriteSettings(const SaveSettings& entered, const SaveSettings& chosen,
                                   bool startAnew) {
    const SavePaths paths = ReadSavePaths();
    const SaveFileRead read = LoadSaveData(paths);
    const bool unreadable = read == SaveFileRead::kUnreadable;
    // Without a file read there is nothing to keep: every setting is the one the player saw.
    const bool all = unreadable || read == SaveFileRead::kMissing;
    // Memory keeps what the player chose either way: the options show it until it is saved.
    const std::array<BoundedValue*, 3> volumes = VolumeValues();
    for (std::size_t k = 0; k < volumes.size(); ++k) {
        if (!all && chosen.volumes[k] == entered.volumes[k]) continue;
        volumes[k]->SetBoundedValue(chosen.volumes[k]);
        fileVolumes_[k] = volumes[k]->value;
    }
    const std::size_t keys = std::min(keyConfiguration.size(), chosen.keys.size());
    for (std::size_t k = 0; k < keys; ++k)
        if (all || k >= entered.keys.size() || chosen.keys[k] != entered.keys[k])
            keyConfiguration[k] = chosen.keys[k];
    if (unreadable) return {ReplaceStep::kNotRead, paths.progress, readError_};
    if (read == SaveFileRead::kMissing && !startAnew && !NoSavedGame(paths))
        return {ReplaceStep::kNotRead, paths.progress, ERROR_FILE_NOT_FOUND};
    return WriteSaveData(paths);
}

bool StartsProgressAnew(const SaveResult& result) {
    return result.step == ReplaceStep::kNotRead && result.error == ERROR_FILE_NOT_FOUND;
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

SaveResult WriteNewGame(SaveData& save, const SavePaths& paths, const NewGameFiles& files, int x,
                        int y) {
    if (!files.world || !files.playerData)
        return {ReplaceStep::kNotWritten, files.world ? paths.playerData : paths.world,
                ERROR_INVALID_PARAMETER};
    // The volumes and keys go on: a file that is there but cannot be read (or looked at) is
    // not replaced without them, and nothing of the last save is.
    const SaveFileRead read = save.LoadSaveData(paths);
    if (read == SaveFileRead::kNotLooked) return save.Unwritable();
    if (read == SaveFileRead::kUnreadable)
        return {ReplaceStep::kNotRead, paths.progress, save.ReadError()};
    // What decides is what the files are now, once a save cut short is finished: a played
    // game's progress alone is a saved game.
    const bool savedGame = !NoSavedGame(paths) || save.HoldsPlayedGame();
    const auto label = [savedGame](const std::string& own) {
        return own.empty() && savedGame ? std::string(kLostGameLabel) : own;
    };
    save.StartNewProgress(x, y);
    const ReplacementFile replaced[] = {
        {paths.world, files.world, label(files.worldLabel)},
        {paths.playerData, files.playerData, label(files.playerDataLabel)},
        {paths.progress, [&save](const FileChunkSink& sink) { return sink(save.SaveFileText()); },
         label(save.KeepAsideLabel())}};
    const SaveResult result = ReplaceSaveFiles(paths, replaced);
    save.NoteWrite(result);
    return result;
}
