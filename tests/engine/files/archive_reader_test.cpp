// The archive reader against well-formed and malformed archives, in memory and from files,
// and the LZ decoder and key derivation of the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/files/kva_format.h"
#include "temp_tree.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes v in little-endian order at byte at: 0x01020304 becomes 04 03 02 01.
void Put32(Bytes* b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*b)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Builds a block with the decoded size at 0, the whole block size (header plus body) at 4 and the
// escape byte at 8. The body follows the header.
Bytes LzBlock(std::uint8_t escape, std::uint32_t decoded, const Bytes& body) {
    Bytes block(kKvaLzHeaderSize + body.size(), 0);
    Put32(&block, 0, decoded);
    Put32(&block, 4, static_cast<std::uint32_t>(block.size()));
    block[8] = escape;
    std::copy(body.begin(), body.end(), block.begin() + kKvaLzHeaderSize);
    return block;
}

// A negative result from the decoder is shown as "<bad>"; otherwise only the n bytes decoded are
// kept from the zero-filled buffer.
std::string Decode(const Bytes& block, std::size_t capacity = 64) {
    std::string out(capacity, '\0');
    long long n = DecodeArchiveLz(block.data(), block.size(), out.data(), capacity);
    return n < 0 ? "<bad>" : out.substr(0, static_cast<std::size_t>(n));
}

TEST(ArchiveLz, DecodesTokens) {
    // Code 48: length 6 + 4 = 10, one distance byte; distance 1 repeats the last byte.
    EXPECT_EQ(Decode(LzBlock(0xFF, 11, {'a', 0xFF, 48, 0})), std::string(11, 'a'));
    // The escape followed by the escape stands for one literal escape byte, so the output is "x",
    // 0xFF, "y".
    EXPECT_EQ(Decode(LzBlock(0xFF, 3, {'x', 0xFF, 0xFF, 'y'})), "x\xFFy");
    // With escape 0x10 the byte 0x11 means code 0x10: length 6, distance 2.
    EXPECT_EQ(Decode(LzBlock(0x10, 8, {'a', 'b', 0x10, 0x11, 1})), "abababab");
    // Bit 2 brings a length byte: length 4 + (1 << 5) = 36, two distance bytes (distance 3).
    std::string abc;
    for (int i = 0; i < 13; ++i)
        abc += "abc";
    // Low bits 01 give two distance bytes: 2 and 0 make 2, plus 1, so distance 3. 3 literals plus
    // 36 matched bytes give 39.
    EXPECT_EQ(Decode(LzBlock(0xFF, 39, {'a', 'b', 'c', 0xFF, 4 | 1, 1, 2, 0})), abc);
}

TEST(ArchiveLz, RefusesMalformedBlocks) {
    // Code 0 is length 4 with a distance byte of 5, so distance 6, reaching before any output
    // exists.
    EXPECT_EQ(Decode(LzBlock(0xFF, 4, {0xFF, 0, 5})), "<bad>") << "before the output";
    EXPECT_EQ(Decode(LzBlock(0xFF, 4, {'a', 0xFF})), "<bad>") << "token cut by the end";
    // Code 3 asks for 4 distance bytes, which the format does not allow.
    EXPECT_EQ(Decode(LzBlock(0xFF, 4, {'a', 0xFF, 3, 0, 0, 0, 0})), "<bad>") << "width 4";
    // Code 1 needs two distance bytes but only one is left.
    EXPECT_EQ(Decode(LzBlock(0xFF, 8, {'a', 0xFF, 1, 0})), "<bad>") << "two distance bytes cut";
    Bytes claimsMore = LzBlock(0xFF, 3, {'a', 'b', 'c'});
    Put32(&claimsMore, 4, 100);
    EXPECT_EQ(DecodeArchiveLz(claimsMore.data(), claimsMore.size(), nullptr, 0), -1)
        << "a block size beyond the bytes given is not trusted";
    // Five bytes cannot hold the 9-byte header.
    Bytes tiny = {1, 0, 0, 0, 9};
    EXPECT_EQ(DecodeArchiveLz(tiny.data(), tiny.size(), nullptr, 0), -1);
    // Four body bytes hold one longest match at most: 8195 bytes.
    Bytes longest = LzBlock(0xFF, 8195, {'a', 0xFF, 0xFC, 0xFF});
    // With no output buffer the call returns the announced size once that size passes the bound.
    EXPECT_EQ(DecodeArchiveLz(longest.data(), longest.size(), nullptr, 0), 8195);
    Put32(&longest, 0, 8196);
    EXPECT_EQ(DecodeArchiveLz(longest.data(), longest.size(), nullptr, 0), -1)
        << "more than the block can decode to";
}

TEST(ArchiveLz, NeverWritesPastItsCapacity) {
    // Code 0xFC with length byte 30 is one match of 4 + 31 + 30*32 = 995 bytes at distance 1, far
    // more than a capacity of 5.
    Bytes block = LzBlock(0xFF, 1000, {'a', 0xFF, 0xF8 | 4, 30, 0});
    EXPECT_EQ(Decode(block, 5), "aaaaa");
    // With no buffer, the block's announced 1000 is returned, and nothing is written.
    EXPECT_EQ(DecodeArchiveLz(block.data(), block.size(), nullptr, 0), 1000);
}

// Matches whose distance lies around the decoder's wide step, copied with room to spare and
// cut by the capacity at every byte near their end.
TEST(ArchiveLz, MatchesAroundTheWideStep) {
    for (std::size_t distance : {15u, 16u, 17u, 31u, 32u, 40u}) {
        for (std::size_t extra : {0u, 12u, 13u, 29u, 60u}) {
            // The code byte holds the low 5 bits of extra, shifted left by 3. Bit 2 adds a length
            // byte for the bits above; for example, extra 60 gives code (28<<3)|4 and length byte
            // 1.
            const std::size_t length = kKvaLzMinMatch + extra;
            Bytes payload;
            std::string want;
            for (std::size_t i = 0; i < distance; ++i) {
                payload.push_back(static_cast<std::uint8_t>('A' + i % 26));
                want += static_cast<char>('A' + i % 26);
            }
            payload.push_back(0xFF);
            payload.push_back(
                static_cast<std::uint8_t>(((extra & 31) << 3) | (extra > 31 ? 4 : 0)));
            if (extra > 31) payload.push_back(static_cast<std::uint8_t>(extra >> 5));
            payload.push_back(static_cast<std::uint8_t>(distance - 1));
            // Copying one byte at a time from distance back builds the expected output, including
            // matches longer than their distance.
            for (std::size_t i = 0; i < length; ++i)
                want += want[want.size() - distance];
            const Bytes block = LzBlock(0xFF, static_cast<std::uint32_t>(want.size()), payload);
            ASSERT_EQ(Decode(block, want.size() + 64), want) << distance << " " << extra;
            // Every capacity in the last 20 bytes must yield exactly that prefix, with nothing
            // written past it.
            for (std::size_t cut = want.size() - 20; cut <= want.size(); ++cut) {
                ASSERT_EQ(Decode(block, cut), want.substr(0, cut))
                    << "capacity " << cut << " distance " << distance << " extra " << extra;
            }
        }
    }
}

TEST(ArchiveKey, RepeatsTheKeyStringAndRoundTrips) {
    std::uint8_t one[kKvaKeySize], same[kKvaKeySize], none[kKvaKeySize], empty[kKvaKeySize];
    DeriveArchiveKey("k", one);
    DeriveArchiveKey("kkkkkkkkkkkkkkkk", same);
    // Both strings produce the same key, so a one-character string is repeated to fill it.
    EXPECT_EQ(Bytes(one, one + kKvaKeySize), Bytes(same, same + kKvaKeySize));
    DeriveArchiveKey(nullptr, none);
    DeriveArchiveKey("", empty);
    // A null key string and an empty one derive the same key.
    EXPECT_EQ(Bytes(none, none + kKvaKeySize), Bytes(empty, empty + kKvaKeySize));
    Bytes data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    Bytes keyed = data;
    // Bytes 5 to 14 are keyed at offset 5, then all 15 at offset 0, so bytes 5 to 14 are keyed
    // twice and back to plain while 0 to 4 are keyed once.
    ApplyArchiveKey(keyed.data() + 5, 10, 5, one);
    ApplyArchiveKey(keyed.data(), 15, 0, one);
    EXPECT_NE(keyed, data);
    // Keying bytes 0 to 4 again restores them, so the data matches the original only if each
    // byte's key depends on its file offset alone.
    ApplyArchiveKey(keyed.data(), 5, 0, one);
    EXPECT_EQ(keyed, data) << "keying by file offset is its own inverse";
}

// Long blocks at every phase of the key and with every tail length: byte i takes key byte
// (offset + i) mod 12, the same rule as a byte keyed alone.
TEST(ArchiveKey, LongBlocksKeyEveryByteByItsFileOffset) {
    std::uint8_t key[kKvaKeySize];
    DeriveArchiveKey("phase", key);
    // Offsets over two whole key lengths reach every phase twice; lengths step by 7 from 0 to 126,
    // so the tails vary.
    for (std::uint64_t offset = 0; offset < 2 * kKvaKeySize; ++offset) {
        for (std::size_t length = 0; length < 130; length += 7) {
            Bytes data(length);
            for (std::size_t i = 0; i < length; ++i)
                data[i] = static_cast<std::uint8_t>(i * 37 + offset);
            Bytes want = data;
            for (std::size_t i = 0; i < length; ++i)
                want[i] ^= key[(offset + i) % kKvaKeySize];
            ApplyArchiveKey(data.data(), length, offset, key);
            ASSERT_EQ(data, want) << "offset " << offset << " length " << length;
        }
    }
}

// Matches longer than their distance repeat the pattern; literal runs end at the escape, at
// the block's end or at the capacity.
TEST(ArchiveLz, OverlappingMatchesAndLiteralRunsAtEveryLength) {
    for (std::size_t distance = 1; distance <= 9; ++distance) {
        // Extra 300 uses a length byte of 9 and low bits 12: 4 + 12 + 288 = 304 bytes.
        for (std::size_t extra : {0u, 3u, 31u, 40u, 300u}) {
            const std::size_t length = kKvaLzMinMatch + extra;
            std::vector<std::uint8_t> payload;
            std::string want;
            for (std::size_t i = 0; i < distance; ++i) {
                payload.push_back(static_cast<std::uint8_t>('a' + i));
                want += static_cast<char>('a' + i);
            }
            const unsigned code = static_cast<unsigned>(((extra & 31) << 3) | (extra > 31 ? 4 : 0));
            payload.push_back(0xFF);
            payload.push_back(static_cast<std::uint8_t>(code));
            if (extra > 31) payload.push_back(static_cast<std::uint8_t>(extra >> 5));
            payload.push_back(static_cast<std::uint8_t>(distance - 1));
            // The literals after the match check that decoding goes on correctly once the match
            // ends.
            payload.insert(payload.end(), {'x', 'y', 'z'});
            for (std::size_t i = 0; i < length; ++i)
                want += want[want.size() - distance];
            want += "xyz";
            const Bytes block = LzBlock(0xFF, static_cast<std::uint32_t>(want.size()), payload);
            ASSERT_EQ(Decode(block, 1024), want) << "distance " << distance << " extra " << extra;
            // Capacities cut inside the first literals, at the end of the pattern, and two bytes
            // before the end.
            for (std::size_t cut : {std::size_t{1}, distance, want.size() - 2}) {
                ASSERT_EQ(Decode(block, cut), want.substr(0, cut))
                    << "capacity " << cut << " distance " << distance << " extra " << extra;
            }
        }
    }
}

// A small archive: D\f.bin (compressed) and g.bin (stored), version 2, without a key.
class MalformedArchives : public ::testing::Test {
public:
    // f.bin holds 200 bytes cycling through "abcdefg", so it compresses well.
    void SetUp() override {
        std::string f;
        for (int i = 0; i < 200; ++i)
            f.push_back(static_cast<char>('a' + i % 7));
        tree_.Write("A/D/f.bin", f);
        tree_.Write("A/g.bin", "0123456789");
        ASSERT_TRUE(PackTree(tree_, "A", "A.kva", "-v 2 -c"));
        std::ifstream in(tree_.Host("A.kva"), std::ios::binary);
        plain_.assign(std::istreambuf_iterator<char>(in), {});
        // The archive is keyed with the key derived from no string. Since keying is its own
        // inverse, the same call keys it off, and the magic check confirms the plain bytes.
        DeriveArchiveKey(nullptr, key_);
        ApplyArchiveKey(plain_.data(), plain_.size(), 0, key_);
        ASSERT_EQ(KvaRead16(plain_.data()), kKvaMagic);
    }
    // Reads a 32-bit field of the plain archive at offset.
    std::uint32_t At(std::size_t offset) const { return KvaRead32(plain_.data() + offset); }
    std::size_t Block() const { return At(12); }
    // The file and directory tables are placed by offsets relative to the header block at At(12).
    std::size_t FileTable() const { return Block() + At(16); }
    std::size_t DirectoryTable() const { return Block() + At(20); }
    // Entries: 0 D, 1 g.bin (root); 2 f.bin (in D).
    std::size_t Entry(int i) const { return FileTable() + 44u * i; }
    // The entry's data offset is relative to the base stored at offset 8.
    std::size_t Data(int entry) const { return At(8) + At(Entry(entry) + 32); }
    // Makes f.bin's entry and its block both announce the most bytes that the block can
    // decode to, plus extra: each whole 4 block bytes after the 9-byte header give at most
    // 8195 (one longest match), 1 or 2 bytes left give as many literals, 3 bytes left 35.
    void ClaimDecodedSize(Bytes* b, std::uint32_t extra) const {
        // The body size comes from the block size field minus the header. For example, a 10-byte
        // body gives 2*8195 + 2 = 16392 bytes at most.
        std::uint32_t body = At(Data(2) + 4) - kKvaLzHeaderSize;
        const std::uint32_t leftOver[4] = {0, 1, 2, 35};
        std::uint32_t most = body / 4 * 8195 + leftOver[body % 4];
        // The entry's size and the block's announced size are both set, since a mismatch between
        // them is refused by itself.
        Put32(b, Entry(2) + 36, most + extra);
        Put32(b, Data(2), most + extra);
    }

    TempTree tree_;
    Bytes plain_;
    std::uint8_t key_[kKvaKeySize];
};

struct Outcome {
    bool opens;
    // For example, "+-+" means D\f.bin and D\..\g.bin opened and read, while g.bin did not open.
    std::string members;  // "+" or "-" for D\f.bin, g.bin and D\..\g.bin
};

// Opens the archive from memory or from a file and tries its three members, reading each
// whole. Returns what happened.
Outcome Probe(Bytes keyed, bool fromFile, const TempTree& tree) {
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    int opened;
    if (fromFile) {
        // The file path writes the bytes to disk and opens them by their Windows name, so both
        // readers meet the same bytes.
        std::ofstream(tree.Host("probe.kva"), std::ios::binary)
            .write(reinterpret_cast<const char*>(keyed.data()),
                   static_cast<std::streamsize>(keyed.size()));
        opened = OpenArchiveHeaders(&record, tree.Windows("probe.kva").c_str(), nullptr);
    } else {
        opened = AttachArchiveImage(&record, keyed.data(), keyed.size(), nullptr);
    }
    Outcome outcome{opened == 0, ""};
    if (opened != 0) return outcome;
    // D\..\g.bin reaches g.bin through D's parent, so it fails whenever the parent link or D
    // itself is broken.
    for (const char* member : {"D\\f.bin", "g.bin", "D\\..\\g.bin"}) {
        ArchiveMemberStream stream;
        if (OpenArchiveMember(&stream, &record, member, 0) != 0) {
            outcome.members += "-";
            continue;
        }
        char buffer[64];
        // Each member is read to the end so that a fault in its data surfaces during the probe.
        while (ReadArchiveMember(&stream, buffer, sizeof buffer) > 0) {
        }
        CloseArchiveMember(&stream);
        outcome.members += "+";
    }
    ReleaseArchive(&record);
    return outcome;
}

TEST_F(MalformedArchives, FailCleanly) {
    struct Case {
        const char* name;
        std::function<void(MalformedArchives&, Bytes&)> mutate;
        Outcome expected;
    };
    using M = MalformedArchives;
    const Case cases[] = {
        {"intact", [](M&, Bytes&) {}, {true, "+++"}},
        {"shorter than the magic", [](M&, Bytes& b) { b.resize(6); }, {false, ""}},
        {"shorter than the header", [](M&, Bytes& b) { b.resize(20); }, {false, ""}},
        {"wrong magic", [](M&, Bytes& b) { b[0] ^= 1; }, {false, ""}},
        {"version 5", [](M&, Bytes& b) { b[2] = 5; }, {false, ""}},
        {"header block past the end",
         [](M&, Bytes& b) { Put32(&b, 12, static_cast<std::uint32_t>(b.size() - 4)); },
         {false, ""}},
        {"huge header block", [](M&, Bytes& b) { Put32(&b, 4, 0xFFFFFFF0u); }, {false, ""}},
        {"file table past the block",
         [](M& m, Bytes& b) { Put32(&b, 16, m.At(4) + 100); },
         {false, ""}},
        {"directory table past the block",
         [](M& m, Bytes& b) { Put32(&b, 20, m.At(4) - 8); },
         {false, ""}},
        {"huge root count",
         [](M& m, Bytes& b) { Put32(&b, m.DirectoryTable() + 8, 0x10000000u); },
         {true, "---"}},
        {"root entries past the table",
         [](M& m, Bytes& b) { Put32(&b, m.DirectoryTable() + 12, 0xFFFFFF00u); },
         {true, "---"}},
        {"name offset past the block",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(1), 0xFFFFFFF0u); },
         {true, "+--"}},
        {"name units past the block",
         [](M& m, Bytes& b) { Put32(&b, m.Block() + m.At(m.Entry(1)), 0xFFFF); },
         {true, "+--"}},
        {"directory record past the table",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(0) + 32, 0xFFFF0u); },
         {true, "-+-"}},
        {"parent past the table",
         [](M& m, Bytes& b) { Put32(&b, m.DirectoryTable() + 16 + 4, 0x7FFFFFF0u); },
         {true, "++-"}},
        {"data offset past the end",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(1) + 32, 0xFFFFFF00u); },
         {true, "+--"}},
        {"size past the end",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(1) + 36, 0x7FFFFFFFu); },
         {true, "+--"}},
        {"size beyond the int range",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(1) + 36, 0x90000000u); },
         {true, "+--"}},
        {"compressed size under a block header",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(2) + 40, 4); },
         {true, "-++"}},
        {"compressed size past the end",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(2) + 40, 0x7FFFFF00u); },
         {true, "-++"}},
        {"block size field larger than the block",
         [](M& m, Bytes& b) { Put32(&b, m.Data(2) + 4, m.At(m.Entry(2) + 40) + 50); },
         {true, "-++"}},
        {"match before the output",
         [](M& m, Bytes& b) {
             // The token goes at the start of f.bin's body, right after the block header.
             std::size_t body = m.Data(2) + kKvaLzHeaderSize;
             // The escape is read from the block header, at byte 8, so the token uses whatever
             // escape the packer chose.
             std::uint8_t escape = b[m.Data(2) + 8];
             b[body] = escape;
             // If the escape is 0, a code byte of 0 would mean a literal escape, so 1 is used;
             // either way the token is code 0, with a distance byte of 5 (distance 6) before any
             // output.
             b[body + 1] = escape == 0 ? 1 : 0;
             b[body + 2] = 5;
         },
         {true, "-++"}},
        {"entry size other than the block announces",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(2) + 36, 260); },
         {true, "-++"}},
        {"block announces a size other than the entry's",
         [](M& m, Bytes& b) { Put32(&b, m.Data(2), 199); },
         {true, "-++"}},
        {"both announce the most the block can decode to",
         [](M& m, Bytes& b) { m.ClaimDecodedSize(&b, 0); },
         {true, "+++"}},
        {"both announce one byte more than the block can decode to",
         [](M& m, Bytes& b) { m.ClaimDecodedSize(&b, 1); },
         {true, "-++"}},
        {"absurd decoded size",
         [](M& m, Bytes& b) { Put32(&b, m.Entry(2) + 36, 0x7FFFFFF0u); },
         {true, "-++"}},
    };
    for (const Case& c : cases) {
        for (bool fromFile : {false, true}) {
            Bytes bytes = plain_;
            c.mutate(*this, bytes);
            // The mutation is made on plain bytes. The bytes are then keyed again, because the
            // reader expects a keyed archive.
            ApplyArchiveKey(bytes.data(), bytes.size(), 0, key_);
            Outcome got = Probe(bytes, fromFile, tree_);
            EXPECT_EQ(got.opens, c.expected.opens)
                << c.name << (fromFile ? " (file)" : " (memory)");
            EXPECT_EQ(got.members, c.expected.members)
                << c.name << (fromFile ? " (file)" : " (memory)");
        }
    }
}

TEST_F(MalformedArchives, AsynchronousMemberThatDoesNotDecodeReadsNothing) {
    Bytes bytes = plain_;
    // The block size field is made one less than the entry's compressed size, and the body then
    // begins with a match before the output.
    Put32(&bytes, Data(2) + 4, At(Entry(2) + 40) - 1);
    std::size_t body = Data(2) + kKvaLzHeaderSize;
    bytes[body] = bytes[Data(2) + 8];
    bytes[body + 1] = bytes[Data(2) + 8] == 0 ? 1 : 0;
    bytes[body + 2] = 5;
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key_);
    std::ofstream(tree_.Host("async.kva"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(OpenArchiveHeaders(&record, tree_.Windows("async.kva").c_str(), nullptr), 0);
    ArchiveMemberStream stream;
    // An asynchronous open only posts the read, so the bad block is not yet seen and the open
    // succeeds.
    ASSERT_EQ(OpenArchiveMember(&stream, &record, "D\\f.bin", 1), 0) << "the read is only posted";
    char buffer[16];
    // The posted decode fails, so the read gives no bytes and end-of-file reports -1.
    EXPECT_EQ(ReadArchiveMember(&stream, buffer, sizeof buffer), 0);
    EXPECT_EQ(ArchiveMemberEof(&stream), -1);
    CloseArchiveMember(&stream);
    ReleaseArchive(&record);
}

TEST_F(MalformedArchives, ShortDecodeLeavesZerosBehind) {
    Bytes bytes = plain_;
    // Both the entry and the block announce 260, while the body decodes to only the 200 real
    // bytes.
    Put32(&bytes, Entry(2) + 36, 260);
    Put32(&bytes, Data(2), 260);
    ApplyArchiveKey(bytes.data(), bytes.size(), 0, key_);
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(AttachArchiveImage(&record, bytes.data(), bytes.size(), nullptr), 0);
    ArchiveMemberStream stream;
    ASSERT_EQ(OpenArchiveMember(&stream, &record, "d\\F.BIN", 0), 0);
    std::string out(300, '#');
    // All 260 bytes are returned; the 60 past the 200 decoded are zeros, not the '#' fill.
    EXPECT_EQ(ReadArchiveMember(&stream, out.data(), out.size()), 260);
    EXPECT_EQ(out.substr(0, 3), "abc");
    EXPECT_EQ(out.substr(200, 60), std::string(60, '\0'));
    CloseArchiveMember(&stream);
    ReleaseArchive(&record);
}

// The whole archive read into memory, waited for or completed by polling: members are then
// read from the image; a release while the read is under way waits for it.
TEST_F(MalformedArchives, WholeArchiveLoadsIntoMemory) {
    Bytes keyed = plain_;
    ApplyArchiveKey(keyed.data(), keyed.size(), 0, key_);
    std::ofstream(tree_.Host("whole.kva"), std::ios::binary)
        .write(reinterpret_cast<const char*>(keyed.data()),
               static_cast<std::streamsize>(keyed.size()));
    const std::string path = tree_.Windows("whole.kva");
    for (int async : {0, 1}) {
        ArchiveRecord record;
        ResetArchiveRecord(&record);
        ASSERT_EQ(LoadArchiveWhole(&record, path.c_str(), nullptr, async), 0) << async;
        // Polling until a nonzero result finishes the load in either mode; a synchronous load is
        // expected to report done at once.
        while (FinishArchivePreload(&record) == 0) {
        }
        ASSERT_NE(GetArchiveMemoryImage(&record), nullptr);
        EXPECT_EQ(Bytes(static_cast<std::uint8_t*>(GetArchiveMemoryImage(&record)),
                        static_cast<std::uint8_t*>(GetArchiveMemoryImage(&record)) + plain_.size()),
                  plain_)
            << "the image is keyed off";
        for (auto [member, expected] :
             {std::pair<const char*, std::string>{"g.bin", "0123456789"},
              std::pair<const char*, std::string>{"D\\f.bin", "abcdefgabc"}}) {
            ArchiveMemberStream stream;
            ASSERT_EQ(OpenArchiveMember(&stream, &record, member, 0), 0) << member;
            std::string out(16, '\0');
            int got = ReadArchiveMember(&stream, out.data(), out.size());
            EXPECT_EQ(out.substr(0, expected.size()), expected) << member;
            // 16 bytes are asked for, so got may exceed the expected prefix: g.bin gives its 10,
            // and f.bin fills the 16.
            EXPECT_GE(got, int(expected.size()));
            CloseArchiveMember(&stream);
        }
        EXPECT_EQ(ReleaseArchive(&record), 0);
    }
    ArchiveRecord pending;
    ResetArchiveRecord(&pending);
    // The release comes straight after an asynchronous load is started; it must wait for the read,
    // free the image and return 0.
    ASSERT_EQ(LoadArchiveWhole(&pending, path.c_str(), nullptr, 1), 0);
    EXPECT_EQ(ReleaseArchive(&pending), 0);
    EXPECT_EQ(GetArchiveMemoryImage(&pending), nullptr);
    // A missing archive file makes the load fail with -1.
    EXPECT_EQ(LoadArchiveWhole(&pending, tree_.Windows("none.kva").c_str(), nullptr, 0), -1);
}

TEST_F(MalformedArchives, AttachedImageIsKeyedBackOnRelease) {
    Bytes keyed = plain_;
    ApplyArchiveKey(keyed.data(), keyed.size(), 0, key_);
    Bytes image = keyed;
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(AttachArchiveImage(&record, image.data(), image.size(), nullptr), 0);
    // The image is used in place, not copied.
    EXPECT_EQ(GetArchiveMemoryImage(&record), image.data());
    long long offset = 0;
    int size = 0;
    ASSERT_EQ(FindArchiveFileLocation(&record, "g.bin", &offset, &size), 0);
    EXPECT_EQ(size, 10);
    // The offset points into the caller's buffer, and the bytes there read as plain text, so
    // attaching keyed the image off in place.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(image.data()) + offset, 10), "0123456789");
    EXPECT_EQ(FindArchiveFileLocation(&record, "D", nullptr, nullptr), -1)
        << "a directory is no file";
    ReleaseArchive(&record);
    // Release keys the buffer back, leaving it equal to the keyed bytes it was given.
    EXPECT_EQ(image, keyed);
}

// Content that mixes text, repeats at many distances, escapes and noise.
std::string MixedContent(std::size_t size) {
    std::string content;
    // A fixed seed makes the content the same on every run.
    std::uint32_t noise = 12345;
    while (content.size() < size) {
        noise = noise * 1103515245u + 12345u;
        const std::size_t kind = (noise >> 16) % 3;
        if (kind == 0) {
            content +=
                "row " + std::to_string(noise % 977) + ", tile " + std::to_string(noise % 61);
        } else if (kind == 1 && content.size() > 300) {
            const std::size_t distance = 1 + (noise >> 8) % 300;
            for (std::size_t i = 0, n = 4 + (noise >> 4) % 90; i < n; ++i)
                content += content[content.size() - distance];
        } else {
            for (int i = 0; i < 40; ++i) {
                noise = noise * 1103515245u + 12345u;
                content += static_cast<char>(noise >> 24);
            }
        }
    }
    content.resize(size);
    return content;
}

// Members longer than the reader's piece of 128 KB and than the reads it makes through a view
// of the file (4 MB), stored and compressed, read back from the archive file whole, in odd
// pieces and asynchronously: every byte keyed off by its own file offset.
TEST(ArchiveFileReads, LongMembersReadBackWhole) {
    const std::string content = MixedContent((4 << 20) + 77);
    for (const char* options : {"-v 2", "-v 2 -c"}) {
        TempTree tree;
        tree.Write("A/pad.txt", "odd");  // so the long member starts at no whole key
        tree.Write("A/long.bin", content);
        ASSERT_TRUE(PackTree(tree, "A", "A.kva", options));
        ArchiveRecord record;
        ResetArchiveRecord(&record);
        ASSERT_EQ(OpenArchiveHeaders(&record, tree.Windows("A.kva").c_str(), nullptr), 0);
        // One piece larger than the member reads it in a single call; 100003 is an odd size, so
        // reads end at varied offsets.
        for (std::size_t piece : {content.size() + 10, std::size_t{100003}}) {
            for (int async : {0, 1}) {
                ArchiveMemberStream stream;
                ASSERT_EQ(OpenArchiveMember(&stream, &record, "LONG.BIN", async), 0);
                // The buffer leaves room for one more whole piece past the content, so the last
                // read cannot write beyond it.
                std::string back(content.size() + piece, '\0');
                std::size_t done = 0;
                while (int got = ReadArchiveMember(&stream, back.data() + done, piece))
                    done += static_cast<std::size_t>(got);
                TellArchiveMember(&stream);  // completes the last asynchronous read
                back.resize(done);
                EXPECT_TRUE(back == content) << options << " piece " << piece << " async " << async;
                CloseArchiveMember(&stream);
            }
        }
        ReleaseArchive(&record);
    }
}

// An archive file cut short inside a long stored member after it was opened: a whole read
// gives the member's bytes up to the cut and ends without touching what is gone.
TEST(ArchiveFileReads, FileCutShortAfterOpeningReadsUpToTheCut) {
    const std::string content = MixedContent((5 << 20) + 3);
    TempTree tree;
    tree.Write("A/long.bin", content);
    ASSERT_TRUE(PackTree(tree, "A", "A.kva", "-v 2"));
    ArchiveRecord record;
    ResetArchiveRecord(&record);
    ASSERT_EQ(OpenArchiveHeaders(&record, tree.Windows("A.kva").c_str(), nullptr), 0);
    // 2 MB is cut from the end after the headers were read, so the open member's later bytes are
    // gone.
    std::filesystem::resize_file(tree.Host("A.kva"),
                                 std::filesystem::file_size(tree.Host("A.kva")) - (2 << 20));
    ArchiveMemberStream stream;
    ASSERT_EQ(OpenArchiveMember(&stream, &record, "LONG.BIN", 0), 0);
    std::string back(content.size(), '\0');
    // The result is not checked, since the read ends short at the cut.
    ReadArchiveMember(&stream, back.data(), back.size());
    const std::size_t kept = content.size() - (2 << 20) - 4096;  // well before the cut
    EXPECT_TRUE(back.compare(0, kept, content, 0, kept) == 0);
    CloseArchiveMember(&stream);
    ReleaseArchive(&record);
}

}  // namespace
