#include "platform/win32/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <iconv.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/host/host.h"
#include "platform/win32/kernel_object.h"
#include "platform/win32/virtual_memory.h"

namespace {

struct File : KernelObject {
    int fd = -1;
    long long position = 0;
    // Opened with FILE_FLAG_WRITE_THROUGH: each write starts the disk on its bytes (only a
    // flush waits for them).
    bool writeThrough = false;
    // A folder opened with FILE_FLAG_BACKUP_SEMANTICS: only flushed, never read or written.
    bool folder = false;
    std::string hostPath;
    // The file call (see AskedFault) that began the run of reads or of writes this handle is
    // in; 0: none.
    std::uint64_t run = 0;
    bool runOfReads = false;
    // The errno every read fails with once a planned fault stopped a read short (the disk
    // died under this handle); 0: reads work.
    int readsFail = 0;
    ~File() override {
        if (fd >= 0) ::close(fd);
    }
};

struct FindEntry {
    std::string name;  // CP932
    struct stat info;
};

struct FindSearch : KernelObject {
    std::vector<FindEntry> matches;
    std::size_t next = 0;
};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr long long kFileTimeEpochOffset = 11644473600LL;
constexpr long long kFileTimeTicksPerSecond = 10000000LL;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// CP932 lead bytes; the second byte of such a pair is never a separator.
bool IsCp932Lead(unsigned char c) {
    return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
}

// Host bytes that no CP932 character stands for (a host name in UTF-8 with "é" or "ł",
// or bytes that are no UTF-8 at all) travel inside Windows names as pairs of the
// user-defined area: lead 0xF0 carries the bytes 0x80-0xBF, lead 0xF1 the bytes 0xC0-0xFF,
// each with the trail 0x80 + (byte & 0x3F). The engine sees ordinary two-byte characters
// and hands them back unchanged, so a folder of any name above the data folder works.
// Real characters are never converted into such pairs, so the way back is exact.
constexpr unsigned char kCarryLow = 0xF0;
constexpr unsigned char kCarryHigh = 0xF1;

bool IsCarriedPair(unsigned char lead, unsigned char trail) {
    return (lead == kCarryLow || lead == kCarryHigh) && trail >= 0x80 && trail <= 0xBF;
}

void CarryByte(unsigned char byte, std::string* out) {
    out->push_back(static_cast<char>(byte < 0xC0 ? kCarryLow : kCarryHigh));
    out->push_back(static_cast<char>(0x80 | (byte & 0x3F)));
}

// The length of the well-formed UTF-8 sequence at text[i], or 0.
std::size_t Utf8SequenceLength(const std::string& text, std::size_t i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    std::size_t n = c >= 0xC2 && c <= 0xDF   ? 2
                    : c >= 0xE0 && c <= 0xEF ? 3
                    : c >= 0xF0 && c <= 0xF4 ? 4
                                             : 0;
    if (n == 0 || i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return 0;
    }
    return n;
}

// One character through an open converter; false when it does not convert.
bool ConvertOne(iconv_t cd, const char* from, std::size_t length, std::string* out) {
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    char buffer[16];
    char* in = const_cast<char*>(from);
    char* dst = buffer;
    std::size_t inLeft = length;
    std::size_t outLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) {
        return false;
    }
    out->assign(buffer, dst);
    return true;
}

bool IsPlainAscii(const std::string& text) {
    for (unsigned char c : text) {
        if (c >= 0x80) return false;
    }
    return true;
}

// A host name (UTF-8) as CP932 bytes; what has no CP932 form is carried (see above), and
// `carried` tells whether that happened.
std::string HostNameToCp932(const std::string& text, bool* carried) {
    if (carried) *carried = false;
    if (IsPlainAscii(text)) return text;
    iconv_t cd = iconv_open("CP932", "UTF-8");
    std::string out, one;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        std::size_t n = Utf8SequenceLength(text, i);
        // A CP932 character never starts with an ASCII byte (that would make a separator
        // out of a yen sign) and never looks like a carried pair.
        bool converted = n > 0 && ConvertOne(cd, text.data() + i, n, &one) && !one.empty() &&
                         static_cast<unsigned char>(one[0]) >= 0x80 &&
                         !(one.size() == 2 && IsCarriedPair(static_cast<unsigned char>(one[0]),
                                                            static_cast<unsigned char>(one[1])));
        if (converted) {
            out += one;
        } else {
            if (carried) *carried = true;
            for (std::size_t k = 0; k < (n ? n : 1); ++k)
                CarryByte(static_cast<unsigned char>(text[i + k]), &out);
        }
        i += n ? n : 1;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

// CP932 bytes of a Windows name back to the host name: carried pairs give their byte,
// characters become UTF-8, and bytes that read as no character are kept as they are.
std::string Cp932NameToHostName(const std::string& text) {
    if (IsPlainAscii(text)) return text;
    iconv_t cd = iconv_open("UTF-8", "CP932");
    std::string out, one;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        unsigned char next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        std::size_t n = c < 0x80 ? 1 : (IsCp932Lead(c) && next) ? 2 : 1;
        if (n == 2 && IsCarriedPair(c, next)) {
            out.push_back(static_cast<char>((c == kCarryLow ? 0x80 : 0xC0) | (next & 0x3F)));
        } else if (c >= 0x80 && ConvertOne(cd, text.data() + i, n, &one)) {
            out += one;
        } else {
            out.append(text, i, n);
        }
        i += n;
    }
    if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
    return out;
}

char FoldAscii(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EqualFolded(const std::string& a, const char* b) {
    std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// Splits a Windows path into components, stepping over CP932 pairs whole.
std::vector<std::string> SplitComponents(const char* p) {
    std::vector<std::string> parts;
    std::string current;
    while (*p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (IsCp932Lead(c) && p[1]) {
            current.push_back(p[0]);
            current.push_back(p[1]);
            p += 2;
            continue;
        }
        if (IsSeparator(*p)) {
            if (!current.empty()) parts.push_back(current);
            current.clear();
        } else {
            current.push_back(*p);
        }
        ++p;
    }
    if (!current.empty()) parts.push_back(current);
    return parts;
}

std::string JoinHost(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() == '/') return dir + name;
    return dir + "/" + name;
}

std::string ParentHost(const std::string& dir) {
    std::size_t slash = dir.find_last_of('/');
    if (slash == std::string::npos || slash == 0) return "/";
    return dir.substr(0, slash);
}

// The look-ups under which a fault plan may fail a folder's listing: its opendir, and its
// readdir. A search's listings and the path layer's are failed apart.
struct ListingLookUps {
    const char* open;
    const char* read;
};
constexpr ListingLookUps kSearchListing{"opendir", "readdir"};
constexpr ListingLookUps kPathListing{"listing opendir", "listing"};

// Folder listings kept between look-ups, so that a name is found without asking the system
// for each folder on its way. Every folder listed is watched (inotify) from before it is
// read, and a folder is listed only when every folder above it is watched too. The watch
// queue is read once per path (once per batch of look-ups, see PathLookupBatch): a change inside a
// folder (an entry made, removed or renamed) drops that folder's listing and the listings below the
// entry; a watched folder moved or removed drops its own and those below it; a queue overflow drops
// them all. Without a watch (no inotify, too many watches, an unreadable folder) names are looked
// up as they come.
//
// Whole folder paths resolved through listings are kept as well (`resolved`), keyed by the
// folder they were resolved from and the Windows folder path as given, so that names tried
// one after the other in one folder walk its path once. Anything that drops a listing drops
// them all.
struct FolderListing {
    std::unordered_set<std::string> names;
    // Names by their ASCII upper-case form: the least in byte order among equals.
    std::unordered_map<std::string, std::string> folded;
};

// A folder path resolved to the host: its host path, and whether some component of it is
// known not to exist.
struct ResolvedFolder {
    std::string host;
    bool absent = false;
};

struct ListingCache {
    std::mutex mutex;
    int watch = -1;
    bool unavailable = false;
    std::unordered_map<int, std::string> watched;  // watch descriptor -> folder
    std::unordered_map<std::string, FolderListing> folders;
    std::unordered_map<std::string, ResolvedFolder> resolved;
};

ListingCache& Listings() {
    static ListingCache* cache = [] {
        auto* made = new ListingCache;
        // A child of fork shares the parent's watch queue: it starts a queue of its own.
        pthread_atfork(nullptr, nullptr, [] {
            // Another thread may have held the cache at the fork: it is left as it was.
            ListingCache& c = Listings();
            new (&c.mutex) std::mutex;
            if (c.watch >= 0) ::close(c.watch);
            c.watch = -1;
            new (&c.watched) std::unordered_map<int, std::string>;
            new (&c.folders) std::unordered_map<std::string, FolderListing>;
            new (&c.resolved) std::unordered_map<std::string, ResolvedFolder>;
        });
        return made;
    }();
    return *cache;
}

// The calling thread's batch of look-ups (see PathLookupBatch): how deep batches are
// nested, whether the change queue has been read since the batch began or since this
// thread last changed a folder through these calls, and the current directory once asked.
struct LookupBatchState {
    int depth = 0;
    bool queueRead = false;
    bool currentKnown = false;
    std::string current;
};
thread_local LookupBatchState tLookupBatch;

// A folder entry made, removed or renamed through these calls: the next look-up of this
// thread reads the change queue even inside a batch.
void NoteFolderChange() {
    tLookupBatch.queueRead = false;
}

constexpr std::size_t kMostListedFolders = 1024;
constexpr std::size_t kMostResolvedFolders = 4096;
constexpr std::uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                          IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

void ForgetListings(ListingCache& cache) {
    if (cache.watch >= 0) ::close(cache.watch);
    cache.watch = -1;
    cache.watched.clear();
    cache.folders.clear();
    cache.resolved.clear();
}

// Drops the listing of a folder and of every folder below it.
void ForgetFolderAndBelow(ListingCache& cache, const std::string& dir) {
    cache.resolved.clear();
    const std::string below = dir == "/" ? dir : dir + "/";
    for (auto it = cache.folders.begin(); it != cache.folders.end();) {
        if (it->first == dir || it->first.compare(0, below.size(), below) == 0) {
            it = cache.folders.erase(it);
        } else {
            ++it;
        }
    }
}

// Applies what the watch queue reports (see above).
void DropChangedListings(ListingCache& cache) {
    alignas(inotify_event) char events[4096];
    while (cache.watch >= 0) {
        const ssize_t n = ::read(cache.watch, events, sizeof events);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            ForgetListings(cache);
            return;
        }
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(events + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            auto folder = cache.watched.find(event->wd);
            if ((event->mask & IN_Q_OVERFLOW) || folder == cache.watched.end()) {
                ForgetListings(cache);
                return;
            }
            const std::string dir = folder->second;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) {
                ForgetFolderAndBelow(cache, dir);
                if (event->mask & IN_IGNORED) cache.watched.erase(event->wd);
                continue;
            }
            cache.folders.erase(dir);
            cache.resolved.clear();
            if (event->len) ForgetFolderAndBelow(cache, JoinHost(dir, event->name));
        }
    }
}

std::string FoldName(const std::string& name) {
    std::string upper = name;
    for (char& c : upper)
        c = FoldAscii(c);
    return upper;
}

// The folder's next entry; null at its end, or when the listing failed (`error` is then the
// errno, 0 at the end).
dirent* ReadFolderEntry(DIR* folder, int& error) {
    errno = 0;
    dirent* entry = ::readdir(folder);
    error = entry ? 0 : errno;
    return entry;
}

// The listing's next entry, as ReadFolderEntry gives it, unless the fault plan fails its
// readdir after the `delivered` entries.
dirent* ListedEntry(DIR* folder, const host::FileListingFault& fault, int delivered, int& error) {
    if (fault.error != 0 && delivered == fault.entriesFirst) {
        error = fault.error;
        return nullptr;
    }
    return ReadFolderEntry(folder, error);
}

// Calls `each` with the name of every entry of a folder: 0, or the errno of a folder not
// opened (`opened` then false) or of a listing that failed, perhaps after some entries. The
// fault plan may refuse the folder as opendir would, or fail the listing's readdir after the
// entries it names, asked as the look-ups `lookUps` on the folder.
template <typename Each>
int ListFolder(const std::string& dir, const ListingLookUps& lookUps, Each&& each,
               bool* opened = nullptr) {
    const int refused = host::FileLookUpFault(lookUps.open, dir.c_str());
    DIR* d = refused == 0 ? ::opendir(dir.c_str()) : nullptr;
    if (refused != 0) errno = refused;
    if (opened) *opened = d != nullptr;
    if (!d) return errno;
    const host::FileListingFault fault = host::FileListingLookUpFault(lookUps.read, dir.c_str());
    int error = 0;
    int delivered = 0;
    while (dirent* e = ListedEntry(d, fault, delivered++, error))
        each(e->d_name);
    ::closedir(d);
    return error;
}

// The listing of a folder, or null when it cannot be listed and watched (with its parents).
const FolderListing* ListingOf(ListingCache& cache, const std::string& dir) {
    auto found = cache.folders.find(dir);
    if (found != cache.folders.end()) return &found->second;
    if (cache.unavailable) return nullptr;
    if (cache.folders.size() >= kMostListedFolders) ForgetListings(cache);
    if (dir != "/" && !ListingOf(cache, ParentHost(dir))) return nullptr;
    if (cache.watch < 0) {
        cache.watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (cache.watch < 0) {
            cache.unavailable = true;
            return nullptr;
        }
    }
    const int watch = ::inotify_add_watch(cache.watch, dir.c_str(), kWatchedChanges);
    if (watch < 0) return nullptr;
    cache.watched[watch] = dir;
    FolderListing listing;
    const int error = ListFolder(dir, kPathListing, [&](const char* name) {
        listing.names.insert(name);
        std::string& least = listing.folded[FoldName(name)];
        if (least.empty() || least > name) least = name;
    });
    // A listing cut short is not the folder's: a name missing from it may be there.
    if (error != 0) return nullptr;
    return &cache.folders.emplace(dir, std::move(listing)).first->second;
}

// The host name of one component inside dir: the exact name when it exists, else among
// the entries that differ only in the case of ASCII letters the first in byte order (so
// the choice does not depend on the directory's order), else the name as given. `missing`
// is set when a listing shows that no such entry exists; `listed` is cleared when no listing
// answered, and `unlisted` set to the errno of a listing that failed for a name not there as
// given (it may be there in another case).
std::string ResolveComponent(ListingCache& cache, const std::string& dir, const std::string& name,
                             bool* missing, bool* listed, int* unlisted) {
    std::string exact = JoinHost(dir, name);
    if (const FolderListing* listing = ListingOf(cache, dir)) {
        if (listing->names.count(name)) return exact;
        auto folded = listing->folded.find(FoldName(name));
        if (folded != listing->folded.end()) return JoinHost(dir, folded->second);
        *missing = true;
        return exact;
    }
    *listed = false;
    struct stat info;
    if (::lstat(exact.c_str(), &info) == 0) return exact;
    std::string found;
    const int error = ListFolder(dir, kPathListing, [&](const char* entry) {
        if (EqualFolded(name, entry) && (found.empty() || found > entry)) found = entry;
    });
    // A folder that is not there holds nothing; one that could not be listed may. A listing
    // cut short answers nothing: the name may lie past the cut, and so may another in other
    // cases that comes first in byte order.
    if (error != 0) {
        if (error != ENOENT && error != ENOTDIR) *unlisted = error;
        return exact;
    }
    return found.empty() ? exact : JoinHost(dir, found);
}

std::string AskCurrentHostDir() {
    std::vector<char> buffer(4096);
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE) return "/";
        buffer.resize(buffer.size() * 2);
    }
    return buffer.data();
}

// The current directory; asked of the system once per batch of look-ups.
std::string CurrentHostDir() {
    LookupBatchState& batch = tLookupBatch;
    if (batch.depth == 0) return AskCurrentHostDir();
    if (!batch.currentKnown) {
        batch.current = AskCurrentHostDir();
        batch.currentKnown = true;
    }
    return batch.current;
}

// Splits a Windows pattern into its directory part and its last component.
void SplitPattern(const char* pattern, std::string* dir, std::string* last) {
    const char* lastStart = pattern;
    for (const char* p = pattern; *p;) {
        if (IsCp932Lead(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (IsSeparator(*p) || *p == ':') lastStart = p + 1;
        ++p;
    }
    dir->assign(pattern, lastStart - pattern);
    last->assign(lastStart);
}

// Windows-style wildcard: "*" any run, "?" one character; ASCII letters without case. A "*"
// followed only by ".*" or "." also matches a name without a dot ("*.*" is every name), and
// matches it whether it is reached before the name's end or at it ("a*.*" matches "a"). One
// pass with a single way back, to just after the last "*": a name never makes the match try
// every split of a pattern with many stars.
bool MatchWildcard(const char* name, const char* pattern) {
    const char* afterStar = nullptr;  // the pattern after the last "*" met
    const char* resume = nullptr;     // where the name goes on when that "*" takes one more byte
    while (*name) {
        if (*pattern == '*') {
            while (*pattern == '*')
                ++pattern;
            afterStar = pattern;
            resume = name;
        } else if (*pattern != '\0' &&
                   (*pattern == '?' || FoldAscii(*pattern) == FoldAscii(*name))) {
            ++pattern;
            ++name;
        } else if (afterStar) {
            pattern = afterStar;
            name = ++resume;
        } else {
            return false;
        }
    }
    // Stars met at the name's end take nothing, and are the last "*" met.
    if (*pattern == '*') {
        while (*pattern == '*')
            ++pattern;
        afterStar = pattern;
    }
    if (*pattern == '\0') return true;
    return afterStar && (std::strcmp(afterStar, ".*") == 0 || std::strcmp(afterStar, ".") == 0);
}

FILETIME FileTimeFromUnix(const struct timespec& t) {
    long long ticks =
        (static_cast<long long>(t.tv_sec) + kFileTimeEpochOffset) * kFileTimeTicksPerSecond +
        t.tv_nsec / 100;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFLL);
    ft.dwHighDateTime = static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return ft;
}

long long TicksOf(const FILETIME& ft) {
    return static_cast<long long>((static_cast<unsigned long long>(ft.dwHighDateTime) << 32) |
                                  ft.dwLowDateTime);
}

void FillFindData(const FindEntry& entry, WIN32_FIND_DATAA* data) {
    std::memset(data, 0, sizeof *data);
    bool directory = S_ISDIR(entry.info.st_mode);
    data->dwFileAttributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
    data->ftCreationTime = FileTimeFromUnix(entry.info.st_ctim);
    data->ftLastAccessTime = FileTimeFromUnix(entry.info.st_atim);
    data->ftLastWriteTime = FileTimeFromUnix(entry.info.st_mtim);
    unsigned long long size = directory ? 0 : static_cast<unsigned long long>(entry.info.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::size_t n = entry.name.size() < MAX_PATH - 1 ? entry.name.size() : MAX_PATH - 1;
    std::memcpy(data->cFileName, entry.name.data(), n);
}

DWORD ErrorFromErrno(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EEXIST:
            return ERROR_FILE_EXISTS;
        case EACCES:
        case EPERM:
            return ERROR_ACCESS_DENIED;
        case EISDIR:
            return ERROR_DIRECTORY_NOT_SUPPORTED;
        case ENOSPC:
        case EDQUOT:
            return ERROR_DISK_FULL;
        case EIO:
            return ERROR_IO_DEVICE;
        case EMFILE:
        case ENFILE:
            return ERROR_TOO_MANY_OPEN_FILES;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case EROFS:
            return ERROR_WRITE_PROTECT;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

// The error of a call that found nothing at `host`: the file is missing, or a folder on the
// way to it.
DWORD NotFoundError(const std::string& host) {
    struct stat info;
    return ::stat(ParentHost(host).c_str(), &info) == 0 ? ERROR_FILE_NOT_FOUND
                                                        : ERROR_PATH_NOT_FOUND;
}

// The errno of a call on a name that a folder listing failed to look for in other letter
// cases (`unlisted`, that listing's errno; 0 when none failed): a name not found there may be
// there in another case, so the listing's error stands for "no such file".
int UnlessUnlisted(int error, int unlisted) {
    return error == ENOENT && unlisted != 0 ? unlisted : error;
}

DWORD ErrorOfCall(int error, const std::string& host) {
    return error == ENOENT ? NotFoundError(host) : ErrorFromErrno(error);
}

// File calls asked about so far (see AskedFault), so that a run of writes knows whether
// another file call came between its pieces.
std::atomic<std::uint64_t> gFileCallsAsked{0};

// Sets the error of a planned fault (an errno value; 0 for none): whether there was one.
bool FaultStruck(int error) {
    if (error == 0) return false;
    SetLastError(ErrorFromErrno(error));
    return true;
}

// Asks the host whether this file-system call is to fail (tests plan such faults). On a
// fault the call's error is set as the failing system call would have set it, and the
// caller does nothing.
bool AskedFault(const char* call, const std::string& hostPath) {
    ++gFileCallsAsked;
    return FaultStruck(host::FileCallFault(call, hostPath.c_str()));
}

// The same for a look-up, which changes nothing: not counted among the calls asked, so that
// it never ends a run.
bool AskedLookUpFault(const char* call, const std::string& hostPath) {
    return FaultStruck(host::FileLookUpFault(call, hostPath.c_str()));
}

// A run of reads, or of writes, on one handle with no other counted file call between them
// is one call to the fault plan, counted at its first (a file is read or written in many
// calls, and counting each of them would renumber every plan); the plan then says which call
// of the run fails (RunCallGoesOn). Whether this call goes on with the handle's run.
bool GoesOnWithRun(const File& file, bool reading) {
    return file.run != 0 && file.runOfReads == reading && file.run == gFileCallsAsked.load();
}

void BeginOrKeepRun(File& file, bool reading) {
    file.run = gFileCallsAsked.load();
    file.runOfReads = reading;
}

// Asks the fault plan about one ReadFile or WriteFile call of the handle's run, which moves
// `length` bytes from the handle's position: false, with the error set and the run ended,
// when the call is to fail. A read told to stop short keeps only the bytes before the stop in
// `length`, and its handle reads nothing more.
bool RunCallGoesOn(File& file, DWORD& length) {
    const host::FileRunFault fault =
        host::FileRunCallFault(file.hostPath.c_str(), file.position, length);
    if (fault.stopAt >= 0) {
        length = static_cast<DWORD>(fault.stopAt - file.position);
        file.readsFail = fault.error;
        return true;
    }
    if (fault.error == 0) return true;
    file.run = 0;
    SetLastError(ErrorFromErrno(fault.error));
    return false;
}

// Reads up to `length` bytes at the handle's position, which stays; `done` says how many came
// (fewer at the file's end). 0, or the errno of a read that failed after `done` bytes.
int ReadAtPosition(const File& file, void* buffer, DWORD length, DWORD& done) {
    done = 0;
    while (done < length) {
        ssize_t n = ::pread(file.fd, static_cast<char*>(buffer) + done, length - done,
                            static_cast<off_t>(file.position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) break;
        done += static_cast<DWORD>(n);
    }
    return 0;
}

DWORD CopyOut(const std::string& text, DWORD bufferLength, LPSTR buffer) {
    if (!buffer || text.size() + 1 > bufferLength) return static_cast<DWORD>(text.size() + 1);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
}

}  // namespace

namespace {

// Where the last component of a Windows path starts (after its last separator).
const char* LastComponent(const char* path) {
    const char* last = path;
    for (const char* p = path; *p;) {
        if (IsCp932Lead(static_cast<unsigned char>(*p)) && p[1]) {
            p += 2;
            continue;
        }
        if (IsSeparator(*p)) last = p + 1;
        ++p;
    }
    return last;
}

// The host path of the components of `path` from the host folder `current`; `absent` is set
// once a component is known not to exist (nothing below it is looked up), `listed` cleared
// when a component was resolved without a listing, `unlisted` set when a listing failed for
// one (see ResolveComponent).
std::string ResolveComponents(ListingCache& cache, std::string current, const std::string& path,
                              bool* absent, bool* listed, int* unlisted) {
    for (const std::string& part : SplitComponents(path.c_str())) {
        if (part == ".") continue;
        if (part == "..") {
            current = ParentHost(current);
            continue;
        }
        const std::string name = Cp932NameToHostName(part);
        current = *absent ? JoinHost(current, name)
                          : ResolveComponent(cache, current, name, absent, listed, unlisted);
    }
    return current;
}

// The host path of a Windows path; `missing` (when given) tells that some component is
// known not to exist, `folderMissing` that one of the folders on the way is, `unlisted` the
// errno of a listing that failed for a component not there as given (0 for none).
bool ResolveWindowsPath(const char* path, std::string* hostPath, bool* missing,
                        bool* folderMissing = nullptr, int* unlisted = nullptr) {
    if (!path || !hostPath || !*path) return false;
    // Network paths have no host counterpart.
    if (IsSeparator(path[0]) && IsSeparator(path[1])) return false;
    const char* rest = path;
    bool absolute = false;
    if (((rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z')) &&
        rest[1] == ':') {
        rest += 2;
    }
    if (IsSeparator(*rest)) absolute = true;
    std::string current = absolute ? std::string("/") : CurrentHostDir();
    ListingCache& cache = Listings();
    std::lock_guard lock(cache.mutex);
    if (!tLookupBatch.queueRead) {
        DropChangedListings(cache);
        tLookupBatch.queueRead = tLookupBatch.depth > 0;
    }
    // The folder part is looked up whole first; the last name is resolved on its own.
    const char* last = LastComponent(rest);
    std::string folderKey = current;
    folderKey.push_back('\0');
    folderKey.append(rest, last);
    bool absent = false;
    int listError = 0;
    auto known = cache.resolved.find(folderKey);
    if (known != cache.resolved.end()) {
        current = known->second.host;
        absent = known->second.absent;
    } else {
        bool listed = true;
        current = ResolveComponents(cache, current, std::string(rest, last), &absent, &listed,
                                    &listError);
        if (listed) {
            if (cache.resolved.size() >= kMostResolvedFolders) cache.resolved.clear();
            cache.resolved.emplace(std::move(folderKey), ResolvedFolder{current, absent});
        }
    }
    if (folderMissing) *folderMissing = absent;
    bool listed = true;
    current = ResolveComponents(cache, current, last, &absent, &listed, &listError);
    if (missing) *missing = absent;
    if (unlisted) *unlisted = listError;
    *hostPath = current;
    return true;
}

}  // namespace

PathLookupBatch::PathLookupBatch() {
    ++tLookupBatch.depth;
}

PathLookupBatch::~PathLookupBatch() {
    if (--tLookupBatch.depth == 0) {
        tLookupBatch.queueRead = false;
        tLookupBatch.currentKnown = false;
    }
}

bool WindowsPathToHost(const char* path, std::string* hostPath) {
    return ResolveWindowsPath(path, hostPath, nullptr);
}

bool HostNameToWindows(const char* hostName, std::string* windowsName) {
    if (!hostName || !windowsName) return false;
    bool carried = false;
    *windowsName = HostNameToCp932(hostName, &carried);
    return !carried;
}

std::string WindowsNameToHost(const char* windowsName) {
    return windowsName ? Cp932NameToHostName(windowsName) : std::string();
}

bool HostPathToWindows(const char* hostPath, std::string* windowsPath) {
    if (!hostPath || !windowsPath || !*hostPath) return false;
    std::string full =
        hostPath[0] == '/' ? std::string(hostPath) : JoinHost(CurrentHostDir(), hostPath);
    std::string out = "C:";
    for (const std::string& part : SplitComponents(HostNameToCp932(full, nullptr).c_str())) {
        out += "\\" + part;
    }
    if (out.size() == 2) out += "\\";
    *windowsPath = out;
    return true;
}

namespace {

// The open flags of an access and a creation disposition; -1 for a disposition there is not.
int OpenFlags(DWORD access, DWORD creation) {
    const bool read = (access & GENERIC_READ) != 0;
    const bool write = (access & GENERIC_WRITE) != 0;
    const int flags = O_CLOEXEC | ((read && write) ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    switch (creation) {
        case CREATE_NEW:
            // A link planted at the name is an existing entry, never followed to its target.
            return flags | O_CREAT | O_EXCL | O_NOFOLLOW;
        case CREATE_ALWAYS:
            return flags | O_CREAT | O_TRUNC;
        case OPEN_EXISTING:
            return flags;
        case OPEN_ALWAYS:
            return flags | O_CREAT;
        case TRUNCATE_EXISTING:
            return flags | O_TRUNC;
        default:
            return -1;
    }
}

}  // namespace

HANDLE CreateFileA(LPCSTR path, DWORD access, DWORD, void*, DWORD creation,
                   DWORD flagsAndAttributes, HANDLE) {
    std::string host;
    bool missing = false;
    bool folderMissing = false;
    int unlisted = 0;
    if (!ResolveWindowsPath(path, &host, &missing, &folderMissing, &unlisted)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const int flags = OpenFlags(access, creation);
    if (flags < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    if (AskedFault("open", host)) return INVALID_HANDLE_VALUE;
    // A file that must exist and that the folder listings show missing is not asked for.
    if (missing && !(flags & O_CREAT)) {
        SetLastError(folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    int fd = ::open(host.c_str(), flags, 0644);
    if (fd < 0) {
        SetLastError(ErrorOfCall(UnlessUnlisted(errno, unlisted), host));
        return INVALID_HANDLE_VALUE;
    }
    if (flags & O_CREAT) {
        NoteFolderChange();
        host::FileCallDone("open", host.c_str(), fd);
    }
    struct stat info;
    const bool openFolder = (flagsAndAttributes & FILE_FLAG_BACKUP_SEMANTICS) != 0;
    // A folder read as a file fails as reading it would (EISDIR).
    const int refused = ::fstat(fd, &info) != 0                ? errno
                        : S_ISDIR(info.st_mode) && !openFolder ? EISDIR
                                                               : 0;
    if (refused != 0) {
        ::close(fd);
        SetLastError(ErrorFromErrno(refused));
        return INVALID_HANDLE_VALUE;
    }
    auto* file = new File;
    file->fd = fd;
    file->folder = S_ISDIR(info.st_mode);
    file->hostPath = std::move(host);
    file->writeThrough =
        (flags & (O_WRONLY | O_RDWR)) != 0 && (flagsAndAttributes & FILE_FLAG_WRITE_THROUGH) != 0;
    return static_cast<KernelObject*>(file);
}

BOOL ReadFile(HANDLE handle, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, OVERLAPPED*) {
    File* file = KernelObjectAs<File>(handle);
    if (bytesRead) *bytesRead = 0;
    if (!file || (!buffer && bytesToRead)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (file->folder) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!GoesOnWithRun(*file, true) && AskedFault("read", file->hostPath)) return FALSE;
    BeginOrKeepRun(*file, true);
    DWORD done = 0;
    const int error =
        file->readsFail ? file->readsFail : ReadAtPosition(*file, buffer, bytesToRead, done);
    if (!RunCallGoesOn(*file, done)) return FALSE;
    file->position += done;
    if (bytesRead) *bytesRead = done;
    if (error == 0) return TRUE;
    SetLastError(ErrorFromErrno(error));
    return FALSE;
}

BOOL WriteFile(HANDLE handle, LPCVOID buffer, DWORD bytesToWrite, DWORD* bytesWritten,
               OVERLAPPED*) {
    File* file = KernelObjectAs<File>(handle);
    if (bytesWritten) *bytesWritten = 0;
    if (!file || (!buffer && bytesToWrite)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (file->folder) {
        SetLastError(ERROR_INVALID_FUNCTION);
        return FALSE;
    }
    if (!GoesOnWithRun(*file, false) && AskedFault("write", file->hostPath)) return FALSE;
    BeginOrKeepRun(*file, false);
    if (DWORD length = bytesToWrite; !RunCallGoesOn(*file, length)) return FALSE;
    DWORD done = 0;
    while (done < bytesToWrite) {
        ssize_t n = ::pwrite(file->fd, static_cast<const char*>(buffer) + done, bytesToWrite - done,
                             static_cast<off_t>(file->position + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            file->run = 0;
            file->position += done;
            if (bytesWritten) *bytesWritten = done;
            SetLastError(ErrorFromErrno(errno));
            return FALSE;
        }
        done += static_cast<DWORD>(n);
    }
    // The disk starts on the bytes while the caller makes the next ones; FlushFileBuffers still
    // waits for them and reports a failure (the kernel keeps it for this descriptor).
    if (file->writeThrough && done > 0)
        ::sync_file_range(file->fd, static_cast<off_t>(file->position), done,
                          SYNC_FILE_RANGE_WRITE);
    file->position += done;
    if (bytesWritten) *bytesWritten = done;
    return TRUE;
}

DWORD SetFilePointer(HANDLE handle, LONG distance, LONG* distanceHigh, DWORD method) {
    File* file = KernelObjectAs<File>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_SET_FILE_POINTER;
    }
    long long move =
        distanceHigh
            ? static_cast<long long>(
                  (static_cast<unsigned long long>(static_cast<unsigned long>(*distanceHigh))
                   << 32) |
                  static_cast<DWORD>(distance))
            : static_cast<long long>(distance);
    long long base;
    if (method == FILE_BEGIN) {
        base = 0;
    } else if (method == FILE_CURRENT) {
        base = file->position;
    } else if (method == FILE_END) {
        struct stat info;
        if (::fstat(file->fd, &info) != 0) {
            SetLastError(ErrorFromErrno(errno));
            return INVALID_SET_FILE_POINTER;
        }
        base = info.st_size;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_SET_FILE_POINTER;
    }
    long long target = base + move;
    if (target < 0) {
        SetLastError(ERROR_NEGATIVE_SEEK);
        return INVALID_SET_FILE_POINTER;
    }
    // A seek ends a run of writes (a file is written front to back in one run); reads seek
    // between their pieces.
    if (!file->runOfReads) file->run = 0;
    file->position = target;
    if (distanceHigh) *distanceHigh = static_cast<LONG>(target >> 32);
    SetLastError(0);
    return static_cast<DWORD>(target & 0xFFFFFFFFLL);
}

DWORD GetFileSize(HANDLE handle, DWORD* sizeHigh) {
    File* file = KernelObjectAs<File>(handle);
    struct stat info;
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    if (AskedLookUpFault("fstat", file->hostPath)) return INVALID_FILE_SIZE;
    if (::fstat(file->fd, &info) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return INVALID_FILE_SIZE;
    }
    unsigned long long size = static_cast<unsigned long long>(info.st_size);
    if (sizeHigh) *sizeHigh = static_cast<DWORD>(size >> 32);
    return static_cast<DWORD>(size & 0xFFFFFFFFu);
}

BOOL DeleteFileA(LPCSTR path) {
    std::string host;
    int unlisted = 0;
    if (!ResolveWindowsPath(path, &host, nullptr, nullptr, &unlisted)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (AskedFault("unlink", host)) return FALSE;
    if (::unlink(host.c_str()) != 0) {
        SetLastError(ErrorOfCall(UnlessUnlisted(errno, unlisted), host));
        return FALSE;
    }
    NoteFolderChange();
    host::FileCallDone("unlink", host.c_str());
    return TRUE;
}

BOOL SetCurrentDirectoryA(LPCSTR path) {
    std::string host;
    tLookupBatch.currentKnown = false;
    if (!WindowsPathToHost(path, &host) || ::chdir(host.c_str()) != 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::string windows;
    HostPathToWindows(CurrentHostDir().c_str(), &windows);
    return CopyOut(windows, bufferLength, buffer);
}

HANDLE FindFirstFileA(LPCSTR pattern, WIN32_FIND_DATAA* data) {
    if (!pattern || !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    std::string dirPart, namePattern, hostDir;
    SplitPattern(pattern, &dirPart, &namePattern);
    int unlisted = 0;
    if (!ResolveWindowsPath(dirPart.empty() ? "." : dirPart.c_str(), &hostDir, nullptr, nullptr,
                            &unlisted)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    std::vector<FindEntry> matches;
    // An entry is found whatever it leads to (a link to nothing, or to itself, is a name taken
    // all the same); one that cannot be looked at, but was not removed since the listing, fails
    // the search: it is no entry that is not there.
    int entryError = 0;
    const auto match = [&](const char* name) {
        FindEntry entry;
        entry.name = HostNameToCp932(name, nullptr);
        if (!MatchWildcard(entry.name.c_str(), namePattern.c_str())) return;
        const std::string host = JoinHost(hostDir, name);
        if (::stat(host.c_str(), &entry.info) != 0 && ::lstat(host.c_str(), &entry.info) != 0) {
            if (errno != ENOENT && entryError == 0) entryError = errno;
            return;
        }
        matches.push_back(entry);
    };
    bool opened = false;
    int listError = UnlessUnlisted(ListFolder(hostDir, kSearchListing, match, &opened), unlisted);
    if (listError == 0) listError = entryError;
    // A folder that is there but cannot be read is no missing folder, nor one that a listing
    // could not look for in other letter cases: the search fails with the system's error, not
    // as one that found nothing.
    if (!opened && (listError == ENOENT || listError == ENOTDIR)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    // A listing cut short is not the folder's: its missing names may be there.
    if (listError != 0 || matches.empty()) {
        SetLastError(listError != 0 ? ErrorFromErrno(listError) : ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    auto* search = new FindSearch;
    search->matches = std::move(matches);
    FillFindData(search->matches[0], data);
    search->next = 1;
    return static_cast<KernelObject*>(search);
}

BOOL FindNextFileA(HANDLE handle, WIN32_FIND_DATAA* data) {
    FindSearch* search = KernelObjectAs<FindSearch>(handle);
    if (!search || !data) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (search->next >= search->matches.size()) {
        SetLastError(ERROR_NO_MORE_FILES);
        return FALSE;
    }
    FillFindData(search->matches[search->next++], data);
    return TRUE;
}

BOOL FindClose(HANDLE handle) {
    if (!KernelObjectAs<FindSearch>(handle)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(handle);
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
    if (!fileTime || !localFileTime) return FALSE;
    long long ticks = TicksOf(*fileTime);
    std::time_t seconds =
        static_cast<std::time_t>(ticks / kFileTimeTicksPerSecond - kFileTimeEpochOffset);
    std::tm local{};
    if (!localtime_r(&seconds, &local)) return FALSE;
    ticks += static_cast<long long>(local.tm_gmtoff) * kFileTimeTicksPerSecond;
    localFileTime->dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFLL);
    localFileTime->dwHighDateTime =
        static_cast<DWORD>(static_cast<unsigned long long>(ticks) >> 32);
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
    if (!fileTime || !systemTime) return FALSE;
    long long ticks = TicksOf(*fileTime);
    std::time_t seconds =
        static_cast<std::time_t>(ticks / kFileTimeTicksPerSecond - kFileTimeEpochOffset);
    std::tm utc{};
    if (!gmtime_r(&seconds, &utc)) return FALSE;
    systemTime->wYear = static_cast<WORD>(utc.tm_year + 1900);
    systemTime->wMonth = static_cast<WORD>(utc.tm_mon + 1);
    systemTime->wDayOfWeek = static_cast<WORD>(utc.tm_wday);
    systemTime->wDay = static_cast<WORD>(utc.tm_mday);
    systemTime->wHour = static_cast<WORD>(utc.tm_hour);
    systemTime->wMinute = static_cast<WORD>(utc.tm_min);
    systemTime->wSecond = static_cast<WORD>(utc.tm_sec);
    systemTime->wMilliseconds = static_cast<WORD>((ticks % kFileTimeTicksPerSecond) / 10000);
    return TRUE;
}

DWORD GetTempPathA(DWORD bufferLength, LPSTR buffer) {
    const char* tmp = std::getenv("TMPDIR");
    std::string windows;
    if (!HostPathToWindows(tmp && *tmp ? tmp : "/tmp", &windows)) return 0;
    if (windows.back() != '\\') windows += "\\";
    return CopyOut(windows, bufferLength, buffer);
}

UINT GetTempFileNameA(LPCSTR pathName, LPCSTR prefix, UINT unique, LPSTR tempFileName) {
    std::string hostDir;
    if (!tempFileName || !WindowsPathToHost(pathName, &hostDir)) return 0;
    std::string stem = std::string(prefix ? prefix : "").substr(0, 3);
    std::string host;
    if (unique == 0) {
        std::string templ = JoinHost(hostDir, stem + "XXXXXX");
        int fd = ::mkstemp(templ.data());
        if (fd < 0) return 0;
        NoteFolderChange();
        ::close(fd);
        host = templ;
        unique = 1;
    } else {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%04X.TMP", unique & 0xFFFFu);
        host = JoinHost(hostDir, stem + digits);
    }
    std::string windows;
    if (!HostPathToWindows(host.c_str(), &windows) || windows.size() + 1 > MAX_PATH) return 0;
    std::memcpy(tempFileName, windows.c_str(), windows.size() + 1);
    return unique;
}

DWORD GetFileAttributesA(LPCSTR path) {
    std::string host;
    struct stat info;
    int unlisted = 0;
    if (!ResolveWindowsPath(path, &host, nullptr, nullptr, &unlisted)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_FILE_ATTRIBUTES;
    }
    // A name that is there but cannot be looked at is not a missing one.
    if (AskedLookUpFault("stat", host)) return INVALID_FILE_ATTRIBUTES;
    // A link that leads nowhere still takes its name: a move that may not replace refuses it.
    if (::stat(host.c_str(), &info) != 0 && ::lstat(host.c_str(), &info) != 0) {
        SetLastError(ErrorFromErrno(UnlessUnlisted(errno, unlisted)));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = S_ISDIR(info.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : 0;
    if ((info.st_mode & S_IWUSR) == 0) attributes |= FILE_ATTRIBUTE_READONLY;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

BOOL SetFileAttributesA(LPCSTR path, DWORD attributes) {
    std::string host;
    struct stat info;
    if (!WindowsPathToHost(path, &host)) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    if (AskedFault("chmod", host)) return FALSE;
    if (::stat(host.c_str(), &info) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return FALSE;
    }
    mode_t mode = info.st_mode & 07777;
    mode = (attributes & FILE_ATTRIBUTE_READONLY) ? mode & ~mode_t{0222} : mode | S_IWUSR;
    if (::chmod(host.c_str(), mode) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    return TRUE;
}

BOOL CreateDirectoryA(LPCSTR path, void*) {
    std::string host;
    if (!WindowsPathToHost(path, &host)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    if (AskedFault("mkdir", host)) return FALSE;
    if (::mkdir(host.c_str(), 0755) != 0) {
        SetLastError(errno == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(errno));
        return FALSE;
    }
    NoteFolderChange();
    host::FileCallDone("mkdir", host.c_str());
    return TRUE;
}

BOOL FlushFileBuffers(HANDLE handle) {
    File* file = KernelObjectAs<File>(handle);
    if (!file) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const char* call = file->folder ? "fsync folder" : "fsync";
    if (AskedFault(call, file->hostPath)) return FALSE;
    if (::fsync(file->fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        return FALSE;
    }
    host::FileCallDone(call, file->hostPath.c_str(), file->fd);
    return TRUE;
}

namespace {

// The filesystem frees a file's blocks when its last name and its last reference are gone,
// which takes tens of milliseconds for a file of tens of megabytes. A replaced file at least
// this large, that the rename left without a name, loses its last reference on a thread of
// its own, after the rename has returned.
constexpr off_t kReleaseAsideBytes = 8 << 20;

// A reference to the file that a rename will replace, so that the rename only takes its
// name away; -1 when there is none. O_PATH opens anything (a pipe, a file without read
// permission) without waiting and without reading it.
int HoldReplacedFile(const std::string& target) {
    return ::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
}

// Drops the reference after the rename. The new name is already in place (and on the disk
// with MOVEFILE_WRITE_THROUGH); what is left is a file with no name, which the filesystem
// frees whenever the reference goes: on the thread, at the program's end if it is killed
// first, or when the disk is mounted again after the machine stopped. No name is ever left
// beside the target.
void ReleaseReplacedFile(int replaced) {
    if (replaced < 0) return;
    struct stat info;
    if (::fstat(replaced, &info) == 0 && info.st_nlink == 0 && info.st_size >= kReleaseAsideBytes) {
        try {
            std::thread([replaced] { ::close(replaced); }).detach();
            return;
        } catch (const std::system_error&) {
        }
    }
    ::close(replaced);
}

// Sends a folder's entries to the disk; false with the error set when that fails.
bool SyncFolder(const std::string& folder) {
    if (AskedFault("fsync folder", folder)) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        SetLastError(ErrorFromErrno(errno));
        if (fd >= 0) ::close(fd);
        return false;
    }
    host::FileCallDone("fsync folder", folder.c_str(), fd);
    ::close(fd);
    return true;
}

// Set by a test (HideNoReplaceRename): RENAME_NOREPLACE fails as on a file system without it.
std::atomic<bool> gNoReplaceRenameHidden{false};

// The system's rename that refuses a taken name in its own step: 0, or the errno.
int RenameWithoutReplacing(const std::string& from, const std::string& to) {
    if (gNoReplaceRenameHidden.load()) return EINVAL;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        return errno;
    return 0;
}

// Renames to a name that must be free: 0, or the errno (EEXIST when something has the name, a
// link too). The system looks at the name and renames in one step, so that a file another
// program makes there meanwhile is never replaced; a file system or kernel that cannot
// (EINVAL, ENOSYS) gets a look at the name and then the rename.
int RenameToFreeName(const std::string& from, const std::string& to) {
    const int refused = RenameWithoutReplacing(from, to);
    if (refused != EINVAL && refused != ENOSYS) return refused;
    struct stat info;
    if (::lstat(to.c_str(), &info) == 0) return EEXIST;
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

void HideNoReplaceRename(bool hidden) {
    gNoReplaceRenameHidden = hidden;
}

BOOL MoveFileExA(LPCSTR existing, LPCSTR target, DWORD flags) {
    std::string from;
    std::string to;
    if (!WindowsPathToHost(existing, &from) || !WindowsPathToHost(target, &to)) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return FALSE;
    }
    const std::string renaming = from + " -> " + to;
    if (AskedFault("rename", renaming)) return FALSE;
    const bool replacing = (flags & MOVEFILE_REPLACE_EXISTING) != 0;
    const int replaced = replacing ? HoldReplacedFile(to) : -1;
    int error = 0;
    if (!replacing) {
        error = RenameToFreeName(from, to);
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        // A move that may not replace reports a taken name as ERROR_ALREADY_EXISTS (a file
        // created anew over one reports ERROR_FILE_EXISTS).
        SetLastError(!replacing && error == EEXIST ? ERROR_ALREADY_EXISTS : ErrorFromErrno(error));
        if (replaced >= 0) ::close(replaced);
        return FALSE;
    }
    NoteFolderChange();
    host::FileCallDone("rename", renaming.c_str());
    const bool synced = !(flags & MOVEFILE_WRITE_THROUGH) || SyncFolder(ParentHost(to));
    ReleaseReplacedFile(replaced);
    return synced ? TRUE : FALSE;
}

namespace {

// A mapping holds its own descriptor of the file, so it outlives the file handle.
struct FileMapping : KernelObject {
    int fd = -1;
    ~FileMapping() override {
        if (fd >= 0) ::close(fd);
    }
};

// The length of each view handed out, by base address.
struct FileViews {
    std::mutex mutex;
    std::map<const void*, std::size_t> lengths;
};

FileViews& Views() {
    static FileViews* views = new FileViews;
    return *views;
}

}  // namespace

HANDLE CreateFileMappingA(HANDLE file, void* attributes, DWORD protect, DWORD maximumSizeHigh,
                          DWORD maximumSizeLow, LPCSTR name) {
    File* source = KernelObjectAs<File>(file);
    if (!source) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (attributes || name || protect != PAGE_READONLY || maximumSizeHigh || maximumSizeLow) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    struct stat info;
    if (::fstat(source->fd, &info) != 0 || info.st_size == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const int fd = ::fcntl(source->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    auto* mapping = new FileMapping;
    mapping->fd = fd;
    return static_cast<KernelObject*>(mapping);
}

LPVOID MapViewOfFile(HANDLE mappingHandle, DWORD access, DWORD offsetHigh, DWORD offsetLow,
                     SIZE_T bytes) {
    FileMapping* mapping = KernelObjectAs<FileMapping>(mappingHandle);
    if (!mapping) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    const auto offset = (static_cast<std::uint64_t>(offsetHigh) << 32) | offsetLow;
    if (access != FILE_MAP_READ || bytes == 0 || offset % kAllocationGranularity != 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Touching a mapped page past the end of a file is a bus error; the range is checked
    // against the file as it is now.
    struct stat info;
    if (::fstat(mapping->fd, &info) != 0 || offset > static_cast<std::uint64_t>(info.st_size) ||
        bytes > static_cast<std::uint64_t>(info.st_size) - offset) {
        SetLastError(ERROR_ACCESS_DENIED);
        return nullptr;
    }
    void* view = ::mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, mapping->fd,
                        static_cast<off_t>(offset));
    if (view == MAP_FAILED) {
        SetLastError(ErrorFromErrno(errno));
        return nullptr;
    }
    std::lock_guard lock(Views().mutex);
    Views().lengths[view] = bytes;
    return view;
}

BOOL UnmapViewOfFile(LPCVOID address) {
    std::size_t length = 0;
    {
        std::lock_guard lock(Views().mutex);
        auto found = Views().lengths.find(address);
        if (found == Views().lengths.end()) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        length = found->second;
        Views().lengths.erase(found);
    }
    ::munmap(const_cast<void*>(address), length);
    return TRUE;
}
