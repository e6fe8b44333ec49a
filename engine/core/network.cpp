/*
 * Runs TCP connections over the ws2_32 entry points held in the system state, keeping each
 * connection's record both in a slot table and in a handle list inside gNet. Every socket is put
 * into asynchronous mode against one hidden window, so Winsock events arrive as
 * kSocketEventMessage and go from SocketWindowProcedure to HandleSocketEvent. From there they
 * reach RecvSocket, SendSocket or AcceptNetWork, which move bytes between the sockets and the
 * receive and send rings through SocketRecv and SocketSend. StartNetwork must succeed first, and
 * EndNetwork closes every record before ending the window and Winsock.
 */
#include "engine/core/network.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "engine/core/clocks.h"
#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/system_state.h"
#include "engine/core/window.h"
#include "platform/winsock/winsock.h"

namespace ws = winsock;

namespace {

// The network layer's state. Kept outside SystemState: the window reset must not forget
// open sockets and their records.
struct NetworkState {
    // Set by StartNetwork once Winsock and the window are up; most entry points check it and
    // return at once while it is 0.
    int started;
    HWND socketWindow;
    // Records whether RegisterClassA succeeded, so EndSocketWindow unregisters the class only
    // then.
    int classRegistered;
    NetworkRecord* listener;  // accepts connections; no handle of its own
    // Indexed by the low 16 bits of a handle; a null entry is a free slot.
    NetworkRecord* handles[kNetworkSlots];
    int count;
    // Check number for the next record, kept to 11 bits so it fits bits 16 to 26 of a handle.
    int checkCounter;
    // Sentinels of the handle list that HandleSocketEvent and GetNewAcceptNetwork walk from
    // head.next up to &tail.
    HandleListNode head;
    HandleListNode tail;
    // Nonzero makes new records use plain stream mode; zero gives them packet mode.
    int packetModeOff;  // settings read when a connection is made
    int secondMode;
    // Set while a receive or send is under way; a second RecvSocket or SendSocket call in that
    // time returns -1 at once.
    int inRecv;
    int inSend;
};

NetworkState gNet;

const char kSocketWindowClass[] = "KorvaneSocketWindow";
// Events asked for on every connection; ConnectNetwork adds FD_CONNECT.
constexpr LONG kConnectionEvents = ws::FD_READ | ws::FD_WRITE | ws::FD_CLOSE;

const Ws2_32Entries& Ws() {
    return gSystemState.libraries.ws2_32;
}

// An entry point of ws2_32 by the type of the stand-in's function; null when missing.
#define WS_ENTRY(name) ProcCast<decltype(&ws::name)>(Ws().name)

// 0 when the WSAGetLastError entry is absent.
int LastSocketError() {
    auto get = WS_ENTRY(WSAGetLastError);
    return get ? get() : 0;
}

// For example, slot 5 and check 3 give (6 << 27) | (3 << 16) | 5 = 0x30030005, which is positive
// because the kind stays below bit 31.
int MakeHandle(int slot, int check) {
    return (kNetworkHandleKind << 27) | ((check & 0x7FF) << 16) | slot;
}

int HandleOf(const NetworkRecord* r) {
    return r->node.handle;
}

// Only connection records (kind 0); kind 1 handles give null here.
NetworkRecord* ConnectionOf(int handle) {
    NetworkRecord* r = NetworkHandleToRecord(handle);
    return r && r->kind == 0 ? r : nullptr;
}

// ---- The socket calls behind the byte rings ----

int SocketRecv(void* context, char* buffer, int length, int peek) {
    // Would-block returns -1 without marking the record, so the receive side treats it as "nothing
    // now". Any other error also returns -1 but sets r->error. A 0 from recv passes through as
    // "peer closed".
    auto* r = static_cast<NetworkRecord*>(context);
    auto recv = WS_ENTRY(recv);
    if (!recv) return -1;
    int got = recv(r->socket, buffer, length, peek ? ws::MSG_PEEK : 0);
    if (got == ws::SOCKET_ERROR) {
        if (LastSocketError() != ws::WSAEWOULDBLOCK) r->error = 1;
        return -1;
    }
    return got;
}

// -1 means the socket would block; -2 means it failed, which includes a missing send entry.
int SocketSend(void* context, const char* buffer, int length) {
    auto* r = static_cast<NetworkRecord*>(context);
    auto send = WS_ENTRY(send);
    if (!send) return -2;
    int sent = send(r->socket, buffer, length, 0);
    if (sent == ws::SOCKET_ERROR) return LastSocketError() == ws::WSAEWOULDBLOCK ? -1 : -2;
    return sent;
}

// ---- Records and slots ----

// A new record in the first free slot, linked into the handle list; null (logged) when
// there is no slot or no memory.
NetworkRecord* NewConnectionRecord() {
    // The scan stops at kNetworkSlots - 1, so only slots 0 to 8191 are ever handed out, and
    // reaching that index means the table is full.
    int slot = 0;
    while (slot < kNetworkSlots - 1 && gNet.handles[slot])
        ++slot;
    if (slot == kNetworkSlots - 1) {
        LogWrite("空きソケットデータがなかったので accept を拒否しました \n");
        return nullptr;
    }
    auto* r = static_cast<NetworkRecord*>(MemAllocZero(sizeof(NetworkRecord), __FILE__, __LINE__));
    if (!r) {
        LogWrite("ソケット用のメモリの確保に失敗しました\n");
        return nullptr;
    }
    // The check number goes into the handle, so a handle kept after its record is freed fails
    // NetworkHandleToRecord once the slot is reused, unless 2048 records have been made since.
    r->checkNumber = gNet.checkCounter;
    gNet.checkCounter = (gNet.checkCounter + 1) & 0x7FF;
    r->packetMode = gNet.packetModeOff ? 0 : 1;
    r->receive.packetMode = r->packetMode;
    r->send.packetMode = r->packetMode;
    // An unopened socket lets FreeRecord run before any socket exists, because CloseSocket ignores
    // INVALID_SOCKET.
    r->socket = ws::INVALID_SOCKET;
    gNet.handles[slot] = r;
    ++gNet.count;
    HandleListAdd(&gNet.head, &r->node, MakeHandle(slot, r->checkNumber), r);
    return r;
}

// Cancelling the asynchronous selection first means no further event messages are posted for this
// socket.
void CloseSocket(UINT_PTR socket) {
    auto select = WS_ENTRY(WSAAsyncSelect);
    auto close = WS_ENTRY(closesocket);
    if (socket == ws::INVALID_SOCKET) return;
    if (select) select(socket, gNet.socketWindow, 0, 0);
    if (close) close(socket);
}

// The slot comes from the record's own handle, so the record must have been made by
// NewConnectionRecord. The listener is not, and is freed by StopListenNetwork instead.
void FreeRecord(NetworkRecord* r) {
    CloseSocket(r->socket);
    RingBufferRelease(&r->receive.ring);
    RingBufferRelease(&r->send.ring);
    int handle = HandleOf(r);
    HandleListRemove(&r->node);
    gNet.handles[handle & 0xFFFF] = nullptr;
    --gNet.count;
    MemFree(r);
}

// Keeps the socket's events coming while `busy` holds, for at most a second.
template <class Busy, class Step>
void DrainFor(NetworkRecord* r, Busy busy, Step step) {
    // The loop ends when busy() turns false, an error is set, 1000 ms pass, or PumpWindowMessages
    // returns nonzero. It sleeps 1 ms only while work remains.
    int start = GetMilliCount();
    while (busy() && !r->error && GetMilliCount() - start < 1000) {
        if (PumpWindowMessages() != 0) break;
        step();
        if (busy()) Sleep(1);
    }
}

LRESULT SocketWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // HandleSocketEvent takes lParam first; wParam carries the socket.
    if (message == kSocketEventMessage) return HandleSocketEvent(lParam, wParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

bool MakeSocketWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = SocketWindowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kSocketWindowClass;
    // The result is stored even on failure, so a later EndSocketWindow unregisters only a class
    // this code registered.
    gNet.classRegistered = RegisterClassA(&windowClass) != 0;
    // A child of the desktop: never shown, no window of the user's.
    gNet.socketWindow = CreateWindowExA(0, kSocketWindowClass, "", WS_POPUP, 0, 0, 0, 0,
                                        GetDesktopWindow(), nullptr, instance, nullptr);
    return gNet.socketWindow != nullptr;
}

void DispatchSocketWindowMessages() {
    MSG msg;
    // Only messages of the socket window are removed here, so other windows' queues are left
    // alone.
    while (gNet.socketWindow && PeekMessageA(&msg, gNet.socketWindow, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void EndSocketWindow() {
    if (gNet.socketWindow) {
        // DefWindowProcA destroys the window on WM_CLOSE. Up to 100 dispatch rounds let that
        // happen before DestroyWindow is forced.
        PostMessageA(gNet.socketWindow, WM_CLOSE, 0, 0);
        for (int tries = 0; tries < 100 && IsWindow(gNet.socketWindow); ++tries)
            DispatchSocketWindowMessages();
        if (IsWindow(gNet.socketWindow)) DestroyWindow(gNet.socketWindow);
        gNet.socketWindow = nullptr;
    }
    if (gNet.classRegistered) UnregisterClassA(kSocketWindowClass, GetModuleHandleA(nullptr));
    gNet.classRegistered = 0;
}

// The address must already be in network byte order, as inet_addr and INADDR_ANY give it; only the
// port is converted, and it becomes 0 without htons.
ws::sockaddr_in Ipv4Address(ws::u_long address, int port) {
    ws::sockaddr_in in{};
    in.sin_family = ws::AF_INET;
    auto htons = WS_ENTRY(htons);
    in.sin_port = htons ? htons(static_cast<ws::u_short>(port)) : 0;
    in.sin_addr.s_addr = address;
    return in;
}

}  // namespace

NetworkRecord* NetworkHandleToRecord(int handle) {
    // A negative value, another kind in bits 27 to 30, a slot out of range, an empty slot or a
    // check number that differs all yield null.
    if (handle < 0 || ((handle >> 27) & 0xF) != kNetworkHandleKind) return nullptr;
    int slot = handle & 0xFFFF;
    if (slot >= kNetworkSlots) return nullptr;
    NetworkRecord* r = gNet.handles[slot];
    if (!r || r->checkNumber != ((handle >> 16) & 0x7FF)) return nullptr;
    return r;
}

int NetworkHandleCount() {
    return gNet.count;
}

int LogNetworkError(const char* format, ...) {
    // Text is cut at 1023 characters. The fixed -1 result lets callers return it directly as their
    // failure.
    char text[1024] = "";
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogWriteFormat("ネットワークログ。%s[%d]", text, LastSocketError());
    return -1;
}

int StartNetwork() {
    if (gNet.started) return 0;
    auto startup = WS_ENTRY(WSAStartup);
    auto cleanup = WS_ENTRY(WSACleanup);
    ws::WSADATA data;
    // Requests Winsock version 2.2. The state is reset only after this succeeds, and a second call
    // while started returns 0 without touching open records.
    if (!startup || startup(0x0202, &data) != 0) return -1;
    NetworkState fresh{};
    gNet = fresh;
    HandleListInit(&gNet.head, &gNet.tail);
    // A failed window undoes the startup, so a failed StartNetwork leaves Winsock as it found it.
    if (!MakeSocketWindow()) {
        EndSocketWindow();
        if (cleanup) cleanup();
        return -1;
    }
    gNet.started = 1;
    return 0;
}

int EndNetwork() {
    if (!gNet.started) return 0;
    LogWrite("ネットワーク関連の終了処理を行います \n");
    for (int slot = 0; slot < kNetworkSlots; ++slot) {
        NetworkRecord* r = gNet.handles[slot];
        if (!r) continue;
        // Connections close through CloseNetworkHandle, which may wait up to about two seconds
        // each to finish pending bytes.
        if (r->kind == 1) {
            CloseListenerNetworkHandle(HandleOf(r));
        } else {
            CloseNetworkHandle(HandleOf(r));
        }
    }
    // The listener holds no slot, so it is closed separately after the slot sweep.
    StopListenNetwork();
    EndSocketWindow();
    auto cleanup = WS_ENTRY(WSACleanup);
    if (cleanup) cleanup();
    gNet.started = 0;
    LogWrite("ネットワーク関連の終了処理は完了しました\n");
    return 0;
}

int ProcessNetworkMessages(int flag) {
    if (!gNet.started || !gNet.socketWindow) return 0;
    if (flag == 1) {
        for (int slot = 0; slot < kNetworkSlots; ++slot) {
            NetworkRecord* r = gNet.handles[slot];
            // Only connections that completed and then closed or failed are swept; a connect still
            // pending is left alone. Freeing during the loop is harmless because the slot is
            // nulled.
            if (r && r->kind == 0 && r->connected && (r->closedByPeer || r->error)) {
                CloseNetworkHandle(HandleOf(r));
            }
        }
    }
    DispatchSocketWindowMessages();
    return 0;
}

int HandleSocketEvent(LPARAM lParam, WPARAM wParam) {
    const UINT_PTR socket = wParam;
    const int event = ws::WSAGETSELECTEVENT(lParam);
    const int error = ws::WSAGETSELECTERROR(lParam);
    // The listener is matched before the handle list, since it is not in that list; events other
    // than FD_ACCEPT on it are ignored.
    if (gNet.listener && gNet.listener->socket == socket) {
        if (event == ws::FD_ACCEPT) AcceptNetWork();
        return 1;
    }
    NetworkRecord* r = nullptr;
    // The scan does not stop at a match, so if two records share a socket value, the last one
    // found wins.
    for (HandleListNode* node = gNet.head.next; node && node != &gNet.tail; node = node->next) {
        auto* candidate = static_cast<NetworkRecord*>(node->record);
        if (candidate->socket == socket) r = candidate;
    }
    // Returning 0 tells the caller no handle owns this socket.
    if (!r) {
        LogWrite("通信エラー No.1\n");
        return 0;
    }
    if (r->kind == 1) {
        // Readiness-only handles just note the event and move no bytes.
        if (event == ws::FD_READ) r->readReady = 1;
        if (event == ws::FD_WRITE) r->writeReady = 1;
        return 1;
    }
    switch (event) {
        case ws::FD_READ:
            RecvSocket(HandleOf(r));
            break;
        case ws::FD_WRITE:
            SendSocket(HandleOf(r));
            break;
        case ws::FD_ACCEPT:
            AcceptNetWork();
            break;
        case ws::FD_CONNECT:
            if (error) {
                r->error = 1;
            } else {
                r->connected = 1;
                r->connectCompleted = 1;
                // Bytes queued by SendNetworkData before the connection completed leave now, since
                // SendNetworkData sends only when connected.
                SendSocket(HandleOf(r));
            }
            break;
        case ws::FD_CLOSE:
            // Only marked here; the record stays until ProcessNetworkMessages(1) or
            // CloseNetworkHandle frees it.
            r->closedByPeer = 1;
            break;
        default:
            break;
    }
    return 1;
}

int StartListenNetwork(int port) {
    // Port 0 is allowed here and lets the system choose; GetListenNetworkPort then reports the
    // chosen port.
    if (!gNet.started || gNet.listener || port < 0 || port > 0xFFFF) return -1;
    auto socket = WS_ENTRY(socket);
    auto bind = WS_ENTRY(bind);
    auto listen = WS_ENTRY(listen);
    auto select = WS_ENTRY(WSAAsyncSelect);
    if (!socket || !bind || !listen || !select) return -1;
    // The listener record gets neither a slot nor a list node, so it has no handle and is freed
    // only through StopListenNetwork.
    auto* r = static_cast<NetworkRecord*>(MemAllocZero(sizeof(NetworkRecord), __FILE__, __LINE__));
    if (!r) return -1;
    r->socket = socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in any = Ipv4Address(ws::INADDR_ANY, port);
    if (r->socket == ws::INVALID_SOCKET ||
        bind(r->socket, reinterpret_cast<ws::sockaddr*>(&any), sizeof any) != 0 ||
        listen(r->socket, 16) != 0 ||
        select(r->socket, gNet.socketWindow, kSocketEventMessage, ws::FD_ACCEPT) != 0) {
        LogNetworkError("listenに失敗しました");
        CloseSocket(r->socket);
        MemFree(r);
        return -1;
    }
    gNet.listener = r;
    return 0;
}

int StopListenNetwork() {
    if (!gNet.listener) return -1;
    CloseSocket(gNet.listener->socket);
    MemFree(gNet.listener);
    gNet.listener = nullptr;
    return 0;
}

int GetListenNetworkPort() {
    auto name = WS_ENTRY(getsockname);
    auto ntohs = WS_ENTRY(ntohs);
    if (!gNet.listener || !name || !ntohs) return -1;
    ws::sockaddr_in in{};
    int length = sizeof in;
    if (name(gNet.listener->socket, reinterpret_cast<ws::sockaddr*>(&in), &length) != 0) return -1;
    return ntohs(in.sin_port);
}

int AcceptNetWork() {
    auto accept = WS_ENTRY(accept);
    auto select = WS_ENTRY(WSAAsyncSelect);
    auto shutdown = WS_ENTRY(shutdown);
    if (!gNet.started || !gNet.listener || !accept || !select) return -1;
    NetworkRecord* r = NewConnectionRecord();
    if (!r) {
        // The waiting peer is told at once instead of being left in the queue.
        UINT_PTR refused = accept(gNet.listener->socket, nullptr, nullptr);
        CloseSocket(refused);
        return -1;
    }
    ws::sockaddr_in peer{};
    int length = sizeof peer;
    // The record stays unannounced, so GetNewAcceptNetwork will report it.
    r->socket = accept(gNet.listener->socket, reinterpret_cast<ws::sockaddr*>(&peer), &length);
    if (r->socket == ws::INVALID_SOCKET) {
        LogNetworkError("acceptに失敗しました");
        FreeRecord(r);
        return -1;
    }
    if (select(r->socket, gNet.socketWindow, kSocketEventMessage, kConnectionEvents) != 0) {
        LogNetworkError("WSAAsyncSelectのエラー in AcceptNetWork");
        // Shuts down both directions before the record and socket are freed.
        if (shutdown) shutdown(r->socket, ws::SD_BOTH);
        FreeRecord(r);
        return -1;
    }
    r->connected = 1;
    return HandleOf(r);
}

int ConnectNetwork(const char* address, int port) {
    auto socket = WS_ENTRY(socket);
    auto connect = WS_ENTRY(connect);
    auto select = WS_ENTRY(WSAAsyncSelect);
    auto inetAddr = WS_ENTRY(inet_addr);
    // Port 0 is refused here, unlike StartListenNetwork.
    if (!gNet.started || !address || port <= 0 || port > 0xFFFF) return -1;
    if (!socket || !connect || !select || !inetAddr) return -1;
    ws::u_long ip = inetAddr(address);
    if (ip == 0xFFFFFFFFul) return -1;
    NetworkRecord* r = NewConnectionRecord();
    if (!r) return -1;
    r->announced = 1;  // the caller has its handle
    r->socket = socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in to = Ipv4Address(ip, port);
    // WSAAsyncSelect makes the socket non-blocking before connect. Connect then usually fails with
    // WSAEWOULDBLOCK, and completion arrives as FD_CONNECT in HandleSocketEvent.
    if (r->socket == ws::INVALID_SOCKET || select(r->socket, gNet.socketWindow, kSocketEventMessage,
                                                  kConnectionEvents | ws::FD_CONNECT) != 0) {
        LogNetworkError("connectの準備に失敗しました");
        FreeRecord(r);
        return -1;
    }
    if (connect(r->socket, reinterpret_cast<ws::sockaddr*>(&to), sizeof to) == 0) {
        r->connected = 1;
        r->connectCompleted = 1;
    } else if (LastSocketError() != ws::WSAEWOULDBLOCK) {
        LogNetworkError("connectに失敗しました");
        FreeRecord(r);
        return -1;
    }
    return HandleOf(r);
}

int GetNewAcceptNetwork() {
    // The list holds the newest first: the oldest unreported one is the last found.
    NetworkRecord* oldest = nullptr;
    for (HandleListNode* node = gNet.head.next; node && node != &gNet.tail; node = node->next) {
        auto* r = static_cast<NetworkRecord*>(node->record);
        if (r->kind == 0 && !r->announced) oldest = r;
    }
    if (!oldest) return -1;
    // Marking the connection means the next call moves on to the next unreported one.
    oldest->announced = 1;
    return HandleOf(oldest);
}

int IsNetworkConnected(int handle) {
    NetworkRecord* r = ConnectionOf(handle);
    if (!r) return -1;
    // A connect still pending gives 0; readiness-only handles give -1 through ConnectionOf.
    return r->connected && !r->closedByPeer && !r->error ? 1 : 0;
}

int RecvSocket(int handle) {
    NetworkRecord* r = ConnectionOf(handle);
    if (!r || gNet.inRecv) return -1;
    if (!r->connected) {
        LogWrite("有効なネットワークハンドルではありません in RecvSocket\n");
        return -1;
    }
    if (r->error) {
        LogWrite("このネットワークハンドルにはエラーが発生しています in RecvSocket\n");
        return -1;
    }
    gNet.inRecv = 1;
    // The socket side of the receive goes through SocketRecv with the record as context, so recv
    // errors set r->error during the call.
    NetworkReadResult result = ReceiveNetworkBytes(&r->receive, SocketRecv, r);
    gNet.inRecv = 0;
    // A peer close alone still returns 0 unless an error was also set.
    if (result == kNetworkReadClosed) r->closedByPeer = 1;
    if (result == kNetworkReadBad) {
        // A peer that announces a packet no one can take is cut off.
        LogWrite("受信したパケットの長さが不正なため接続を閉じます\n");
        r->error = 1;
        auto shutdown = WS_ENTRY(shutdown);
        if (shutdown) shutdown(r->socket, ws::SD_BOTH);
        return -1;
    }
    return r->error ? -1 : 0;
}

int SendSocket(int handle) {
    NetworkRecord* r = ConnectionOf(handle);
    if (!r || gNet.inSend) return -1;
    if (!r->connected) {
        LogWrite("有効なネットワークハンドルではありません in SendSocket\n");
        return -1;
    }
    if (r->error) {
        LogWrite("このネットワークハンドルにはエラーが発生しています in SendSocket\n");
        return -1;
    }
    gNet.inSend = 1;
    if (SendNetworkBytes(&r->send, SocketSend, r) != 0) r->error = 1;
    gNet.inSend = 0;
    return r->error ? -1 : 0;
}

int SendNetworkData(int handle, const void* data, int length) {
    NetworkRecord* r = ConnectionOf(handle);
    // A failed connection takes no more bytes, though one still connecting does.
    if (!r || length < 0 || (length && !data) || r->error) return -1;
    if (length == 0) return 0;
    RingBuffer& ring = r->send.ring;
    // Room for all bytes is reserved first, so the copy below never runs short. Up to two pieces
    // are needed when the free space wraps: with capacity 8, end 6 and 5 bytes, 2 bytes fill to
    // the end and the other 3 go at the front.
    if (RingBufferReserve(&ring, length) != 0) return -1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (int done = 0; done < length;) {
        RingBufferWrap(&ring);
        int contiguous = ring.capacity - ring.end;
        int part = length - done < contiguous ? length - done : contiguous;
        std::memcpy(ring.buffer + ring.end, bytes + done, part);
        ring.end += part;
        ring.dataSize += part;
        done += part;
    }
    RingBufferWrap(&ring);
    if (r->connected) SendSocket(handle);
    return 0;
}

int GetNetworkDataLength(int handle) {
    NetworkRecord* r = ConnectionOf(handle);
    return r ? r->receive.completeBytes : -1;
}

int ReadNetworkData(int handle, void* buffer, int length) {
    NetworkRecord* r = ConnectionOf(handle);
    if (!r || length < 0 || (length && !buffer)) return -1;
    // Only bytes of whole packets are counted, so a partly received packet is never read.
    return TakeNetworkBytes(&r->receive, buffer, length);
}

int CloseNetworkHandle(int handle) {
    NetworkRecord* r = ConnectionOf(handle);
    if (!r) return -1;
    // A partly received packet gets up to a second to complete. The send ring and any unsent
    // length word then get up to another second before the record is freed.
    if (r->connected && !r->closedByPeer) {
        DrainFor(
            r, [r] { return r->receive.expected > 0; }, [handle] { RecvSocket(handle); });
        DrainFor(
            r, [r] { return r->send.ring.dataSize > 0 || r->send.wordUnsent > 0; },
            [handle] { SendSocket(handle); });
    }
    FreeRecord(r);
    return 0;
}

int CloseListenerNetworkHandle(int handle) {
    NetworkRecord* r = NetworkHandleToRecord(handle);
    // Only readiness-only (kind 1) records are accepted; connections must use CloseNetworkHandle.
    if (!r || r->kind != 1) return -1;
    FreeRecord(r);
    return 0;
}
