#include "game/play/world_file.h"

#include <algorithm>
#include <array>
#include <bit>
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
    explicit ChunkWriter(const FileChunkSink& sink)
        : sink_(sink), buffer_(std::make_unique_for_overwrite<char[]>(kChunkBytes)) {}

    // Room for at least `bytes` more, flushing first when the piece is too full; empty once
    // a write failed. What the caller fills it with is kept by Advance.
    std::span<char> Room(std::size_t bytes) {
        if (used_ + bytes > kChunkBytes && !Flush()) return {};
        return ok_ ? std::span<char>(buffer_.get() + used_, kChunkBytes - used_)
                   : std::span<char>();
    }
    void Advance(std::size_t bytes) { used_ += bytes; }
    // Writes `text` whole; false once a write failed.
    bool Put(std::string_view text) {
        const std::span<char> room = Room(text.size());
        if (room.empty()) return false;
        std::memcpy(room.data(), text.data(), text.size());
        Advance(text.size());
        return true;
    }
    bool Flush() {
        if (ok_ && used_ > 0) ok_ = sink_(std::string_view(buffer_.get(), used_));
        used_ = 0;
        return ok_;
    }

private:
    const FileChunkSink& sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

// ",ddd" for every value of a layer field: a layer line is its first field's digits and
// then one of these per value, copied whole.
using LayerField = std::array<char, kLayerDigits + 1>;
constexpr std::uint32_t kLayerModulus = 1000;

// The value a layer field holds for `value`: negatives as 0, higher digits dropped.
std::uint32_t LayerFieldValue(std::int32_t value) {
    return value < 0 ? 0u : static_cast<std::uint32_t>(value) % kLayerModulus;
}

constexpr std::array<LayerField, kLayerModulus> kLayerFields = [] {
    std::array<LayerField, kLayerModulus> fields{};
    for (std::uint32_t value = 0; value < kLayerModulus; ++value)
        fields[value] = {',', static_cast<char>('0' + value / 100),
                         static_cast<char>('0' + value / 10 % 10),
                         static_cast<char>('0' + value % 10)};
    return fields;
}();

// The layer fields of `values` after the first, as many per piece as it has room for.
bool WriteLayerFields(ChunkWriter& out, std::span<const std::int32_t> values) {
    while (!values.empty()) {
        const std::span<char> room = out.Room(sizeof(LayerField));
        if (room.empty()) return false;
        const std::size_t count = std::min(values.size(), room.size() / sizeof(LayerField));
        char* field = room.data();
        for (std::size_t i = 0; i < count; ++i, field += sizeof(LayerField))
            std::memcpy(field, kLayerFields[LayerFieldValue(values[i])].data(), sizeof(LayerField));
        out.Advance(count * sizeof(LayerField));
        values = values.subspan(count);
    }
    return true;
}

// One field of exactly `digits` digits, with the comma before it unless it is the first.
bool WriteField(ChunkWriter& out, std::int32_t value, int digits, bool first) {
    char field[kInfoDigits + 1];
    std::uint32_t rest = value < 0 ? 0u : static_cast<std::uint32_t>(value);
    for (int k = digits; k > 0; --k) {
        field[k] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    }
    field[0] = ',';
    return first ? out.Put({field + 1, static_cast<std::size_t>(digits)})
                 : out.Put({field, static_cast<std::size_t>(digits) + 1});
}

// "i," and every value with exactly `digits` digits, joined by ",", and CR LF.
bool WriteNumberLine(ChunkWriter& out, std::span<const std::int32_t> values, int digits) {
    if (!out.Put("i,")) return false;
    if (!values.empty()) {
        if (!WriteField(out, values[0], digits, true)) return false;
        if (digits == kLayerDigits) {
            if (!WriteLayerFields(out, values.subspan(1))) return false;
        } else {
            for (std::int32_t value : values.subspan(1))
                if (!WriteField(out, value, digits, false)) return false;
        }
    }
    return out.Put("\r\n");
}

// Hands out a data file's bytes in pieces. The buffer is left uncleared: only what a read
// filled is ever handed out.
class ChunkReader {
public:
    explicit ChunkReader(DataFileHandle file)
        : file_(file), buffer_(std::make_unique_for_overwrite<char[]>(kReadChunkBytes)) {
        if (SeekDataFile(file_, 0, 2) == 0) size_ = TellDataFile(file_);
        if (SeekDataFile(file_, 0, 0) != 0) size_ = -1;
    }

    // The unread bytes of the current piece, reading the next one when it is used up; an
    // empty piece at the end of the file.
    std::string_view Piece() {
        if (position_ == end_) {
            end_ = ReadDataFile(buffer_.get(), 1, kReadChunkBytes, file_);
            position_ = 0;
            read_ += static_cast<std::int64_t>(end_);
            // The data-file calls report a read that failed as the end of the file.
            if (end_ == 0 && size_ >= 0 && read_ < size_) readFailed_ = true;
        }
        return std::string_view(buffer_.get() + position_, end_ - position_);
    }
    void Consume(std::size_t bytes) { position_ += bytes; }
    // Back to the file's first byte; false when the file cannot go there.
    bool Rewind() {
        position_ = end_ = 0;
        read_ = 0;
        return SeekDataFile(file_, 0, 0) == 0;
    }
    // Whether a read stopped before the end of the file.
    bool ReadFailed() const { return readFailed_; }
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
    std::int64_t size_ = -1;
    std::int64_t read_ = 0;
    bool readFailed_ = false;
};

// The bytes of two layer fields with their commas, "ddd,ddd,".
constexpr std::size_t kFieldPairBytes = 2 * (kLayerDigits + 1);
// The largest value of a layer field.
constexpr std::int64_t kLargestLayerValue = 999;

// Reads up to `pairs` pairs of layer fields from `bytes` as one little-endian word each, into
// `values` when kStore, and returns how many it read: it stops at the first word that is
// not such a pair. Each byte's offset from its pattern byte ('0' or ',') must fit in its
// low four bits and be at most 9 for a digit, 0 for a comma (a high nibble fails at once,
// so the carries it may cause do not matter). Moved up a byte, each field is a four-digit
// number with a leading 0 where the comma before it was; two multiplications join
// neighbouring digits, then neighbouring pairs of them.
template <bool kStore>
std::size_t ReadLayerFieldPairs(const char* bytes, std::size_t pairs, std::int32_t* values) {
    if constexpr (std::endian::native != std::endian::little) return 0;
    constexpr std::uint64_t kPattern = 0x2C30'3030'2C30'3030;
    constexpr std::uint64_t kCommasAndHighNibbles = 0xFFF0'F0F0'FFF0'F0F0;
    constexpr std::uint64_t kDigitCarry = 0x0006'0606'0006'0606;
    constexpr std::uint64_t kCarryBits = 0x1010'1010'1010'1010;
    constexpr std::uint64_t kDigits = 0x000F'0F0F'000F'0F0F;
    constexpr std::uint64_t kTensAndOnes = (10 << 8) + 1;
    constexpr std::uint64_t kHundredsAndOnes = (100 << 16) + 1;
    constexpr std::uint64_t kEvenBytes = 0x00FF'00FF'00FF'00FF;
    constexpr std::uint64_t kEvenHalves = 0x0000'FFFF'0000'FFFF;
    for (std::size_t k = 0; k < pairs; ++k) {
        std::uint64_t word;
        std::memcpy(&word, bytes + k * kFieldPairBytes, sizeof word);
        const std::uint64_t d = word ^ kPattern;
        if (((d & kCommasAndHighNibbles) | ((d + kDigitCarry) & kCarryBits)) != 0) return k;
        if constexpr (kStore) {
            const std::uint64_t fourDigits = (d & kDigits) << 8;
            const std::uint64_t twoDigits = ((fourDigits * kTensAndOnes) >> 8) & kEvenBytes;
            const std::uint64_t fields = ((twoDigits * kHundredsAndOnes) >> 16) & kEvenHalves;
            values[2 * k] = static_cast<std::int32_t>(fields & 0xFFFF);
            values[2 * k + 1] = static_cast<std::int32_t>(fields >> 32);
        }
    }
    return pairs;
}

// Reads one "i," line of exactly `count` decimal values from 0 to `limit`, ended by CR LF,
// into `values` (only checked when it is null). False for anything else: the last line too
// must end in CR LF, or a file cut after a digit of its last value would pass for whole.
// Runs of three-digit fields, which make up the world's layers, are taken a pair at a time
// where they lie whole in the piece and the byte-wise rules would take them too; all else
// goes byte by byte.
bool ParseNumberLine(ChunkReader& in, std::int32_t* values, std::size_t count, std::int64_t limit,
                     std::int64_t lineLimit) {
    if (in.Next() != 'i' || in.Next() != ',') return false;
    std::int64_t length = 2;
    std::size_t stored = 0;
    std::int64_t value = 0;
    int digits = 0;
    for (;;) {
        const std::string_view piece = in.Piece();
        if (piece.empty()) return false;
        for (std::size_t i = 0; i < piece.size();) {
            if (digits == 0 && limit >= kLargestLayerValue) {
                // A pair whose last digit would pass the line limit is left to the bytes.
                const std::int64_t lengthRoom = lineLimit - length - (kFieldPairBytes - 1);
                const std::size_t pairs = std::min(
                    {(piece.size() - i) / kFieldPairBytes, (count - stored) / 2,
                     lengthRoom < 0 ? 0
                                    : static_cast<std::size_t>(lengthRoom) / kFieldPairBytes + 1});
                const std::size_t read =
                    values != nullptr
                        ? ReadLayerFieldPairs<true>(piece.data() + i, pairs, values + stored)
                        : ReadLayerFieldPairs<false>(piece.data() + i, pairs, nullptr);
                stored += 2 * read;
                length += static_cast<std::int64_t>(read * kFieldPairBytes);
                i += read * kFieldPairBytes;
                if (i == piece.size()) break;
            }
            const char c = piece[i++];
            if (c >= '0' && c <= '9') {
                value = value * 10 + (c - '0');
                // Leading zeros keep the value small: the length is checked as it grows.
                if (value > limit || length + ++digits > lineLimit) return false;
                continue;
            }
            length += digits + 1;
            if (digits == 0 || stored == count || length > lineLimit + 1) return false;
            if (values != nullptr) values[stored] = static_cast<std::int32_t>(value);
            ++stored;
            value = 0;
            digits = 0;
            if (c == ',') continue;
            if (c != '\r' || stored != count) return false;
            in.Consume(i);
            return in.Next() == '\n';
        }
        in.Consume(piece.size());
    }
}

bool ReadNumberLine(ChunkReader& in, std::span<std::int32_t> values, std::int64_t limit,
                    std::int64_t lineLimit) {
    return ParseNumberLine(in, values.data(), values.size(), limit, lineLimit);
}

// The world file's three lines into `world`, or only checked where a layer is null. The
// warp-door cells must lie in the terrain layer.
struct WorldLines {
    std::int32_t* terrain;
    std::size_t terrainCells;
    std::int32_t* objects;
    std::size_t objectCells;
    WorldInfo* info;
};
bool ParseWorldLines(ChunkReader& in, const WorldLines& world) {
    return ParseNumberLine(in, world.terrain, world.terrainCells, kTileIdLimit - 1,
                           kLayerLineLimit) &&
           ParseNumberLine(in, world.objects, world.objectCells, kTileIdLimit - 1,
                           kLayerLineLimit) &&
           ReadNumberLine(in, *world.info, static_cast<std::int64_t>(world.terrainCells) - 1,
                          kInfoLineLimit);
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

}  // namespace

bool WriteWorldLines(const FileChunkSink& sink, std::span<const std::int32_t> terrain,
                     std::span<const std::int32_t> objects, const WorldInfo& info) {
    ChunkWriter out(sink);
    return WriteNumberLine(out, terrain, kLayerDigits) &&
           WriteNumberLine(out, objects, kLayerDigits) && WriteNumberLine(out, info, kInfoDigits) &&
           out.Flush();
}

bool WriteWorldLayers(const std::string& path, std::span<const std::int32_t> terrain,
                      std::span<const std::int32_t> objects, const WorldInfo& info) {
    if (terrain.size() != objects.size()) return false;
    return ReplaceFileAtomicallyStreamed(path, [&](const FileChunkSink& sink) {
        return WriteWorldLines(sink, terrain, objects, info);
    });
}

bool ReadWorldLayers(const std::string& path, WorldLayersView world) {
    if (world.info == nullptr) return false;
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file == 0) return false;
    ChunkReader in(file);
    const bool good = ParseWorldLines(in, {world.terrain.data(), world.terrain.size(),
                                           world.objects.data(), world.objects.size(), world.info});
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
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file == 0)
        return LastErrorSaysMissing() ? WorldFileStatus::kMissing : WorldFileStatus::kUnreadable;
    // The whole file is checked before the world changes, then read again into the world's
    // own layers: reading it beside them would take 72 MB of fresh memory on every load.
    ChunkReader in(file);
    WorldInfo info{};
    bool good =
        ParseWorldLines(in, {nullptr, kWorldCells, nullptr, kWorldCells, &info}) && in.Rewind();
    if (good) {
        const bool hadLayers = world.HasLayers();
        if (!hadLayers) world.AllocateLayers();
        good = ParseWorldLines(
            in, {world.terrain.data(), kWorldCells, world.objects.data(), kWorldCells, &info});
        // Only a file that another program changed in place between the two readings fails
        // here. Every id stored is one the layers can hold; a world that had no layers is left
        // without them.
        if (good)
            world.info = info;
        else if (!hadLayers)
            world.ReleaseLayers();
    }
    CloseDataFile(file);
    if (good) return WorldFileStatus::kLoaded;
    return in.ReadFailed() ? WorldFileStatus::kUnreadable : WorldFileStatus::kDamaged;
}

bool SaveWorldFile(const WorldMap& world, const SavePaths& paths) {
    if (!world.HasLayers()) return false;
    const ReplacementFile file = {
        paths.world, [&world](const FileChunkSink& sink) { return WriteWorldText(sink, world); }};
    return !ReplaceSaveFiles(paths, {&file, 1});
}

WorldFileStatus LoadWorldFile(WorldMap& world, const std::string& path) {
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
    keys.keyBase = kSubMapKeyBase;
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
                keys.displayStandKey = keys.ContainerKey(cell);
                keys.displayStandSlot = stands.DisplayStandAdd(keys.displayStandKey, kStandItem, 1);
            } else if (object == kTemplateChest) {
                object = kStorageChest;
                if (storageCount < kSubMapStorageKeys)
                    keys.storageKeys[storageCount++] = keys.ContainerKey(cell);
            } else if (object == kReturnDoor) {
                arrival = cell;
            }
            world.objects[cell] = object;
        }
    }
    return line == kLastSubMapLine ? kLastSubMapArrival : arrival;
}
