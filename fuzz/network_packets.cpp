// Arbitrary bytes as what a peer sends in packet mode: the first byte chooses how many bytes
// each receive hands over, the rest arrive through the network layer's packet reader. The
// bytes of whole packets never exceed what arrived, and reading them all leaves none.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/core/network_packets.h"

namespace {

struct Peer {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at;
    int chunk;
};

int PeerRecv(void* context, char* buffer, int length, int peek) {
    auto* p = static_cast<Peer*>(context);
    if (p->at == p->size) return 0;  // the peer closed after its bytes
    std::size_t n = std::min(
        {p->size - p->at, static_cast<std::size_t>(length), static_cast<std::size_t>(p->chunk)});
    std::copy_n(p->data + p->at, n, buffer);
    if (!peek) p->at += n;
    return static_cast<int>(n);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    Peer peer{data + 1, size - 1, 0, data[0] % 64 + 1};
    NetworkReceiveSide side{};
    side.packetMode = 1;
    NetworkReadResult result;
    do {
        result = ReceiveNetworkBytes(&side, PeerRecv, &peer);
    } while (result == kNetworkReadDone);
    if (side.completeBytes < 0 || static_cast<std::size_t>(side.completeBytes) > peer.at) {
        __builtin_trap();
    }
    std::vector<char> out(static_cast<std::size_t>(side.completeBytes) + 1);
    int taken = TakeNetworkBytes(&side, out.data(), static_cast<int>(out.size()));
    if (taken != static_cast<int>(out.size()) - 1 || side.completeBytes != 0) __builtin_trap();
    RingBufferRelease(&side.ring);
    return 0;
}
