// The network layer: network handles (HandleKind 6) for TCP connections over the sockets
// of "ws2_32.dll", their events delivered to a hidden socket window, received and outgoing
// bytes held in rings, and packet mode, which frames every message with a 4-byte length
// (engine/core/network_packets.h). Nothing starts the layer unless a caller does: until
// StartNetwork every call returns at once.
#pragma once

#include "engine/core/handle_list.h"
#include "engine/core/network_packets.h"
#include "platform/win32/win32.h"

inline constexpr int kNetworkHandleKind = 6;
inline constexpr int kNetworkSlots = 8193;  // 8192 usable
inline constexpr UINT kSocketEventMessage = 0x505;

struct NetworkRecord {
    int kind;  // 0 a connection; 1 a handle that only notes read and write readiness
    int connected;
    int ipv6;
    int error;
    int connectCompleted;
    int closedByPeer;
    int packetMode;
    UINT_PTR socket;
    NetworkReceiveSide receive;
    NetworkSendSide send;
    int readReady;
    int writeReady;
    int checkNumber;
    int announced;  // reported by GetNewAcceptNetwork
    HandleListNode node;
};

// ---- The layer ----
// WSAStartup and the socket window. 0, or -1 when the sockets cannot be had.
int StartNetwork();
// Closes every handle and the socket window, WSACleanup. 0 (also while the layer is off).
int EndNetwork();
// With flag 1 first closes the connections the peer closed or that failed; then dispatches
// the socket window's messages. 0.
int ProcessNetworkMessages(int flag);
// A socket event (message 0x505): 1 when a handle owns the socket, else 0.
int HandleSocketEvent(LPARAM lParam, WPARAM wParam);

// ---- Connections ----
// Accepts connections on a port of every IPv4 address (0: one the system chooses). 0 or -1.
int StartListenNetwork(int port);
int StopListenNetwork();
// The port listened on, or -1.
int GetListenNetworkPort();
// A connection to a dotted IPv4 address; its handle (connected once the system says so) or -1.
int ConnectNetwork(const char* address, int port);
// The oldest accepted connection not yet reported, or -1.
int GetNewAcceptNetwork();
int AcceptNetWork();
// 1 while connected and neither closed nor failed, 0 otherwise, -1 for a bad handle.
int IsNetworkConnected(int handle);
int CloseNetworkHandle(int handle);
int CloseListenerNetworkHandle(int handle);

// ---- Data ----
// Queues bytes (one packet in packet mode) and sends what the socket takes. 0 or -1.
int SendNetworkData(int handle, const void* data, int length);
// Bytes of whole packets received and not yet read; -1 for a bad handle.
int GetNetworkDataLength(int handle);
// Reads up to `length` of them; the bytes read, or -1 for a bad handle.
int ReadNetworkData(int handle, void* buffer, int length);
int RecvSocket(int handle);
int SendSocket(int handle);

// Formats the text (1024 bytes) and logs it with the last socket error. -1.
int LogNetworkError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The record behind a live handle of either kind, else null (tests).
NetworkRecord* NetworkHandleToRecord(int handle);
int NetworkHandleCount();
