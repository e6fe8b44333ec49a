#include "tools/datagen/maps.h"

#include <cmath>

#include "tools/datagen/game_rules.h"
#include "tools/datagen/layout.h"

namespace {

constexpr int N = rules::kMapSize;

// Deterministic choices for the layouts.
class Dice {
public:
    explicit Dice(std::uint32_t seed) : state_(seed * 747796405u + 2891336453u) {}
    int Below(int n) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<int>(state_ % static_cast<std::uint32_t>(n));
    }

private:
    std::uint32_t state_;
};

class Builder {
public:
    Builder() { map_.terrain.assign(N * N, 0), map_.objects.assign(N * N, 0); }
    int& Terrain(int r, int c) { return map_.terrain[r * N + c]; }
    int& Object(int r, int c) { return map_.objects[r * N + c]; }
    void Floor(int r0, int c0, int h, int w, int terrain) {
        for (int r = r0; r < r0 + h; ++r)
            for (int c = c0; c < c0 + w; ++c)
                Terrain(r, c) = terrain, Object(r, c) = 0;
    }
    // A room: floor with a wall ring one cell inside the rectangle's edge.
    void Room(int r0, int c0, int h, int w, int terrain, int wall) {
        for (int r = r0; r < r0 + h; ++r)
            for (int c = c0; c < c0 + w; ++c) {
                Terrain(r, c) = terrain;
                bool edge = r == r0 || c == c0 || r == r0 + h - 1 || c == c0 + w - 1;
                if (edge && Object(r, c) == 0) Object(r, c) = wall;
            }
    }
    void Opening(int r, int c) { Object(r, c) = 0; }
    MapPattern Take() { return std::move(map_); }

private:
    MapPattern map_;
};

// The themes of the ten sub-maps: floor, corridor floor, wall and the things set about.
struct Theme {
    int floor, corridor, wall;
    std::vector<int> props;
};

const Theme kThemes[10] = {
    {42, 40, 1, {77, 508, 509}},               // 1 crystal cave
    {6, 5 + 1, 3, {125, 120, 121, 94}},        // 2 sunken library
    {4, 17, 511, {510, 515, 518}},             // 3 desert ruins
    {12, 43, 1, {45, 508, 509}},               // 4 ice cavern
    {11, 44, 1, {16, 26, 142, 508}},           // 5 mushroom grotto
    {7, 8, 6, {516, 523, 522, 94}},            // 6 forge
    {2, 9, 4, {370, 371, 373, 512}},           // 7 garden temple
    {13, 45, 1, {519, 518, 17}},               // 8 catacombs
    {9, 63, 6, {510, 511, 94, 133}},           // 9 gold vault
    {85, 115, 12 + 760, {180, 183, 186, 94}},  // 10 sky shrine
};

// A sub-map: rooms on a 3 x 3 grid joined by corridors, the return door in the middle of
// the first room's top wall with free floor below it, chests and (in maps 5 and 10) the
// display stand in the far rooms.
MapPattern ThemedMap(int n) {
    const Theme& theme = kThemes[n - 1];
    Dice dice(static_cast<std::uint32_t>(n) * 97u);
    Builder b;
    int centresR[3], centresC[3];
    for (int k = 0; k < 3; ++k)
        centresR[k] = 16 + k * 33, centresC[k] = 16 + k * 33;
    // Corridors first, three wide, between neighbouring room centres.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            if (j < 2)
                b.Floor(centresR[i] - 1, centresC[j], 3, centresC[j + 1] - centresC[j] + 1,
                        theme.corridor);
            if (i < 2)
                b.Floor(centresR[i], centresC[j] - 1, centresR[i + 1] - centresR[i] + 1, 3,
                        theme.corridor);
        }
    // Rooms, with openings where the corridors arrive.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            int h = 13 + dice.Below(8), w = 13 + dice.Below(8);
            int r0 = centresR[i] - h / 2, c0 = centresC[j] - w / 2;
            b.Room(r0, c0, h, w, theme.floor, theme.wall);
            for (int k = -1; k <= 1; ++k) {
                b.Opening(r0, centresC[j] + k), b.Opening(r0 + h - 1, centresC[j] + k);
                b.Opening(centresR[i] + k, c0), b.Opening(centresR[i] + k, c0 + w - 1);
            }
            // A few of the theme's things inside, clear of the walls and corridors.
            for (int p = 0; p < 6; ++p) {
                int r = r0 + 2 + dice.Below(h - 4), c = c0 + 2 + dice.Below(w - 4);
                if (r != centresR[i] && c != centresC[j])
                    b.Object(r, c) = theme.props[p % theme.props.size()];
            }
        }
    // Close the outer openings of the rooms at the map's edge (no corridor beyond).
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c)
            if (b.Terrain(r, c) != 0 && (r == 0 || c == 0 || r == N - 1 || c == N - 1))
                b.Object(r, c) = theme.wall;
    // The return door: in the first room, two rows below its top wall.
    int doorR = centresR[0] - 3, doorC = centresC[0];
    b.Object(doorR, doorC) = rules::kReturnDoor;
    b.Object(doorR + 1, doorC) = 0;
    b.Object(doorR, doorC - 1) = 0;
    b.Object(doorR, doorC + 1) = 0;
    // Loot chests in three far rooms; the key stand in maps 5 and 10.
    const int chestRooms[3][2] = {{2, 2}, {0, 2}, {2, 0}};
    for (const auto& room : chestRooms)
        b.Object(centresR[room[0]] + 2, centresC[room[1]] + 2) = rules::kTemplateChest;
    if (n == 5 || n == 10) b.Object(centresR[1] + 2, centresC[1] + 2) = rules::kTemplateStand;
    return b.Take();
}

// The last map: a round arena lit by crystal lamps; the player arrives at row 51,
// column 50.
MapPattern LastMap() {
    Builder b;
    for (int r = 0; r < N; ++r)
        for (int c = 0; c < N; ++c) {
            int dr = r - 50, dc = c - 50;
            int d2 = dr * dr + dc * dc;
            if (d2 <= 40 * 40) b.Terrain(r, c) = d2 <= 12 * 12 ? 9 : 44;
            if (d2 > 38 * 38 && d2 <= 40 * 40) b.Object(r, c) = 6;
        }
    for (int k = 0; k < 12; ++k) {
        int r = 50 + static_cast<int>(28 * std::cos(k * 0.5236)),
            c = 50 + static_cast<int>(28 * std::sin(k * 0.5236));
        b.Object(r, c) = k % 2 ? 509 : 508;
    }
    b.Object(44, 50) = rules::kReturnDoor;
    return b.Take();
}

}  // namespace

MapPattern SubMap(int n) {
    return n == 11 ? LastMap() : ThemedMap(n);
}

MapPattern StartStructure() {
    Builder b;
    Dice dice(28);
    // Terrain 0 keeps the world's ground; the objects of the whole square are replaced.
    // A cobbled plaza at the centre with a lantern ring and a fountain.
    b.Floor(42, 42, 17, 17, 7);
    b.Object(50, 50) = 512;
    for (int k = 0; k < 4; ++k)
        b.Object(43 + (k / 2) * 14, 43 + (k % 2) * 14) = 94;
    // Roads to the square's edges.
    b.Floor(49, 0, 3, 100, 17);
    b.Floor(0, 49, 100, 3, 17);
    b.Floor(42, 42, 17, 17, 7);
    b.Object(50, 50) = 512;
    // Four houses: plank floors, wood walls, a door gap facing the road, a bed inside.
    const int houses[4][2] = {{20, 20}, {20, 64}, {64, 20}, {64, 64}};
    for (const auto& h : houses) {
        b.Room(h[0], h[1], 12, 16, 6, 3);
        int doorC = h[1] + 8;
        int doorR = h[0] < 50 ? h[0] + 11 : h[0];
        b.Opening(doorR, doorC), b.Opening(doorR, doorC - 1);
        b.Object(h[0] + 3, h[1] + 3) = 55, b.Object(h[0] + 4, h[1] + 3) = 56;
        b.Object(h[0] + 3, h[1] + 12) = 120, b.Object(h[0] + 4, h[1] + 11) = 121;
        b.Object(h[0] + 2, h[1] + 7) = 17;
    }
    // A workshop corner by the plaza: a workbench, a recipe stand, a notice board, a
    // selling box and a music box (none of them keeps contents of its own).
    b.Object(46, 44) = 7, b.Object(46, 46) = 140, b.Object(46, 54) = 176, b.Object(46, 56) = 33;
    b.Object(54, 44) = 34;
    // Fields of tilled soil with growing crops, fenced.
    for (int f = 0; f < 2; ++f) {
        int r0 = 36, c0 = f ? 60 : 22;
        b.Floor(r0, c0, 8, 18, 15);
        for (int r = r0 + 1; r < r0 + 7; r += 2)
            for (int c = c0 + 1; c < c0 + 17; ++c)
                b.Object(r, c) = f ? 61 : 22;
    }
    // Trees and flowers around, leaving the roads clear.
    for (int k = 0; k < 120; ++k) {
        int r = dice.Below(N), c = dice.Below(N);
        if (b.Terrain(r, c) != 0 || b.Object(r, c) != 0) continue;
        b.Object(r, c) = k % 3 == 0 ? 2 : k % 3 == 1 ? 30 + k % 3 : 13;
    }
    return b.Take();
}

void WriteMaps(Output* out) {
    auto write = [&](const std::string& path, const MapPattern& map) {
        Table t;
        t.Ints(map.terrain);
        t.Ints(map.objects);
        out->WriteTable(path, t);
    };
    for (int n = 1; n <= 11; ++n)
        write(layout::SubMapPath(n), SubMap(n));
    write(layout::kStartStructure, StartStructure());
}
