/*
 * Loads the game's sound lists from the data directory's tables and wraps the engine's sound calls
 * for each entry. A SoundEntry owns one engine handle, where 0 means none loaded and -1 a failed
 * load, and deletes it when freed, reloaded, replaced by a share or destroyed. A list loaded once
 * can be shared into other sets, each entry taking a duplicated handle.
 */
#include "game/framework/sound_entry.h"

#include <algorithm>
#include <array>

#include "engine/engine.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kSoundBuffers = 3;
constexpr int kPathBytes = 256;
constexpr int kSeListLine = 2;
constexpr int kSe2ListLine = 3;
constexpr int kBgmListLine = 4;
// No list of the game is near this; a count beyond it is a broken table.
constexpr int kMaxListEntries = 4096;

void LoadListFromDirectory(SoundList& list, int line) {
    TableReader reader;
    int count = 0;
    // A table that does not open, or a count line that fails, leaves the list as it was.
    if (!OpenDirectoryTable(reader, line) || reader.ReadTableLine({&count, 1})) return;
    list.LoadSoundList(reader, count);
}

}  // namespace

SoundEntry::SoundEntry(SoundEntry&& other) noexcept
    : handle_(other.handle_), playType_(other.playType_), fromStart_(other.fromStart_) {
    // Zeroing the source handle keeps its destructor from deleting the sound this entry now holds.
    other.handle_ = 0;
}

// Example: 50 gives 50 * 255 / 100 = 127, the division truncating; 150 clamps to 100 and gives
// 255.
int VolumeFromPercent(int percent) {
    // The save file's volumes arrive as written there; a damaged one may hold any int, whose
    // product would overflow. The engine takes 0 to 255 and treats what lies beyond as the
    // nearest end, so a percentage beyond 0 to 100 sounds as the nearest end does.
    return std::clamp(percent, 0, 100) * 255 / 100;
}

bool SoundEntry::LoadSoundEntry(TableReader& reader) {
    FreeSoundEntry();
    std::array<int, 3> values{};
    char path[kPathBytes] = {};
    // The second line holds only the path, read with no ints; a failure here leaves handle 0.
    if (reader.ReadTableLine(values) || reader.ReadTableLine({}, path)) return true;
    playType_ = values[0];
    fromStart_ = values[1];
    handle_ = LoadSoundFile(path, kSoundBuffers, -1);
    // A failed load keeps -1, which freeing and sharing treat as no sound.
    if (handle_ == -1) return true;
    if (playType_ == kPlayLooped) SetSoundLoopStart(values[2], handle_);
    return false;
}

void SoundEntry::ShareSoundEntry(const SoundEntry& loaded) {
    FreeSoundEntry();
    playType_ = loaded.playType_;
    fromStart_ = loaded.fromStart_;
    // 0 and -1 are copied as they are, never duplicated.
    const bool holdsSound = loaded.handle_ != 0 && loaded.handle_ != -1;
    handle_ = holdsSound ? DuplicateSoundHandle(loaded.handle_) : loaded.handle_;
}

void SoundEntry::FreeSoundEntry() {
    if (handle_ != 0 && handle_ != -1) DeleteSoundHandle(handle_, 0);
    handle_ = 0;
}

bool SoundEntry::PlaySoundEntry() const {
    return PlaySoundHandle(handle_, playType_, fromStart_) == -1;
}

bool SoundEntry::PlaySoundEntryIfIdle() const {
    // Any nonzero answer, -1 included, skips the play and returns false.
    if (IsSoundPlaying(handle_) != 0) return false;
    return PlaySoundEntry();
}

bool SoundEntry::StopSoundEntry() const {
    const int playing = IsSoundPlaying(handle_);
    // Only a playing sound is stopped; an idle one gives false, a failed query true.
    if (playing == 1) return StopSoundHandle(handle_) == -1;
    return playing == -1;
}

void SoundEntry::SetVolumePercent(int percent) const {
    SetSoundVolume(VolumeFromPercent(percent), handle_);
}

void SoundList::LoadSoundList(TableReader& reader, int count) {
    entries_.clear();
    // A negative or oversized count leaves the list empty.
    if (count < 0 || count > kMaxListEntries) return;
    // Entries are made with handle 0 and loaded in place.
    entries_.resize(static_cast<std::size_t>(count));
    for (SoundEntry& entry : entries_)
        entry.LoadSoundEntry(reader);
}

void SoundList::ShareSoundList(const SoundList& loaded) {
    entries_.clear();
    entries_.resize(loaded.entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i)
        entries_[i].ShareSoundEntry(loaded.entries_[i]);
}

void SoundSet::LoadSoundSet() {
    LoadListFromDirectory(se, kSeListLine);
    LoadListFromDirectory(bgm, kBgmListLine);
    LoadListFromDirectory(se2, kSe2ListLine);
}

void SoundSet::ShareSoundSet(const SoundSet& loaded) {
    se.ShareSoundList(loaded.se);
    bgm.ShareSoundList(loaded.bgm);
    se2.ShareSoundList(loaded.se2);
}

void SoundSet::SetSoundSetVolume(int percent, int kind) {
    // Any other kind changes nothing.
    const SoundList* list = kind == kVolumeBgm   ? &bgm
                            : kind == kVolumeSe  ? &se
                            : kind == kVolumeSe2 ? &se2
                                                 : nullptr;
    if (!list) return;
    for (const SoundEntry& entry : list->Entries())
        entry.SetVolumePercent(percent);
}

void SoundSet::PlaySe(int n) const {
    if (n >= 0 && n < se.Count()) se[n].PlaySoundEntry();
}

void SoundSet::PlaySeIfIdle(int n) const {
    if (n >= 0 && n < se.Count()) se[n].PlaySoundEntryIfIdle();
}

void SoundSet::StopSe(int n) const {
    if (n >= 0 && n < se.Count()) se[n].StopSoundEntry();
}

void SoundSet::DestroySoundSet() {
    se.DestroySoundList();
    se2.DestroySoundList();
    bgm.DestroySoundList();
}
