// The game's sounds: a SoundEntry is an engine sound handle with the way it is played;
// SoundLists read many from one table, and a SoundSet holds the game's three lists (SE,
// SE2 and BGM), whose volumes follow the save file's three volume settings.
#pragma once

#include <vector>

class TableReader;

// Play types of the engine's play call.
inline constexpr int kPlayAndWait = 0;
inline constexpr int kPlayInBackground = 1;
inline constexpr int kPlayLooped = 3;

class SoundEntry {
public:
    SoundEntry() = default;
    ~SoundEntry() { FreeSoundEntry(); }
    SoundEntry(SoundEntry&& other) noexcept;
    SoundEntry& operator=(SoundEntry&&) = delete;
    SoundEntry(const SoundEntry&) = delete;

    // Reads {play type, from-start flag, loop position in ms} and the path, and loads the
    // sound; a looped entry gets its loop start. True when the lines or the sound fail.
    bool LoadSoundEntry(TableReader& reader);
    // Becomes what `loaded` is, without loading the sound again: the same sound and the
    // same way of playing it, on a handle of its own (its own position and volume) over the
    // same data. An entry whose load failed is copied as it is.
    void ShareSoundEntry(const SoundEntry& loaded);
    void FreeSoundEntry();
    // True when the engine refuses the play.
    bool PlaySoundEntry() const;
    // Plays only when the sound is not playing already.
    bool PlaySoundEntryIfIdle() const;
    bool StopSoundEntry() const;
    // Volume in percent (0 to 100) of the engine's 0 to 255.
    void SetVolumePercent(int percent) const;

    int Handle() const { return handle_; }

private:
    int handle_ = 0;
    int playType_ = 0;
    int fromStart_ = 0;
};

// The engine volume for a volume setting in percent.
int VolumeFromPercent(int percent);

class SoundList {
public:
    // Loads `count` entries in order; an entry that fails keeps no sound and loading goes on.
    void LoadSoundList(TableReader& reader, int count);
    // The entries of a loaded list, each shared (SoundEntry::ShareSoundEntry).
    void ShareSoundList(const SoundList& loaded);
    void DestroySoundList() { entries_.clear(); }
    int Count() const { return static_cast<int>(entries_.size()); }
    const SoundEntry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
    const std::vector<SoundEntry>& Entries() const { return entries_; }

private:
    std::vector<SoundEntry> entries_;
};

inline constexpr int kVolumeBgm = 0;
inline constexpr int kVolumeSe = 1;
inline constexpr int kVolumeSe2 = 2;

class SoundSet {
public:
    // Loads the SE (data directory line 2), BGM (line 4) and SE2 (line 3) lists.
    void LoadSoundSet();
    // The lists of a set that LoadSoundSet has loaded, shared entry by entry: the sounds
    // are decoded and held once however many parts of a scene play them.
    void ShareSoundSet(const SoundSet& loaded);
    // Sets the volume of every entry of one list: kVolumeBgm, kVolumeSe or kVolumeSe2.
    void SetSoundSetVolume(int percent, int kind);
    void DestroySoundSet();

    // SE n of the set: play it, play it only when it is not playing, or stop it. An entry
    // the SE list does not hold does nothing.
    void PlaySe(int n) const;
    void PlaySeIfIdle(int n) const;
    void StopSe(int n) const;

    SoundList se;
    SoundList se2;
    SoundList bgm;
};
