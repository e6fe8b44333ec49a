// Windows sockets (ws2_32) over POSIX sockets: IPv4 TCP streams, the calls the engine looks
// up by name, and asynchronous selection, whose events reach the chosen window as messages
// when its thread looks at its queue. The calls live in their own namespace, so that they
// never meet the C library's functions of the same names; the engine reaches them through
// the entry points of "ws2_32.dll".
#pragma once

#include "platform/win32/win32_types.h"

namespace winsock {

using SOCKET = UINT_PTR;
using u_short = unsigned short;
using u_long = unsigned long;

inline constexpr SOCKET INVALID_SOCKET = ~SOCKET{0};
inline constexpr int SOCKET_ERROR = -1;

inline constexpr int AF_INET = 2;
inline constexpr int SOCK_STREAM = 1;
inline constexpr int IPPROTO_TCP = 6;
inline constexpr u_long INADDR_ANY = 0;
inline constexpr int MSG_PEEK = 0x2;
inline constexpr int SD_BOTH = 2;

// Events of WSAAsyncSelect; the message's lParam holds the event in its low word and an
// error in its high word, its wParam the socket.
inline constexpr LONG FD_READ = 0x01;
inline constexpr LONG FD_WRITE = 0x02;
inline constexpr LONG FD_ACCEPT = 0x08;
inline constexpr LONG FD_CONNECT = 0x10;
inline constexpr LONG FD_CLOSE = 0x20;
inline constexpr WORD WSAGETSELECTEVENT(LPARAM lParam) {
    return static_cast<WORD>(lParam & 0xFFFF);
}
inline constexpr WORD WSAGETSELECTERROR(LPARAM lParam) {
    return static_cast<WORD>((lParam >> 16) & 0xFFFF);
}

// Errors of WSAGetLastError.
inline constexpr int WSAEINVAL = 10022;
inline constexpr int WSAEWOULDBLOCK = 10035;
inline constexpr int WSAENOTSOCK = 10038;
inline constexpr int WSAEADDRINUSE = 10048;
inline constexpr int WSAECONNRESET = 10054;
inline constexpr int WSAENOTCONN = 10057;
inline constexpr int WSAECONNREFUSED = 10061;
inline constexpr int WSANOTINITIALISED = 10093;
inline constexpr int WSAEFAULT = 10014;

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
};

struct in_addr {
    u_long s_addr;  // network byte order
};

struct sockaddr {
    u_short sa_family;
    char sa_data[14];
};

struct sockaddr_in {
    short sin_family;
    u_short sin_port;  // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();
// Events 0 ends the selection. Selecting makes the socket non-blocking.
int WSAAsyncSelect(SOCKET socket, HWND window, UINT message, LONG events);

SOCKET socket(int family, int type, int protocol);
int bind(SOCKET socket, const sockaddr* address, int length);
int listen(SOCKET socket, int backlog);
SOCKET accept(SOCKET socket, sockaddr* address, int* length);
int connect(SOCKET socket, const sockaddr* address, int length);
int getsockname(SOCKET socket, sockaddr* address, int* length);
int send(SOCKET socket, const char* buffer, int length, int flags);
int recv(SOCKET socket, char* buffer, int length, int flags);
int shutdown(SOCKET socket, int how);
int closesocket(SOCKET socket);
u_short(htons)(u_short value);
u_short(ntohs)(u_short value);
// A dotted IPv4 address in network byte order; 0xFFFFFFFF when it is none.
u_long inet_addr(const char* text);

}  // namespace winsock
