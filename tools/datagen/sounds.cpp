/*
 * Defines every sound effect as layers of synthesized tones and noise bursts, maps the effects
 * onto the SE list's fixed indexes, describes the seven music tracks, and writes all of them along
 * with the three sound lists. Small builders assemble Layer records, Effects holds them by name,
 * and EffectPath turns each name into a file path. WriteSounds starts one thread per music track,
 * then renders the effects and writes the lists on the calling thread while those threads run. It
 * joins the threads only at the end, so Output receives writes and failures from several threads
 * at once.
 */
#include "tools/datagen/sounds.h"

#include <functional>
#include <map>
#include <thread>
#include <vector>

#include "tools/datagen/audio.h"

namespace {

using Layers = std::vector<Layer>;

// Fills the fields that every effect sets; attack, vibrato and lowpass keep their Layer defaults
// unless a builder sets them.
Layer Tone(Wave w, double f0, double f1, double at, double len, double decay, double vol) {
    Layer l;
    l.wave = w;
    l.startHz = f0;
    l.endHz = f1;
    l.at = at;
    l.length = len;
    l.decay = decay;
    l.volume = vol;
    return l;
}

Layer Hiss(double at, double len, double decay, double vol, double lowpass) {
    // A noise layer has both pitch arguments fixed at 1 and the extra lowpass value stored on the
    // layer.
    Layer l = Tone(Wave::Noise, 1, 1, at, len, decay, vol);
    l.lowpass = lowpass;
    return l;
}

// A footstep family: one soft thump with a material-coloured noise burst.
Layers Step(double body, double grit, double lowpass, double pace) {
    // pace scales both lengths, so running steps at 0.6 give a 0.042 thump and a 0.054 hiss. The
    // thump falls to 60% of body, so 110 ends at 66.
    return {Tone(Wave::Sine, body, body * 0.6, 0, 0.07 * pace, 40, 0.5),
            Hiss(0.005, 0.09 * pace, 35, grit, lowpass)};
}

Layers Cry(double f0, double f1, double len, Wave w, double vibrato) {
    // Every cry shares decay 3, volume 0.45, attack 0.03, lowpass 0.4 and 9 Hz vibrato of the
    // given depth; bat_cry, for example, rises from 3000 to 3400.
    Layer l = Tone(w, f0, f1, 0, len, 3, 0.45);
    l.attack = 0.03;
    l.vibratoHz = 9;
    l.vibratoDepth = vibrato;
    l.lowpass = 0.4;
    return {l};
}

Layers Death(double f0, Wave w) {
    // The tone falls to 30% of its start, so 300 ends at 90. A short noise layer starts at the
    // same moment.
    Layer l = Tone(w, f0, f0 * 0.3, 0, 0.6, 3, 0.5);
    l.lowpass = 0.35;
    return {l, Hiss(0, 0.25, 12, 0.25, 0.2)};
}

// Note i starts i * gap in, so the coins notes start at 0, 0.05 and 0.1. A single-note chime uses
// gap 0.
Layers Chime(std::vector<double> notes, double gap, double len, Wave w) {
    Layers out;
    for (std::size_t i = 0; i < notes.size(); ++i)
        out.push_back(Tone(w, notes[i], notes[i], i * gap, len, 5, 0.35));
    return out;
}

// Every effect by name; the names become file names.
const std::map<std::string, Layers>& Effects() {
    // The map is a static local built once on the first call. Because std::map orders entries by
    // name, iteration order in WriteSounds is alphabetical. The machine entry takes the only layer
    // of a one-note chime.
    static const std::map<std::string, Layers> effects = {
        {"click", {Tone(Wave::Square, 1200, 900, 0, 0.03, 60, 0.25)}},
        {"cursor", {Tone(Wave::Square, 880, 880, 0, 0.05, 40, 0.25)}},
        {"decide", Chime({660, 990}, 0.06, 0.15, Wave::Square)},
        {"cancel", Chime({660, 440}, 0.06, 0.15, Wave::Square)},
        {"buzz", {Tone(Wave::Saw, 120, 110, 0, 0.25, 6, 0.4)}},
        {"pickup", {Tone(Wave::Sine, 600, 1400, 0, 0.09, 20, 0.45)}},
        {"coins", Chime({1320, 1760, 2640}, 0.05, 0.25, Wave::Sine)},
        {"morning", Chime({523, 659, 784, 1046}, 0.14, 0.6, Wave::Triangle)},
        {"evening", Chime({784, 659, 523, 392}, 0.18, 0.7, Wave::Sine)},
        {"hit", {Tone(Wave::Sine, 180, 60, 0, 0.12, 25, 0.7), Hiss(0, 0.08, 40, 0.35, 0.5)}},
        {"tally",
         {Tone(Wave::Square, 1500, 1500, 0, 0.02, 80, 0.2),
          Tone(Wave::Square, 1500, 1500, 0.06, 0.02, 80, 0.2)}},
        {"ding", Chime({1568}, 0, 0.4, Wave::Sine)},
        {"fanfare", Chime({523, 659, 784, 1046, 784, 1046}, 0.11, 0.5, Wave::Square)},
        {"jump", {Tone(Wave::Square, 300, 700, 0, 0.14, 10, 0.3)}},
        {"dash", {Hiss(0, 0.25, 10, 0.35, 0.15), Tone(Wave::Sine, 200, 400, 0, 0.2, 10, 0.2)}},
        {"till", {Hiss(0, 0.2, 14, 0.45, 0.25), Tone(Wave::Sine, 150, 90, 0, 0.1, 30, 0.3)}},
        {"water", {Hiss(0, 0.35, 8, 0.4, 0.08), Tone(Wave::Sine, 900, 400, 0, 0.15, 20, 0.15)}},
        {"plant", {Tone(Wave::Sine, 220, 140, 0, 0.1, 25, 0.5), Hiss(0, 0.06, 40, 0.2, 0.3)}},
        {"swing", {Hiss(0, 0.18, 12, 0.4, 0.12), Tone(Wave::Sine, 500, 250, 0, 0.15, 15, 0.1)}},
        {"hurt", {Tone(Wave::Square, 500, 200, 0, 0.2, 10, 0.35)}},
        {"death", {Tone(Wave::Triangle, 600, 80, 0, 1.2, 2.5, 0.5)}},
        {"eat",
         {Hiss(0, 0.07, 30, 0.4, 0.3), Hiss(0.12, 0.07, 30, 0.4, 0.3),
          Hiss(0.24, 0.07, 30, 0.4, 0.3)}},
        {"walk_earth", Step(110, 0.25, 0.12, 1.0)},
        {"walk_wood", Step(240, 0.12, 0.3, 1.0)},
        {"walk_stone", Step(160, 0.3, 0.5, 1.0)},
        {"walk_metal",
         {Tone(Wave::Triangle, 900, 860, 0, 0.08, 30, 0.25), Hiss(0, 0.05, 50, 0.2, 0.7)}},
        {"walk_sand", Step(90, 0.35, 0.06, 1.2)},
        {"run_earth", Step(120, 0.3, 0.14, 0.6)},
        {"run_wood", Step(260, 0.15, 0.3, 0.6)},
        {"run_stone", Step(170, 0.35, 0.5, 0.6)},
        {"run_metal",
         {Tone(Wave::Triangle, 950, 900, 0, 0.05, 40, 0.25), Hiss(0, 0.04, 60, 0.2, 0.7)}},
        {"run_sand", Step(95, 0.4, 0.06, 0.7)},
        {"place_earth", {Tone(Wave::Sine, 130, 70, 0, 0.12, 20, 0.6), Hiss(0, 0.1, 25, 0.3, 0.1)}},
        {"place_wood", {Tone(Wave::Triangle, 300, 220, 0, 0.1, 25, 0.5)}},
        {"place_stone", {Tone(Wave::Sine, 200, 120, 0, 0.1, 25, 0.6), Hiss(0, 0.05, 40, 0.3, 0.6)}},
        {"place_metal", {Tone(Wave::Triangle, 1100, 1000, 0, 0.2, 12, 0.3)}},
        {"place_sand", {Hiss(0, 0.15, 15, 0.45, 0.07)}},
        {"dig_earth", {Hiss(0, 0.12, 20, 0.5, 0.1), Tone(Wave::Sine, 100, 70, 0, 0.08, 30, 0.4)}},
        {"dig_wood", {Tone(Wave::Square, 260, 200, 0, 0.06, 40, 0.3), Hiss(0, 0.05, 50, 0.2, 0.4)}},
        {"dig_stone",
         {Tone(Wave::Triangle, 700, 500, 0, 0.07, 40, 0.35), Hiss(0, 0.05, 50, 0.35, 0.8)}},
        {"dig_metal",
         {Tone(Wave::Triangle, 1400, 1300, 0, 0.15, 20, 0.3), Hiss(0, 0.03, 80, 0.3, 0.9)}},
        {"splash", {Hiss(0, 0.3, 10, 0.45, 0.1), Tone(Wave::Sine, 700, 300, 0, 0.12, 20, 0.2)}},
        {"slime_cry", Cry(300, 200, 0.3, Wave::Sine, 0.08)},
        {"slime_death", Death(300, Wave::Sine)},
        {"chick_cry", Cry(2200, 1800, 0.15, Wave::Sine, 0.05)},
        {"chick_death", Death(1800, Wave::Sine)},
        {"hen_cry", Cry(900, 700, 0.25, Wave::Square, 0.06)},
        {"hen_death", Death(800, Wave::Square)},
        {"window", {Tone(Wave::Square, 500, 900, 0, 0.08, 25, 0.25)}},
        {"chest",
         {Tone(Wave::Saw, 180, 260, 0, 0.25, 8, 0.3),
          Tone(Wave::Triangle, 600, 600, 0.18, 0.1, 30, 0.2)}},
        {"break", {Tone(Wave::Square, 800, 200, 0, 0.2, 12, 0.35), Hiss(0, 0.15, 20, 0.4, 0.7)}},
        {"cast", {Hiss(0, 0.3, 8, 0.35, 0.12), Tone(Wave::Sine, 1200, 500, 0.2, 0.15, 15, 0.2)}},
        {"bite",
         {Tone(Wave::Sine, 500, 900, 0, 0.06, 30, 0.4),
          Tone(Wave::Sine, 500, 900, 0.1, 0.06, 30, 0.4)}},
        {"catch", Chime({784, 988, 1175}, 0.07, 0.3, Wave::Triangle)},
        {"switch",
         {Tone(Wave::Square, 1500, 1500, 0, 0.02, 90, 0.3),
          Tone(Wave::Square, 900, 900, 0.04, 0.02, 90, 0.3)}},
        {"piano_c", {Tone(Wave::Triangle, 523, 523, 0, 0.9, 3.5, 0.45)}},
        {"piano_e", {Tone(Wave::Triangle, 659, 659, 0, 0.9, 3.5, 0.45)}},
        {"piano_g", {Tone(Wave::Triangle, 784, 784, 0, 0.9, 3.5, 0.45)}},
        {"drum_low", {Tone(Wave::Sine, 120, 50, 0, 0.4, 8, 0.7)}},
        {"drum_mid", {Tone(Wave::Sine, 200, 90, 0, 0.3, 10, 0.6)}},
        {"drum_snare",
         {Hiss(0, 0.25, 14, 0.5, 0.5), Tone(Wave::Triangle, 240, 180, 0, 0.1, 25, 0.3)}},
        {"cow_cry", Cry(160, 120, 0.7, Wave::Saw, 0.03)},
        {"cow_death", Death(160, Wave::Saw)},
        {"sheep_cry", Cry(520, 480, 0.5, Wave::Saw, 0.09)},
        {"sheep_death", Death(500, Wave::Saw)},
        {"pig_cry", Cry(330, 260, 0.3, Wave::Square, 0.12)},
        {"pig_death", Death(330, Wave::Square)},
        {"magic", Chime({880, 1320, 1760, 2640}, 0.05, 0.4, Wave::Sine)},
        {"rain", {Hiss(0, 0.8, 2.5, 0.45, 0.2), Hiss(0.1, 0.6, 3, 0.2, 0.6)}},
        {"grow", {Tone(Wave::Sine, 300, 1200, 0, 0.6, 3, 0.35)}},
        {"blast", {Hiss(0, 0.7, 4, 0.7, 0.15), Tone(Wave::Sine, 90, 40, 0, 0.5, 5, 0.6)}},
        {"warp",
         {Tone(Wave::Sine, 200, 1600, 0, 0.5, 2, 0.3),
          Tone(Wave::Sine, 300, 2400, 0.05, 0.5, 2, 0.2)}},
        {"teleport", {Tone(Wave::Sine, 1600, 200, 0, 0.5, 2, 0.3), Hiss(0, 0.4, 5, 0.15, 0.3)}},
        {"machine",
         {Tone(Wave::Square, 300, 300, 0, 0.05, 40, 0.3),
          Tone(Wave::Square, 400, 400, 0.08, 0.05, 40, 0.3), Chime({1200}, 0, 0.3, Wave::Sine)[0]}},
        {"spikes", {Tone(Wave::Saw, 900, 300, 0, 0.15, 15, 0.35), Hiss(0, 0.1, 30, 0.3, 0.8)}},
        {"conveyor", {Tone(Wave::Square, 80, 80, 0, 0.2, 6, 0.2), Hiss(0, 0.2, 8, 0.15, 0.3)}},
        {"bones_cry",
         {Tone(Wave::Square, 700, 650, 0, 0.05, 40, 0.3),
          Tone(Wave::Square, 650, 600, 0.08, 0.05, 40, 0.3)}},
        {"bones_death",
         {Hiss(0, 0.3, 10, 0.4, 0.7), Tone(Wave::Square, 600, 200, 0, 0.3, 8, 0.25)}},
        {"bat_cry", Cry(3000, 3400, 0.12, Wave::Sine, 0.1)},
        {"bat_death", Death(3000, Wave::Sine)},
        {"shade_cry", Cry(110, 90, 0.8, Wave::Saw, 0.15)},
        {"shade_death", Death(110, Wave::Saw)},
        {"sparkle", Chime({2093, 2637, 3136}, 0.04, 0.2, Wave::Sine)},
        {"bird", Cry(2600, 3200, 0.2, Wave::Sine, 0.2)},
        {"wind", {Hiss(0, 1.2, 1.5, 0.35, 0.03)}},
        {"cricket",
         {Tone(Wave::Square, 4200, 4200, 0, 0.05, 20, 0.15),
          Tone(Wave::Square, 4200, 4200, 0.1, 0.05, 20, 0.15)}},
    };
    return effects;
}

// The SE list: index -> effect name. Indexes the game never plays take the click.
std::vector<std::string> SeNames() {
    // Every index starts as "click" so the list always has kSeCount entries. Effects missing from
    // the map below, such as decide and cancel, still get files but no SE index.
    std::vector<std::string> names(kSeCount, "click");
    const std::map<int, std::string> used = {
        {1, "cursor"},       {2, "buzz"},         {3, "pickup"},       {4, "coins"},
        {6, "morning"},      {7, "hit"},          {8, "tally"},        {9, "ding"},
        {10, "fanfare"},     {11, "jump"},        {12, "dash"},        {13, "till"},
        {14, "water"},       {15, "plant"},       {16, "swing"},       {17, "hurt"},
        {20, "death"},       {21, "eat"},         {23, "walk_earth"},  {24, "walk_wood"},
        {25, "walk_stone"},  {26, "walk_metal"},  {27, "walk_sand"},   {28, "run_earth"},
        {29, "run_wood"},    {30, "run_stone"},   {31, "run_metal"},   {32, "run_sand"},
        {33, "place_earth"}, {34, "place_wood"},  {35, "place_stone"}, {36, "place_metal"},
        {37, "place_sand"},  {38, "dig_earth"},   {39, "dig_wood"},    {40, "dig_stone"},
        {41, "dig_metal"},   {42, "splash"},      {44, "slime_cry"},   {45, "slime_death"},
        {47, "chick_cry"},   {48, "chick_death"}, {50, "hen_cry"},     {51, "hen_death"},
        {52, "window"},      {54, "chest"},       {55, "break"},       {56, "cast"},
        {57, "bite"},        {58, "catch"},       {59, "switch"},      {60, "piano_c"},
        {61, "piano_e"},     {62, "piano_g"},     {63, "drum_low"},    {64, "drum_mid"},
        {65, "drum_snare"},  {68, "cow_cry"},     {69, "cow_death"},   {71, "sheep_cry"},
        {72, "sheep_death"}, {74, "pig_cry"},     {75, "pig_death"},   {76, "magic"},
        {77, "rain"},        {78, "grow"},        {79, "blast"},       {80, "evening"},
        {81, "warp"},        {82, "teleport"},    {83, "machine"},     {84, "spikes"},
        {85, "conveyor"},    {89, "bones_cry"},   {90, "bones_death"}, {92, "bat_cry"},
        {93, "bat_death"},   {96, "shade_cry"},   {97, "shade_death"}, {99, "sparkle"},
    };
    // Each index must be below kSeCount, because names[index] is written without a bounds check.
    for (const auto& [index, name] : used)
        names[index] = name;
    return names;
}

// The seven tracks: 0 meadow (the first record), 1-2 more overworld moods, 3 the
// sub-maps, 4 night, 5 the last fight, 6 the title.
std::vector<TrackStyle> TrackStyles() {
    // The position in this list is the track number used by MusicPath and MusicLoopMs. The list
    // needs at least kBgmCount entries, because WriteSounds reads styles[track] for each track.
    return {
        {112, 60, false, {0, 4, 5, 3}, 8, Wave::Square, Wave::Triangle, 0.6, 0.1, 11},
        {96, 62, false, {0, 3, 4, 0, 5, 3, 1, 4}, 8, Wave::Triangle, Wave::Triangle, 0.45, 0.2, 22},
        {128, 57, true, {0, 5, 2, 6}, 8, Wave::Saw, Wave::Square, 0.7, 0.0, 33},
        {84, 55, true, {0, 3, 0, 4}, 8, Wave::Sine, Wave::Triangle, 0.35, 0.0, 44},
        {72, 64, true, {0, 5, 3, 4}, 8, Wave::Sine, Wave::Sine, 0.25, 0.15, 55},
        {150, 52, true, {0, 6, 5, 4}, 8, Wave::Saw, Wave::Saw, 0.9, 0.0, 66},
        {104, 60, false, {0, 5, 3, 4, 0, 5, 1, 4}, 8, Wave::Square, Wave::Triangle, 0.55, 0.15, 77},
    };
}

}  // namespace

std::string EffectPath(const std::string& name) {
    // For example, "cursor" becomes Data/Sound/se_cursor.wav.
    return "Data/Sound/se_" + name + ".wav";
}

std::string MusicPath(int track) {
    // For example, track 3 becomes Data/Sound/music3.ogg.
    return "Data/Sound/music" + std::to_string(track) + ".ogg";
}

int MusicLoopMs(int track) {
    // TrackStyles is rebuilt on each call, and at() throws std::out_of_range for a track outside 0
    // to 6.
    return LoopStartMs(TrackStyles().at(track));
}

void WriteSounds(Output* out) {
    // The music is the slow part: one thread per track.
    std::vector<std::thread> workers;
    std::vector<TrackStyle> styles = TrackStyles();
    for (int track = 0; track < kBgmCount; ++track)
        workers.emplace_back([out, track, style = styles[track]] {
            Music music = Compose(style);
            // Each track passes a different seed, its base plus the track number.
            std::vector<std::uint8_t> bytes = OggVorbisFile(music, 0x4252u + track);
            // An empty encoding records a failure, and the empty file is still written afterwards.
            if (bytes.empty()) out->Fail("cannot encode " + MusicPath(track));
            out->WriteBytes(MusicPath(track), bytes);
        });
    // Seeds start at 1 and step once per effect in name order. Adding or renaming an effect
    // changes the seed passed to every effect sorted after it.
    std::uint32_t seed = 1;
    for (const auto& [name, layers] : Effects())
        out->WriteBytes(EffectPath(name), WaveFile(Render(layers, seed++)));

    Table se;
    std::vector<std::string> names = SeNames();
    // A count line of 100 comes first, then one entry per index, each with play type 1, from start
    // 1 and loop 0.
    se.Ints({kSeCount});
    for (const std::string& name : names)
        AddSoundEntry(&se, 1, 1, 0, EffectPath(name));
    out->WriteTable(sound_paths::kSeList, se);

    Table se2;
    // The SE2 list holds these four ambience effects in this order.
    const std::vector<std::string> ambience = {"bird", "wind", "splash", "cricket"};
    se2.Ints({static_cast<int>(ambience.size())});
    for (const std::string& name : ambience)
        AddSoundEntry(&se2, 1, 1, 0, EffectPath(name));
    out->WriteTable(sound_paths::kSe2List, se2);

    Table bgm;
    bgm.Ints({kBgmCount});
    // BGM entries use play type 3 and each track's loop start in milliseconds.
    for (int track = 0; track < kBgmCount; ++track)
        AddSoundEntry(&bgm, 3, 1, MusicLoopMs(track), MusicPath(track));
    out->WriteTable(sound_paths::kBgmList, bgm);
    // The threads are joined last, so the lists are written while tracks may still be encoding.
    // The function returns only after every music file has been written, so out is still valid for
    // every thread.
    for (std::thread& worker : workers)
        worker.join();
}
