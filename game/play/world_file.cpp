#include "game/play/world_file.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

#include "game/framework/save_file.h"
#include "game/framework/table_reader.h"

namespace {

constexpr int kLayerDigits = 3;
constexpr int kInfoDigits = 10;
// The longest lines the reader takes, line ends not counted.
constexpr std::int64_t kLayerLineLimit = 36'000'004;
constexpr std::int64_t kInfoLineLimit = 132;
constexpr std::size_t kChunkBytes = 1 << 20;
// Reading goes in smaller pieces: a piece is parsed as it comes, so a larger one saves only
// calls, and a small file costs no megabyte.
constexpr std::size_t kReadChunkBytes = 1 << 16;

constexpr int kReturnDoor = 502;
constexpr int kTemplateStand = 700;
constexpr int kTemplateChest = 701;
constexpr int kDisplayStand = 156;
constexpr int kStorageChest = 504;
constexpr int kStandItem = 599;
// Sub-map 11 always receives the player in its middle: row 50, column 50.
constexpr CellIndex kLastSubMapArrival = 50 * kWorldWidth + 50;

// The decoration rolls, in order: a roll of 1 in n + 1 puts the object on the cell.
struct DecorationRoll {
    int n;
    int object;
};
constexpr DecorationRoll kDecorationRolls[] = {
    {10, 71}, {30, 508}, {30, 509}, {30, 518}, {30, 519}, {40, 40},  {60, 77},
    {90, 78}, {100, 79}, {30, 520}, {30, 521}, {30, 522}, {30, 523}, {30, 524},
};

bool KeepsItsObject(int object) {
    switch (object) {
        case 502:
        case 503:
        case 506:
        case 507:
        case kTemplateStand:
        case kTemplateChest:
            return true;
        default:
            return false;
    }
}

// Collects a file's bytes in large pieces before they go to the disk.
class ChunkWriter {
public:
    explicit ChunkWriter(const FileChunkSink& sink) : sink_(sink) { buffer_.resize(kChunkBytes); }

    // Room for `bytes` more without a flush; false once a write failed.
    bool Reserve(std::size_t bytes) {
        if (used_ + bytes > buffer_.size()) return Flush();
        return ok_;
    }
    void Put(char c) { buffer_[used_++] = c; }
    bool Flush() {
        if (ok_ && used_ > 0) ok_ = sink_(std::string_view(buffer_.data(), used_));
        used_ = 0;
        return ok_;
    }

private:
    const FileChunkSink& sink_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// "i," and every value with exactly `digits` digits, joined by ",", and CR LF.
bool WriteNumberLine(ChunkWriter& out, std::span<const std::int32_t> values, int digits) {
    if (!out.Reserve(2)) return false;
    out.Put('i');
    out.Put(',');
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!out.Reserve(static_cast<std::size_t>(digits) + 1)) return false;
        if (i > 0) out.Put(',');
        std::uint32_t value = values[i] < 0 ? 0u : static_cast<std::uint32_t>(values[i]);
        char field[kInfoDigits];
        for (int k = digits - 1; k >= 0; --k) {
            field[k] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        for (int k = 0; k < digits; ++k)
            out.Put(field[k]);
    }
    if (!out.Reserve(2)) return false;
    out.Put('\r');
    out.Put('\n');
    return true;
}

// Hands out a data file's bytes in pieces. The buffer is left uncleared: only what a read
// filled is ever handed out.
class ChunkReader {
public:
    explicit ChunkReader(DataFileHandle file)
        : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kReadChunkBytes)) {}

    // The unread bytes of the current piece, reading the next one when it is used up; an
    // empty piece at the end of the file.
    std::string_view Piece() {
        if (position_ == end_) {
            end_ = ReadDataFile(buffer_.get(), 1, kReadChunkBytes, file_);
            position_ = 0;
        }
        return std::string_view(buffer_.get() + position_, end_ - position_);
    }
    void Consume(std::size_t bytes) { position_ += bytes; }
    // The next byte, or -1 at the end of the file.
    int Next() {
        std::string_view piece = Piece();
        if (piece.empty()) return -1;
        Consume(1);
        return static_cast<unsigned char>(piece[0]);
    }

private:
    DataFileHandle file_;
    std::unique_ptr<char[]> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

// Reads one "i," line of exactly values.size() decimal values from 0 to `limit`, ended by
// CR LF. False for anything else: the last line too must end in CR LF, or a file cut after
// a digit of its last value would pass for whole.
bool ReadNumberLine(ChunkReader& in, std::span<std::int32_t> values, std::int64_t limit,
                    std::int64_t lineLimit) {
    if (in.Next() != 'i' || in.Next() != ',') return false;
    std::int64_t length = 2;
    std::size_t stored = 0;
    std::int64_t value = 0;
    int digits = 0;
    for (;;) {
        const std::string_view piece = in.Piece();
        if (piece.empty()) return false;
        for (std::size_t i = 0; i < piece.size(); ++i) {
            const char c = piece[i];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                // Leading zeros keep the value small: the length is checked as it grows.
                if (value > limit || length + ++digits > lineLimit) return false;
                continue;
            }
            length += digits + 1;
            if (digits == 0 || stored == values.size() || length > lineLimit + 1) return false;
            values[stored++] = static_cast<std::int32_t>(value);
            value = 0;
            digits = 0;
            if (c == ',') continue;
            if (c != '\r' || stored != values.size()) return false;
            in.Consume(i + 1);
            return in.Next() == '\n';
        }
        in.Consume(piece.size());
    }
}

bool WriteWorldLines(const FileChunkSink& sink, std::span<const std::int32_t> terrain,
                     std::span<const std::int32_t> objects, const WorldInfo& info) {
    ChunkWriter out(sink);
    return WriteNumberLine(out, terrain, kLayerDigits) &&
           WriteNumberLine(out, objects, kLayerDigits) && WriteNumberLine(out, info, kInfoDigits) &&
           out.Flush();
}

// Reads one pattern line of exactly `count` ids below 1000.
bool ReadPatternLine(TableReader& reader, std::vector<int>& ids, int count) {
    // One more than the pattern holds, so that a line too long is refused; -1 marks what no
    // value reached, since a read id is never negative here.
    ids.assign(static_cast<std::size_t>(count) + 1, -1);
    if (reader.ReadLongTableLine(std::span<int>(ids.data(), ids.size()), {}, 4 * count + 4))
        return false;
    if (ids[static_cast<std::size_t>(count)] != -1) return false;
    ids.pop_back();
    for (int id : ids)
        if (id < 0 || id >= kTileIdLimit) return false;
    return true;
}

bool FileOpens(const std::string& path) {
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file == 0) return false;
    CloseDataFile(file);
    return true;
}

}  // namespace

bool WriteWorldLayers(const std::string& path, std::span<const std::int32_t> terrain,
                      std::span<const std::int32_t> objects, const WorldInfo& info) {
    if (terrain.size() != objects.size()) return false;
    return ReplaceFileAtomicallyStreamed(path, [&](const FileChunkSink& sink) {
        return WriteWorldLines(sink, terrain, objects, info);
    });
}

bool ReadWorldLayers(const std::string& path, WorldLayersView world) {
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file == 0 || world.info == nullptr) return false;
    ChunkReader in(file);
    const bool good =
        ReadNumberLine(in, world.terrain, kTileIdLimit - 1, kLayerLineLimit) &&
        ReadNumberLine(in, world.objects, kTileIdLimit - 1, kLayerLineLimit) &&
        ReadNumberLine(in, *world.info, static_cast<std::int64_t>(world.terrain.size()) - 1,
                       kInfoLineLimit);
    CloseDataFile(file);
    return good;
}

bool WriteWorldText(const FileChunkSink& sink, const WorldMap& world) {
    return world.HasLayers() && world.terrain.size() == world.objects.size() &&
           WriteWorldLines(sink, world.terrain, world.objects, world.info);
}

bool WriteWorldFile(const std::string& path, const WorldMap& world) {
    if (!world.HasLayers()) return false;
    return WriteWorldLayers(path, world.terrain, world.objects, world.info);
}

WorldFileStatus ReadWorldFile(const std::string& path, WorldMap& world) {
    if (!FileOpens(path)) return WorldFileStatus::kMissing;
    // Read beside the world, which changes only when the whole file is good.
    TerrainLayer terrain(kWorldCells);
    ObjectLayer objects(kWorldCells);
    WorldInfo info{};
    if (!ReadWorldLayers(path, {terrain, objects, &info})) return WorldFileStatus::kDamaged;
    world.terrain = std::move(terrain);
    world.objects = std::move(objects);
    world.info = info;
    return WorldFileStatus::kLoaded;
}

bool SaveWorldFile(const WorldMap& world) {
    const std::string path = DataDirectoryPath(kWorldFileLine);
    return !path.empty() && WriteWorldFile(path, world);
}

WorldFileStatus LoadWorldFile(WorldMap& world) {
    const std::string path = DataDirectoryPath(kWorldFileLine);
    if (path.empty()) return WorldFileStatus::kMissing;
    return ReadWorldFile(path, world);
}

bool ReadSubMapTemplate(int line, int width, int height, SubMapTemplate& pattern) {
    if (width <= 0 || height <= 0 || width > kWorldWidth || height > kWorldHeight) return false;
    TableReader reader;
    if (!OpenDirectoryTable(reader, line)) return false;
    pattern.width = width;
    pattern.height = height;
    return ReadPatternLine(reader, pattern.terrain, width * height) &&
           ReadPatternLine(reader, pattern.objects, width * height);
}

void DecorateSubMap(SubMapTemplate& pattern) {
    const int w = pattern.width;
    const int cells = w * pattern.height;
    std::vector<int>& objects = pattern.objects;
    // A neighbour outside the pattern counts as taken. As in the world, there is no row
    // edge: the left neighbour of column 0 is the last cell of the row above.
    auto isFree = [&](int k) { return k >= 0 && k < cells && objects[k] == 0; };
    for (int k = 0; k < cells; ++k) {
        if (pattern.terrain[k] == 0 || KeepsItsObject(objects[k])) continue;
        if (!isFree(k - w) || !isFree(k - 1) || !isFree(k + w) || !isFree(k + 1)) continue;
        for (const DecorationRoll& roll : kDecorationRolls)
            if (RandomInRange(roll.n) == 0) objects[k] = roll.object;
    }
}

CellIndex LoadSubMap(WorldMap& world, int line, int width, int height, DisplayStandTable& stands,
                     SubMapKeys& keys) {
    SubMapTemplate pattern;
    if (!ReadSubMapTemplate(line, width, height, pattern)) return -1;
    if (line != kLastSubMapLine) DecorateSubMap(pattern);
    keys.storageKeys = {};
    keys.storageSlots = SubMapKeys::NoSubMapSlots();
    if (!world.HasLayers()) world.AllocateLayers();

    CellIndex arrival = 0;
    int storageCount = 0;
    for (int r = 0; r < height; ++r) {
        for (int c = 0; c < width; ++c) {
            const int k = r * width + c;
            const CellIndex cell = r * kWorldWidth + c;
            int object = pattern.objects[k];
            world.terrain[cell] = pattern.terrain[k];
            if (object == kTemplateStand) {
                object = kDisplayStand;
                keys.displayStandSlot = stands.DisplayStandAdd(cell, kStandItem, 1);
                keys.displayStandKey = cell;
            } else if (object == kTemplateChest) {
                object = kStorageChest;
                if (storageCount < kSubMapStorageKeys) keys.storageKeys[storageCount++] = cell;
            } else if (object == kReturnDoor) {
                arrival = cell;
            }
            world.objects[cell] = object;
        }
    }
    return line == kLastSubMapLine ? kLastSubMapArrival : arrival;
}
