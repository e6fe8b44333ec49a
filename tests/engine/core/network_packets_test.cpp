/*
 * Tests packet framing with callbacks in place of sockets. ReceiveNetworkBytes pulls bytes through
 * a receive callback into the side's ring. In packet mode, bytes count in completeBytes only once
 * the whole body announced by a 4-byte little-endian length word has arrived, and TakeNetworkBytes
 * hands out those bodies without their words. SendNetworkBytes drains a send side's ring through a
 * send callback, sending each queued run after its length word and resuming partial sends across
 * calls. Source and Sink stand in for the peer, with chunking, peeking, closing and refusal.
 */
#include "engine/core/network_packets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Byte i holds bits 8i to 8i+7, so 5 becomes 05 00 00 00 and -1 becomes FF FF FF FF.
std::string Word(std::int32_t length) {
    std::string word(4, '\0');
    for (int i = 0; i < 4; ++i)
        word[i] = static_cast<char>(static_cast<std::uint32_t>(length) >> (8 * i));
    return word;
}

std::string Packet(const std::string& body) {
    return Word(static_cast<std::int32_t>(body.size())) + body;
}

// Bytes that arrive at most `chunk` at a time; -1 once they are used up (nothing now).
struct Source {
    std::string bytes;
    std::size_t at = 0;
    int chunk = 1 << 20;
    bool closed = false;
};

// Hands out at most min(left, length, chunk) bytes. A peek does not move at. With nothing left it
// returns 0 if closed, otherwise -1.
int SourceRecv(void* context, char* buffer, int length, int peek) {
    auto* s = static_cast<Source*>(context);
    std::size_t left = s->bytes.size() - s->at;
    if (left == 0) return s->closed ? 0 : -1;
    int n = static_cast<int>(std::min<std::size_t>(
        {left, static_cast<std::size_t>(length), static_cast<std::size_t>(s->chunk)}));
    std::copy_n(s->bytes.data() + s->at, n, buffer);
    if (!peek) s->at += n;
    return n;
}

// Receives until the source is used up; the last result and the bytes of whole packets.
NetworkReadResult ReceiveAll(Source* source, NetworkReceiveSide* side, std::string* whole) {
    // Calls go on while the result is kNetworkReadDone and the last call consumed something. A
    // stalled source therefore ends the loop with Done.
    NetworkReadResult result = kNetworkReadDone;
    std::size_t before;
    do {
        before = source->at;
        result = ReceiveNetworkBytes(side, SourceRecv, source);
    } while (result == kNetworkReadDone && source->at != before);
    // completeBytes sizes the buffer, and the string is cut to what TakeNetworkBytes actually
    // gave.
    std::string out(side->completeBytes, '\0');
    int taken = TakeNetworkBytes(side, out.data(), static_cast<int>(out.size()));
    out.resize(taken);
    *whole = out;
    return result;
}

struct ReceiveCase {
    const char* name;
    std::string bytes;
    int chunk;
    NetworkReadResult result;
    std::string whole;
};

TEST(NetworkPackets, OnlyWholePacketsCountAsReceived) {
    const std::string big(5000, 'x');
    // "second packet short" announces 5 bytes but sends 2, so only "abc" counts. An empty packet
    // adds nothing. A negative, oversized or INT32_MIN length gives kNetworkReadBad, while the
    // bodies that were whole before it ("ok") are still handed out.
    const ReceiveCase cases[] = {
        {"two packets at once", Packet("abc") + Packet("de"), 1 << 20, kNetworkReadDone, "abcde"},
        {"byte by byte", Packet("abc") + Packet("de"), 1, kNetworkReadDone, "abcde"},
        {"second packet short", Packet("abc") + Word(5) + "de", 3, kNetworkReadDone, "abc"},
        {"length word short", Packet("abc") + Word(5).substr(0, 3), 2, kNetworkReadDone, "abc"},
        {"empty packet", Packet("") + Packet("z"), 4, kNetworkReadDone, "z"},
        {"packet bigger than the ring's first size", Packet(big), 700, kNetworkReadDone, big},
        {"negative length", Packet("ok") + Word(-1) + "zz", 64, kNetworkReadBad, "ok"},
        {"huge length", Word(kMaxNetworkPacketSize + 1), 64, kNetworkReadBad, ""},
        {"most negative length", Word(INT32_MIN), 1, kNetworkReadBad, ""},
    };
    for (const ReceiveCase& c : cases) {
        Source source{c.bytes, 0, c.chunk};
        NetworkReceiveSide side{};
        // A zero-initialized side with packetMode 1 reads length words.
        side.packetMode = 1;
        std::string whole;
        EXPECT_EQ(ReceiveAll(&source, &side, &whole), c.result) << c.name;
        EXPECT_EQ(whole, c.whole) << c.name;
        RingBufferRelease(&side.ring);
    }
}

// A length word is only a claim: the ring holds room for what came, not for what was
// announced, and a packet larger than one step of room still arrives whole.
TEST(NetworkPackets, TheRingGrowsWithTheBytesThatArriveNotWithTheClaim) {
    // A claim of kMaxNetworkPacketSize with 5 bytes sent keeps the ring within 256 KiB. A claim of
    // 1 MiB with 300000 bytes sent stays within 1 MiB.
    struct Case {
        std::int32_t claimed;
        std::size_t sent;
        int most;  // the ring's largest capacity
    };
    for (const Case& c :
         {Case{kMaxNetworkPacketSize, 5, 256 * 1024}, Case{1 << 20, 300 * 1000, 1 << 20}}) {
        Source source{Word(c.claimed) + std::string(c.sent, 'p'), 0, 4096};
        NetworkReceiveSide side{};
        side.packetMode = 1;
        std::string whole;
        EXPECT_EQ(ReceiveAll(&source, &side, &whole), kNetworkReadDone) << c.claimed;
        EXPECT_EQ(whole, "") << c.claimed;
        EXPECT_EQ(side.ring.dataSize, static_cast<int>(c.sent)) << c.claimed;
        EXPECT_LE(side.ring.capacity, c.most) << c.claimed;
        // The remaining claimed - sent bytes are appended, and ReceiveAll resumes from source.at,
        // completing the packet.
        source.bytes += std::string(static_cast<std::size_t>(c.claimed) - c.sent, 'q');
        EXPECT_EQ(ReceiveAll(&source, &side, &whole), kNetworkReadDone) << c.claimed;
        EXPECT_EQ(whole.size(), static_cast<std::size_t>(c.claimed)) << c.claimed;
        RingBufferRelease(&side.ring);
    }
}

TEST(NetworkPackets, ClosedPeerIsReportedAfterItsWholePackets) {
    // Word(9) starts a packet whose body never comes. The closed source gives kNetworkReadClosed,
    // yet "end" is still taken.
    Source source{Packet("end") + Word(9), 0, 1 << 20, true};
    NetworkReceiveSide side{};
    side.packetMode = 1;
    std::string whole;
    EXPECT_EQ(ReceiveAll(&source, &side, &whole), kNetworkReadClosed);
    EXPECT_EQ(whole, "end");
    RingBufferRelease(&side.ring);
}

TEST(NetworkPackets, WithoutPacketModeEveryByteCounts) {
    // Without packetMode, the -1 word is plain data and every byte counts.
    Source source{Word(-1) + "raw", 0, 2};
    NetworkReceiveSide side{};
    std::string whole;
    EXPECT_EQ(ReceiveAll(&source, &side, &whole), kNetworkReadDone);
    EXPECT_EQ(whole, Word(-1) + "raw");
    RingBufferRelease(&side.ring);
}

// A socket that takes at most `chunk` bytes a call and refuses every `refuseEvery`-th call.
struct Sink {
    std::string bytes;
    int chunk;
    int refuseEvery;
    int calls = 0;
};

// A refused call takes nothing and returns -1. The calls counter only moves when refuseEvery is
// nonzero.
int SinkSend(void* context, const char* buffer, int length) {
    auto* s = static_cast<Sink*>(context);
    if (s->refuseEvery && ++s->calls % s->refuseEvery == 0) return -1;
    int n = std::min(length, s->chunk);
    s->bytes.append(buffer, n);
    return n;
}

// Writes straight into the ring's buffer after reserving room. RingBufferWrap is called before
// each store and once after the last one.
void Queue(NetworkSendSide* side, const std::string& bytes) {
    ASSERT_EQ(RingBufferReserve(&side->ring, static_cast<int>(bytes.size())), 0);
    for (char byte : bytes) {
        RingBufferWrap(&side->ring);
        side->ring.buffer[side->ring.end++] = static_cast<unsigned char>(byte);
        ++side->ring.dataSize;
    }
    RingBufferWrap(&side->ring);
}

TEST(NetworkPackets, SentBytesFollowTheirLengthWordThroughPartialSends) {
    struct Case {
        int chunk;
        int refuseEvery;
    };
    // The cases are: all at once, 3 bytes a call, 1 byte with every 2nd call refused, and 2 bytes
    // with every 3rd refused. A refused call still gives 0 from SendNetworkBytes. Sending stops
    // when both the ring and any unsent word are empty, capped at 100 calls.
    for (const Case& c : {Case{1 << 20, 0}, Case{3, 0}, Case{1, 2}, Case{2, 3}}) {
        NetworkSendSide side{};
        side.packetMode = 1;
        Sink sink{"", c.chunk, c.refuseEvery};
        Queue(&side, "hello");
        for (int i = 0; i < 100 && (side.ring.dataSize || side.wordUnsent); ++i)
            ASSERT_EQ(SendNetworkBytes(&side, SinkSend, &sink), 0);
        Queue(&side, "xy");
        for (int i = 0; i < 100 && (side.ring.dataSize || side.wordUnsent); ++i)
            ASSERT_EQ(SendNetworkBytes(&side, SinkSend, &sink), 0);
        EXPECT_EQ(sink.bytes, Packet("hello") + Packet("xy")) << c.chunk << " " << c.refuseEvery;
        RingBufferRelease(&side.ring);
    }
}

TEST(NetworkPackets, FailedSocketIsReported) {
    NetworkSendSide side{};
    side.packetMode = 1;
    Queue(&side, "abc");
    // A result of -2 is reported as -1, whereas the -1 refusals above are not errors.
    auto failing = [](void*, const char*, int) { return -2; };
    EXPECT_EQ(SendNetworkBytes(&side, failing, nullptr), -1);
    RingBufferRelease(&side.ring);
}

}  // namespace
