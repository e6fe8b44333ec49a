// The network layer's byte side, apart from its sockets: received bytes go into a ring,
// framed (packet mode) by a 4-byte little-endian length in front of every packet, and only
// the bytes of whole packets count as received; outgoing bytes leave a ring behind their
// length word. The socket calls come in as functions, so that the framing can be driven
// by anything (the network layer's sockets, the tests, the fuzzer).
#pragma once

#include "engine/core/ring_buffer.h"

// A packet longer than this (or of negative length) is a broken or hostile peer.
inline constexpr int kMaxNetworkPacketSize = 16 * 1024 * 1024;

// Bytes read or written (0: the peer closed, for reads), -1 when nothing can move now,
// -2 (sends) when the socket failed.
using NetworkRecvFunction = int (*)(void* context, char* buffer, int length, int peek);
using NetworkSendFunction = int (*)(void* context, const char* buffer, int length);

struct NetworkReceiveSide {
    int packetMode;
    int expected;  // bytes of the current packet still to come; 0: a length is awaited
    unsigned char lengthWord[4];  // the awaited length as far as it has come
    int lengthBytes;
    RingBuffer ring;
    int packetSize;     // the current packet's length
    int completeBytes;  // held bytes of whole packets, from the ring's start
};

struct NetworkSendSide {
    int packetMode;
    RingBuffer ring;
    unsigned char lengthWord[4];  // of the packet being sent
    int wordUnsent;               // bytes of the length word still to send
    int packetUnsent;             // bytes of the packet still to send after its word
};

enum NetworkReadResult { kNetworkReadDone = 0, kNetworkReadClosed = 1, kNetworkReadBad = -1 };

// Takes what has arrived: whole length words and as much of their packets as is there.
// kNetworkReadBad for a length below 0 or above kMaxNetworkPacketSize, or a ring that
// cannot grow for a packet (the connection must then be closed); kNetworkReadClosed when
// the peer closed.
NetworkReadResult ReceiveNetworkBytes(NetworkReceiveSide* side, NetworkRecvFunction recv,
                                      void* context);
// Sends the held bytes (behind their length word in packet mode) until the ring is empty or
// the socket takes no more. 0, or -1 when the socket failed.
int SendNetworkBytes(NetworkSendSide* side, NetworkSendFunction send, void* context);
// Reads up to `length` bytes of whole packets; the bytes read.
int TakeNetworkBytes(NetworkReceiveSide* side, void* buffer, int length);
