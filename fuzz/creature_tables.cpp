// Arbitrary creature animation lists and type tables through the creature loader, without
// a window (no picture decodes into a graph: the cells' handles stay empty). The input is
// split at its first zero byte: the animation list before it, the type table after it
// (none without one). Whatever loaded must stay usable: every type spawns or is refused,
// and the creatures step, are hit and are counted without reading past the tables. A few
// kilobytes of list must not make the loader take gigabytes (the run's memory limit).
#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "engine/core/random.h"
#include "engine/core/system_state.h"
#include "fuzz/memory_files.h"
#include "game/framework/table_reader.h"
#include "game/play/creatures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // No window here: loading a picture must never wait for one to become active.
    gSystemState.run.window.active = 1;
    auto [list, types] = memory_files::SplitAtFirstZero(data, size);
    // Moved in, not copied: the tables run to kilobytes.
    memory_files::Bytes files;
    files.emplace("assets.txt", "s,anims.txt\r\ns,types.txt\r\n");
    files.emplace("anims.txt", std::move(list));
    files.emplace("types.txt", std::move(types));
    memory_files::Serve(std::move(files));
    SeedRandom(static_cast<std::uint32_t>(size));

    // One manager for the whole run: loading replaces its tables and clears its 999
    // records in place.
    static CreatureManager creatures;
    {
        TableReader assets("assets.txt");
        creatures.LoadCreatures(assets);
    }
    if (!memory_files::AllClosed()) __builtin_trap();
    // Read through the const view: records handed out for writing count as all in use.
    if (std::as_const(creatures).Records().size() != kCreatureRecordCount) __builtin_trap();
    if (creatures.TypeCount() < 0 || creatures.TypeCount() > 1024) __builtin_trap();
    if (creatures.Animations().size() > 1024) __builtin_trap();

    for (int type = -1; type <= kCreatureTypeCount; ++type)
        creatures.SpawnCreature(type, 64 * (type + 2), 64);
    for (int frame = 0; frame < 4; ++frame)
        creatures.UpdateCreatures(200, 64);
    int hitType = 0;
    creatures.HitCreaturesAt(70, 70, 5, 0, 0, hitType, true);
    creatures.KeepCreaturesOutOfWalls([](int x, int) { return x % 3 != 0; });
    creatures.CountMonsters();
    creatures.CountAnimals();
    for (int k = -1; k <= kCreatureTypeValues; ++k)
        creatures.TypeValue(kCreatureTypeCount / 2, k);
    creatures.ClearAllCreatures();
    // The files go with the run that made them: a run that frees what it allocates is not
    // run a second time to look for a leak.
    memory_files::Serve({});
    return 0;
}
