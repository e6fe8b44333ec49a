#include "game/framework/save_data.h"

#include <array>

#include "game/framework/save_file.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kSaveFileLine = 5;
constexpr int kKeyDigits = 8;
constexpr int kFlagDigits = 3;
// The flags line holds 999 values of 3 digits: about 4,000 characters.
constexpr int kLongLineLimit = 8192;
constexpr int kVolumeUpper = 100;

// The progress values in the order of the file's second line.
std::array<int*, kProgressValueCount> ProgressFields(SaveProgress& p) {
    return {&p.savedX,         &p.savedY,           &p.spawnX,    &p.spawnY,
            &p.timeOfDay,      &p.morningEvent,     &p.dayCount,  &p.dayFlag,
            &p.kills,          &p.specialItemsSold, &p.money,     &p.itemsPickedUp,
            &p.distanceWalked, &p.recipeLevel,      &p.endingSeen};
}

BoundedValue Volume(int value) {
    return {value, kVolumeUpper, 0, kBoundClamp};
}

// Reads one line into `values`; on failure they stay as they were before the read.
void ReadInto(TableReader& reader, std::vector<int>& values, int lineLimit) {
    std::vector<int> read(values.size(), 0);
    if (!reader.ReadLongTableLine(read, {}, lineLimit)) values = std::move(read);
}

}  // namespace

SaveData::SaveData()
    : bgmVolume(Volume(0)),
      seVolume(Volume(0)),
      se2Volume(Volume(0)),
      keyConfiguration(static_cast<std::size_t>(input.DeviceCount() * input.ButtonsPerDevice()), 0),
      discoveredItems(kDiscoveredItemCount, 0) {
    TableReader reader;
    if (!OpenDirectoryTable(reader, kSaveFileLine)) {
        ResetSaveData();
        return;
    }
    ReadFrom(reader);
}

void SaveData::ReadFrom(TableReader& reader) {
    std::array<int, 3> volumes{};
    reader.ReadTableLine(volumes);
    bgmVolume = Volume(volumes[0]);
    seVolume = Volume(volumes[1]);
    se2Volume = Volume(volumes[2]);
    std::array<int, kProgressValueCount> values{};
    reader.ReadTableLine(values);
    auto fields = ProgressFields(progress);
    for (int i = 0; i < kProgressValueCount; ++i)
        *fields[i] = values[i];
    ReadInto(reader, keyConfiguration, kLongLineLimit);
    ReadInto(reader, discoveredItems, kLongLineLimit);
}

void SaveData::LoadSaveData() {
    progress = {};
    std::fill(keyConfiguration.begin(), keyConfiguration.end(), 0);
    std::fill(discoveredItems.begin(), discoveredItems.end(), 0);
    TableReader reader;
    OpenDirectoryTable(reader, kSaveFileLine);
    ReadFrom(reader);
}

std::string SaveData::SaveFilePath() {
    return DataDirectoryPath(kSaveFileLine);
}

std::string SaveData::SaveFileText() const {
    std::string text = "i," + std::to_string(bgmVolume.value) + "," +
                       std::to_string(seVolume.value) + "," + std::to_string(se2Volume.value) +
                       "\r\n";
    SaveProgress copy = progress;
    text += "i,";
    auto fields = ProgressFields(copy);
    for (int i = 0; i < kProgressValueCount; ++i) {
        if (i) text += ',';
        text += std::to_string(*fields[i]);
    }
    text += "\r\n";
    // One allocation for the two long lines (a line is its values' fields and a few bytes).
    text.reserve(text.size() + 2 * 4 + keyConfiguration.size() * (kKeyDigits + 1) +
                 discoveredItems.size() * (kFlagDigits + 1));
    AppendNumberLine(text, keyConfiguration, kKeyDigits);
    AppendNumberLine(text, discoveredItems, kFlagDigits);
    return text;
}

bool SaveData::WriteSaveData() {
    std::string path = SaveFilePath();
    if (path.empty()) return true;
    return !ReplaceFileAtomically(path, SaveFileText());
}

bool SaveData::ResetSaveData() {
    bgmVolume.SetBoundedValue(40);
    seVolume.SetBoundedValue(60);
    se2Volume.SetBoundedValue(10);
    progress = {};
    progress.dayFlag = 1;
    std::fill(keyConfiguration.begin(), keyConfiguration.end(), 0);
    std::fill(discoveredItems.begin(), discoveredItems.end(), 0);
    return WriteSaveData();
}

bool SaveData::StartNewSaveData(int x, int y) {
    progress = {};
    progress.savedX = progress.spawnX = x;
    progress.savedY = progress.spawnY = y;
    progress.dayFlag = 1;
    std::fill(discoveredItems.begin(), discoveredItems.end(), 0);
    return WriteSaveData();
}
