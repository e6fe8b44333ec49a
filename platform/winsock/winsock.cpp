/*
 * Translates Windows socket calls into POSIX socket calls, using each socket handle as its file
 * descriptor. Failures become WSA codes, kept per thread for WSAGetLastError. WSAAsyncSelect
 * records a Selection in a shared map guarded by a mutex and registers PollSelections as a message
 * source. Each pass checks every selected socket with a zero-timeout poll and collects the due
 * events under the lock, then posts them after releasing it. An event is disarmed when posted and
 * re-armed by the call that answers it (recv, accept, a would-block send), so a window gets one
 * message per readiness until it acts.
 */
#include "platform/winsock/winsock.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/host/host.h"
#include "platform/win32/window.h"

namespace winsock {

namespace {

// A socket whose events go to a window: which ones are wanted, and which may be posted
// again (an event is re-enabled by the call that answers it, as recv answers FD_READ).
struct Selection {
    HWND window = nullptr;
    UINT message = 0;
    LONG events = 0;
    // The armed flags start true so that the first poll after selecting can post each event once;
    // CollectEvents clears a flag as it posts.
    bool readArmed = true;
    bool writeArmed = true;
    bool acceptArmed = true;
    // Set by connect on EINPROGRESS; while it is set, a pass reports only the connect's outcome.
    bool connecting = false;
    // Once FD_CLOSE is posted, neither FD_READ nor FD_WRITE is posted again for the socket.
    bool closeSent = false;
};

// The number of WSAStartup calls not yet matched by WSACleanup, and the selections keyed by socket
// handle.
struct WinsockState {
    std::mutex mutex;
    int startups = 0;
    std::map<SOCKET, Selection> selections;
};

WinsockState& State() {
    static WinsockState state;
    return state;
}

// Per thread, so each thread reads its own last failure; successful calls leave it unchanged.
thread_local int tLastError = 0;

// EINPROGRESS from a non-blocking connect becomes WSAEWOULDBLOCK; any errno not listed becomes
// WSAEINVAL.
int ErrorFromErrno(int error) {
    switch (error) {
        case EWOULDBLOCK:
        case EINPROGRESS:
            return WSAEWOULDBLOCK;
        case ECONNRESET:
        case EPIPE:
            return WSAECONNRESET;
        case ECONNREFUSED:
            return WSAECONNREFUSED;
        case EADDRINUSE:
            return WSAEADDRINUSE;
        case ENOTCONN:
            return WSAENOTCONN;
        case EBADF:
        case ENOTSOCK:
            return WSAENOTSOCK;
        case EFAULT:
            return WSAEFAULT;
        default:
            return WSAEINVAL;
    }
}

// Returns SOCKET_ERROR (-1), so callers can return its result directly.
int Fail(int error) {
    tLastError = error;
    return SOCKET_ERROR;
}

int FailFromErrno() {
    return Fail(ErrorFromErrno(errno));
}

bool Started() {
    std::lock_guard lock(State().mutex);
    return State().startups > 0;
}

// INVALID_SOCKET and handles beyond int's range give -1, which the POSIX calls reject with EBADF
// (reported as WSAENOTSOCK).
int Fd(SOCKET s) {
    return s == INVALID_SOCKET || s > 0x7FFFFFFF ? -1 : static_cast<int>(s);
}

// The IPv4 address of a Windows-style record as a POSIX one; false for another family.
bool ToPosix(const sockaddr* address, int length, ::sockaddr_in* out) {
    // The buffer must hold at least a whole Windows sockaddr_in.
    if (!address || length < static_cast<int>(sizeof(sockaddr_in))) return false;
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    if (in->sin_family != AF_INET) return false;
    *out = {};
    out->sin_family = AF_INET;
    out->sin_port = in->sin_port;
    // The address is already in network order on both sides, so it is copied without a byte swap.
    out->sin_addr.s_addr = static_cast<in_addr_t>(in->sin_addr.s_addr);
    return true;
}

void FromPosix(const ::sockaddr_in& in, sockaddr* address, int* length) {
    // Writes nothing when the buffer is too small: getsockname checks this first to report
    // WSAEFAULT, while accept still succeeds.
    if (!address || !length || *length < static_cast<int>(sizeof(sockaddr_in))) return;
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
    std::memcpy(address, &out, sizeof out);
    *length = sizeof out;
}

// The member pointer names the flag to re-arm; a socket that is not selected is left as it is.
void Rearm(SOCKET s, bool Selection::*flag) {
    std::lock_guard lock(State().mutex);
    auto it = State().selections.find(s);
    if (it != State().selections.end()) it->second.*flag = true;
}

struct Pending {
    HWND window;
    UINT message;
    SOCKET socket;
    LPARAM lParam;
};

// For example, FD_CLOSE (0x20) with WSAECONNRESET (10054) gives (10054 << 16) | 0x20.
LPARAM Reply(LONG event, int error) {
    return static_cast<LPARAM>((static_cast<DWORD>(error) << 16) | static_cast<DWORD>(event));
}

// The events of one selected socket that are due now.
void CollectEvents(SOCKET s, Selection& sel, std::vector<Pending>* out) {
    int fd = Fd(s);
    pollfd p{fd, POLLIN | POLLOUT, 0};
    // Nothing is collected when the socket is not ready or the poll fails.
    if (::poll(&p, 1, 0) <= 0) return;
    auto post = [&](LONG event, int error) {
        if (sel.events & event) out->push_back({sel.window, sel.message, s, Reply(event, error)});
    };
    if (sel.connecting) {
        if (!(p.revents & (POLLOUT | POLLERR | POLLHUP))) return;
        int error = 0;
        socklen_t size = sizeof error;
        // SO_ERROR holds the outcome of the non-blocking connect: 0 on success, else an errno.
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
        sel.connecting = false;
        post(FD_CONNECT, error ? ErrorFromErrno(error) : 0);
        // A failed connect posts nothing more this pass.
        if (error) return;
    }
    int listening = 0;
    socklen_t size = sizeof listening;
    // A listening socket is only ever reported with FD_ACCEPT.
    getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size);
    if (listening) {
        if ((p.revents & POLLIN) && sel.acceptArmed) {
            sel.acceptArmed = false;
            post(FD_ACCEPT, 0);
        }
        return;
    }
    if ((p.revents & (POLLIN | POLLHUP | POLLERR)) && !sel.closeSent) {
        char byte;
        // Peeking one byte tells waiting data from an orderly close without consuming anything:
        // positive means data, 0 means the peer closed, other errors mean a reset.
        ssize_t peeked = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        if (peeked > 0 && sel.readArmed) {
            sel.readArmed = false;
            post(FD_READ, 0);
        } else if (peeked == 0 || (peeked < 0 && errno != EWOULDBLOCK && errno != EAGAIN)) {
            sel.closeSent = true;
            post(FD_CLOSE, peeked == 0 ? 0 : WSAECONNRESET);
        }
    }
    if ((p.revents & POLLOUT) && sel.writeArmed && !sel.closeSent) {
        sel.writeArmed = false;
        post(FD_WRITE, 0);
    }
}

// The queue's message source: posts the due events of every selected socket.
void PollSelections() {
    // Events are posted only after the map lock is released, so PostMessageA never runs while the
    // mutex is held.
    std::vector<Pending> due;
    {
        std::lock_guard lock(State().mutex);
        for (auto& [s, sel] : State().selections) {
            if (sel.events) CollectEvents(s, sel, &due);
        }
    }
    for (const Pending& p : due)
        PostMessageA(p.window, p.message, static_cast<WPARAM>(p.socket), p.lParam);
}

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
    host::RecordCall("WSAStartup");
    // An injected failure returns before any startup is counted.
    if (host::ShouldFail("WSAStartup")) return WSANOTINITIALISED;
    if (!data) return WSAEFAULT;
    *data = WSADATA{};
    data->wVersion = version;
    // The high version is always reported as 2.2, whatever version was asked for.
    data->wHighVersion = 0x0202;
    std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.0");
    std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    std::lock_guard lock(State().mutex);
    ++State().startups;
    return 0;
}

int WSACleanup() {
    host::RecordCall("WSACleanup");
    std::lock_guard lock(State().mutex);
    // A cleanup without a matching startup fails.
    if (State().startups == 0) return Fail(WSANOTINITIALISED);
    --State().startups;
    return 0;
}

int WSAGetLastError() {
    return tLastError;
}

int WSAAsyncSelect(SOCKET s, HWND window, UINT message, LONG events) {
    int fd = Fd(s);
    // F_GETFL confirms that the descriptor is open.
    if (fd < 0 || ::fcntl(fd, F_GETFL) < 0) return Fail(WSAENOTSOCK);
    if (events && !IsWindow(window)) return Fail(WSAEINVAL);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    AddMessageSource(&PollSelections);
    std::lock_guard lock(State().mutex);
    if (!events) {
        State().selections.erase(s);
        return 0;
    }
    Selection& sel = State().selections[s];
    // Reselecting resets every armed flag but keeps a pending connect, so its FD_CONNECT is still
    // posted.
    bool connecting = sel.connecting;
    sel = Selection{};
    sel.window = window;
    sel.message = message;
    sel.events = events;
    sel.connecting = connecting;
    return 0;
}

SOCKET socket(int family, int type, int protocol) {
    if (!Started()) {
        Fail(WSANOTINITIALISED);
        return INVALID_SOCKET;
    }
    // Only IPv4 TCP streams are supported.
    if (family != AF_INET || type != SOCK_STREAM) {
        Fail(WSAEINVAL);
        return INVALID_SOCKET;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    return static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const sockaddr* address, int length) {
    ::sockaddr_in in;
    if (!ToPosix(address, length, &in)) return Fail(WSAEFAULT);
    if (::bind(Fd(s), reinterpret_cast<::sockaddr*>(&in), sizeof in) != 0) return FailFromErrno();
    return 0;
}

int listen(SOCKET s, int backlog) {
    if (::listen(Fd(s), backlog) != 0) return FailFromErrno();
    return 0;
}

SOCKET accept(SOCKET s, sockaddr* address, int* length) {
    ::sockaddr_in in{};
    socklen_t size = sizeof in;
    int fd = ::accept4(Fd(s), reinterpret_cast<::sockaddr*>(&in), &size, SOCK_CLOEXEC);
    // Re-armed before the result is checked, so even a failed accept lets the next pending
    // connection be posted.
    Rearm(s, &Selection::acceptArmed);
    if (fd < 0) {
        FailFromErrno();
        return INVALID_SOCKET;
    }
    FromPosix(in, address, length);
    return static_cast<SOCKET>(fd);
}

int connect(SOCKET s, const sockaddr* address, int length) {
    ::sockaddr_in in;
    if (!ToPosix(address, length, &in)) return Fail(WSAEFAULT);
    if (::connect(Fd(s), reinterpret_cast<::sockaddr*>(&in), sizeof in) == 0) return 0;
    // Only a socket that is already selected is marked connecting; the call still fails with
    // WSAEWOULDBLOCK.
    if (errno == EINPROGRESS) {
        std::lock_guard lock(State().mutex);
        auto it = State().selections.find(s);
        if (it != State().selections.end()) it->second.connecting = true;
    }
    return FailFromErrno();
}

int getsockname(SOCKET s, sockaddr* address, int* length) {
    ::sockaddr_in in{};
    socklen_t size = sizeof in;
    if (::getsockname(Fd(s), reinterpret_cast<::sockaddr*>(&in), &size) != 0)
        return FailFromErrno();
    if (!address || !length || *length < static_cast<int>(sizeof(sockaddr_in))) {
        return Fail(WSAEFAULT);
    }
    FromPosix(in, address, length);
    return 0;
}

int send(SOCKET s, const char* buffer, int length, int) {
    if (length < 0 || (length && !buffer)) return Fail(WSAEFAULT);
    // MSG_NOSIGNAL turns a peer that has gone into EPIPE (WSAECONNRESET) instead of a SIGPIPE.
    ssize_t sent = ::send(Fd(s), buffer, static_cast<size_t>(length), MSG_NOSIGNAL);
    if (sent < 0) {
        // FD_WRITE comes again once the socket takes data.
        if (errno == EWOULDBLOCK || errno == EAGAIN) Rearm(s, &Selection::writeArmed);
        return FailFromErrno();
    }
    return static_cast<int>(sent);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (length < 0 || (length && !buffer)) return Fail(WSAEFAULT);
    // Only MSG_PEEK is passed on; any other flags are dropped.
    int posixFlags = (flags & MSG_PEEK) ? MSG_PEEK : 0;
    ssize_t got = ::recv(Fd(s), buffer, static_cast<size_t>(length), posixFlags);
    // A peek leaves FD_READ disarmed; a real read re-arms it, even when the read fails.
    if (!(flags & MSG_PEEK)) Rearm(s, &Selection::readArmed);
    if (got < 0) return FailFromErrno();
    return static_cast<int>(got);
}

int shutdown(SOCKET s, int how) {
    // how 0 shuts reads, SD_BOTH shuts both directions, and any other value shuts writes.
    int posixHow = how == SD_BOTH ? SHUT_RDWR : (how == 0 ? SHUT_RD : SHUT_WR);
    if (::shutdown(Fd(s), posixHow) != 0) return FailFromErrno();
    return 0;
}

int closesocket(SOCKET s) {
    {
        std::lock_guard lock(State().mutex);
        // The selection is dropped before the descriptor is closed, so a new socket that reuses
        // the number does not inherit its events.
        State().selections.erase(s);
    }
    if (Fd(s) < 0 || ::close(Fd(s)) != 0) return FailFromErrno();
    return 0;
}

// The names in parentheses: an optimising build may define the C library's forms as macros.
u_short(htons)(u_short value) {
    return static_cast<u_short>(::htons(value));
}

u_short(ntohs)(u_short value) {
    return static_cast<u_short>(::ntohs(value));
}

u_long inet_addr(const char* text) {
    in_addr_t address = text ? ::inet_addr(text) : INADDR_NONE;
    // INADDR_NONE is widened to 0xFFFFFFFF in u_long, which may be wider than 32 bits; a null text
    // gives the same result.
    return address == INADDR_NONE ? 0xFFFFFFFFul : static_cast<u_long>(address);
}

}  // namespace winsock
