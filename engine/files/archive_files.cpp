/*
 * Routes file opens and searches either to archive members or to the operating system, keeping
 * three shared tables in gArchives: reference-counted archive slots, open-file records whose index
 * becomes the handle, and a one-entry cache of the last archive found. LocateArchiveForPath
 * upper-cases the full path, tries the cache, then each directory prefix plus "." and the
 * extension from the shortest, and on success holds one slot reference. An open or a find keeps
 * that reference until its close gives it back through GiveBackArchive. A slot at zero references
 * stays open and is freed only by SweepArchiveTable, which runs from CloseUnusedArchives or when
 * AcquireArchiveSlot finds the table full.
 */
#include "engine/files/archive_files.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/core/strings.h"
#include "engine/files/archive.h"
#include "engine/files/os_file.h"
#include "engine/files/text_chars.h"
#include "platform/win32/win32.h"

namespace {

// Room for an archive path with its terminator: slot paths, find patterns and the cached name all
// use it, so an archive name of 256 bytes or more is never tried.
constexpr int kArchivePathSize = 256;
// Room for full paths and member paths; a member path is copied from the tail of a full path of
// this size, so it fits.
constexpr int kPathSize = 260;

// An open archive: references counts the open members, finds and LocateArchiveForPath successes
// that hold it, and path is the upper-cased archive name it was opened under, the key every lookup
// compares.
struct ArchiveSlot {
    int references;
    ArchiveRecord record;
    char path[kArchivePathSize];
};

// One open file of this set: isMember chooses between member and plainFile, and slot names the
// archive whose reference the record holds only when isMember is set.
struct OpenFileRecord {
    int isMember;
    DataFileHandle plainFile;
    int slot;
    ArchiveMemberStream member;
};

// A search inside one archive directory; nextIndex is a position in the sequence
// NextArchiveFindMatch walks ("." first, ".." below the root, then the entries), not an entry
// index.
struct ArchiveFindRecord {
    ArchiveRecord* archive;
    char pattern[kArchivePathSize];
    std::uint32_t directory;
    int nextIndex;
};

// inArchive chooses which half is live: the archive search with its slot reference, or the system
// search handle.
struct ArchiveAwareFindRecord {
    int inArchive;
    int slot;
    FindHandle osFind;
    ArchiveFindRecord find;
};

// liveSlots counts the non-null slots and openFiles the non-null files; the scans and the
// full-table checks trust both, so they must stay in step with the tables. cachedPrefix 0 turns
// the cache off; otherwise the first cachedPrefix bytes of cachedName are the directory its
// archive stands for.
struct ArchiveFileState {
    char extension[64];
    int extensionLength;
    int plainFirst;
    int useKeyString;
    char keyString[16];
    ArchiveSlot* slots[kMaxArchives];
    int liveSlots;
    OpenFileRecord* files[kMaxArchiveOpenFiles];
    int openFiles;
    char cachedName[kArchivePathSize];
    int cachedPrefix;
    int cachedSlot;
};

// Zero-initialised: no archives, no files, an empty extension (so "KVA" is used) and no cache.
ArchiveFileState gArchives;

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

const char* KeyString() {
    return gArchives.useKeyString ? gArchives.keyString : nullptr;
}

// Frees every slot that no one references; busy ones stay. The cache may keep the index of a freed
// slot, so AcquireArchiveSlot checks the hint for null and for the same path before using it.
void SweepArchiveTable() {
    for (int i = 0; i < kMaxArchives; ++i) {
        ArchiveSlot* slot = gArchives.slots[i];
        if (!slot || slot->references > 0) continue;
        ReleaseArchive(&slot->record);
        MemFree(slot);
        gArchives.slots[i] = nullptr;
        --gArchives.liveSlots;
    }
}

// Returns the slot holding path with one more reference, opening the archive when no slot holds
// it, or -1. After the hint, the scan stops once it has met liveSlots occupied slots, remembering
// an empty one seen on the way. Example: slots 0 and 2 live, liveSlots 2: the scan sees 0, empty
// 1, then 2 and stops, and a new archive goes to 1.
int AcquireArchiveSlot(int hint, const char* path) {
    if (hint >= 0 && hint < kMaxArchives && gArchives.slots[hint] &&
        std::strcmp(gArchives.slots[hint]->path, path) == 0) {
        ++gArchives.slots[hint]->references;
        return hint;
    }
    int lastEmpty = -1;
    for (int i = 0, met = 0; i < kMaxArchives && met < gArchives.liveSlots; ++i) {
        ArchiveSlot* slot = gArchives.slots[i];
        if (!slot) {
            lastEmpty = i;
            continue;
        }
        ++met;
        if (std::strcmp(slot->path, path) == 0) {
            ++slot->references;
            return i;
        }
    }
    // Only unreferenced archives can be swept, so a table of 512 busy archives makes the lookup
    // fail.
    if (gArchives.liveSlots >= kMaxArchives) {
        SweepArchiveTable();
        if (gArchives.liveSlots >= kMaxArchives) return -1;
    }
    // When the scan met no empty slot the first free one is searched for; liveSlots below the
    // limit means one exists.
    int index = (lastEmpty >= 0 && !gArchives.slots[lastEmpty]) ? lastEmpty : -1;
    for (int i = 0; index < 0 && i < kMaxArchives; ++i) {
        if (!gArchives.slots[i]) index = i;
    }
    auto* slot = static_cast<ArchiveSlot*>(MemAllocZero(sizeof(ArchiveSlot), __FILE__, __LINE__));
    if (!slot) return -1;
    // An archive whose headers fail to open leaves no slot behind, so the next lookup of that name
    // tries to open it again.
    if (OpenArchiveHeaders(&slot->record, path, KeyString()) != 0) {
        MemFree(slot);
        return -1;
    }
    slot->references = 1;
    std::strcpy(slot->path, path);
    gArchives.slots[index] = slot;
    ++gArchives.liveSlots;
    return index;
}

// The absolute path for the archive lookup: the names the caller gave with every ASCII
// letter upper-cased, over the current directory exactly as the system reports it (an
// upper-cased current directory could name a different folder where names differ only in
// case). False when it does not fit.
bool MakeUpperFullPath(const char* path, char* full) {
    char current[kPathSize + 1] = {};
    GetCurrentDirectoryA(kPathSize, current);
    char upper[kPathSize * 2];
    if (std::strlen(path) >= sizeof upper) return false;
    std::strcpy(upper, path);
    StrToUpper(upper);
    return MakeFullPath(upper, full, kPathSize, current) == 0;
}

// prefix + "." + extension into out; false when it does not fit.
bool MakeArchiveName(const char* full, std::size_t prefixLength, char* out) {
    const char* extension = ArchiveNameExtension();
    std::size_t extensionLength = std::strlen(extension);
    // Example: prefix "C:\GAME\DATA" (12 bytes) and extension "KVA" need 12 + 1 + 3 + 1 = 17 bytes
    // and give "C:\GAME\DATA.KVA".
    if (prefixLength + 1 + extensionLength + 1 > kArchivePathSize) return false;
    std::memcpy(out, full, prefixLength);
    out[prefixLength] = '.';
    std::memcpy(out + prefixLength + 1, extension, extensionLength + 1);
    return true;
}

// Returns the cached prefix length when the path starts with the cached directory followed by a
// separator, -1 on a miss (the caller searches), and -2 when the cached archive cannot be
// acquired, which ends the lookup with no search. Example: cachedName "C:\GAME\DATA.KVA",
// cachedPrefix 12, path "C:\GAME\DATA\A.BMP": byte 12 is '\', a hit.
int TryCache(const char* full, int* slot) {
    int n = gArchives.cachedPrefix;
    if (n <= 0 || std::strncmp(full, gArchives.cachedName, static_cast<std::size_t>(n)) != 0 ||
        !IsSeparator(full[n])) {
        return -1;
    }
    *slot = AcquireArchiveSlot(gArchives.cachedSlot, gArchives.cachedName);
    return *slot >= 0 ? n : -2;
}

// Tries the directory prefixes from the shortest; the prefix length of the archive found.
int TryPrefixes(const char* full, int* slot, char* archiveName) {
    // A path starting with two separators skips them, so its first prefix is the server name.
    // Example: "C:\GAME\DATA\A.BMP" tries "C:.KVA", "C:\GAME.KVA", then "C:\GAME\DATA.KVA", so an
    // outer archive wins over inner ones.
    std::size_t i = (IsSeparator(full[0]) && IsSeparator(full[1])) ? 2 : 0;
    for (;;) {
        std::size_t end = i;
        // A lead byte followed by another byte takes two, so a trail byte equal to '\' is not
        // taken for a separator.
        while (full[end] && !IsSeparator(full[end]))
            end += (IsEngineLead(full + end) && full[end + 1]) ? 2 : 1;
        // The file name itself is never tried, and an empty component ends the search.
        if (!full[end] || end == i) return -1;
        // A prefix too long for its archive name is skipped and the search goes on to longer ones.
        if (MakeArchiveName(full, end, archiveName)) {
            *slot = AcquireArchiveSlot(-1, archiveName);
            if (*slot >= 0) return static_cast<int>(end);
        }
        i = end + 1;
    }
}

// A handle is valid only with all four top bits set; the low 28 bits index files. Example: index 3
// gives 0xF0000003.
OpenFileRecord* FileOf(DataFileHandle file) {
    unsigned bits = static_cast<unsigned>(file);
    if ((bits & kArchiveAwareHandleBits) != kArchiveAwareHandleBits) return nullptr;
    unsigned index = bits & 0x0FFFFFFFu;
    return index < kMaxArchiveOpenFiles ? gArchives.files[index] : nullptr;
}

void CopyName(char* out, const char* name) {
    // 259 bytes and a terminator fill the 260-byte name of FindFileInfo; a longer name is cut.
    std::strncpy(out, name, 259);
    out[259] = '\0';
}

// A null view is the synthetic "." or ".." directory. The 64-bit times are split into the low and
// high halves of FILETIME, and sizeHigh stays 0 from the memset.
void FillArchiveInfo(FindFileInfo* info, const ArchiveEntryView* view, const char* dots) {
    std::memset(info, 0, sizeof *info);
    if (!view) {
        CopyName(info->name, dots);
        info->isDirectory = 1;
        return;
    }
    CopyName(info->name, view->name);
    info->isDirectory = view->isDirectory;
    info->sizeLow = view->isDirectory ? 0 : view->size;
    FILETIME created{static_cast<DWORD>(view->created), static_cast<DWORD>(view->created >> 32)};
    FILETIME written{static_cast<DWORD>(view->written), static_cast<DWORD>(view->written >> 32)};
    MakeDateRecordFromFileTime(created, &info->created);
    MakeDateRecordFromFileTime(written, &info->lastWritten);
}

// From the find's next index: "." (always), ".." (not at the root), then the entries.
int NextArchiveFindMatch(ArchiveFindRecord* find, FindFileInfo* info) {
    ArchiveRecord* record = find->archive;
    int index = 0;
    int found = -1;
    // Gives each candidate the next index in the walk, takes the first one at or past nextIndex
    // that matches, and returns false once a match is found.
    auto consider = [&](const char* upperName, const ArchiveEntryView* view, const char* dots) {
        if (found < 0 && index >= find->nextIndex &&
            MatchArchiveWildcard(upperName, find->pattern) == 0) {
            found = index;
            if (info) FillArchiveInfo(info, view, dots);
        }
        ++index;
        return found < 0;
    };
    consider(".", nullptr, ".");
    // In the root there is no "..", so the entries start at index 1; elsewhere they start at 2.
    if (find->directory != 0) consider("..", nullptr, "..");
    ForEachArchiveEntry(record, find->directory, [&](const ArchiveEntryView& view) {
        char upper[kPathSize];
        CopyName(upper, view.name);
        StrToUpper(upper);
        return consider(upper, &view, nullptr);
    });
    if (found < 0) return -1;
    // The match's own index is stored; ArchiveAwareFindNext adds one before searching again so the
    // same match is not returned twice.
    find->nextIndex = found;
    return 0;
}

// Splits the member pattern after its last separator or ':' (stepping over two-byte characters):
// the front names a directory in the archive, empty meaning its current directory, and the rest is
// the upper-cased wildcard. Example: "SUB\*.BMP" gives directory "SUB\" and pattern "*.BMP".
int StartArchiveFind(ArchiveAwareFindRecord* record, const char* memberPattern,
                     FindFileInfo* info) {
    ArchiveRecord* archive = &gArchives.slots[record->slot]->record;
    const char* last = memberPattern;
    for (const char* p = memberPattern; *p;) {
        if (IsEngineLead(p) && p[1]) {
            p += 2;
            continue;
        }
        if (IsSeparator(*p) || *p == ':') last = p + 1;
        ++p;
    }
    char directory[kPathSize] = {};
    std::memcpy(directory, memberPattern, static_cast<std::size_t>(last - memberPattern));
    long long at =
        directory[0] ? ResolveArchiveDirectory(archive, directory) : archive->currentDirectory;
    // A negative directory result fails the search, as does a wildcard too long for
    // ArchiveFindRecord's pattern.
    if (at < 0 || std::strlen(last) >= kArchivePathSize) return -1;
    record->find.archive = archive;
    std::strcpy(record->find.pattern, last);
    StrToUpper(record->find.pattern);
    record->find.directory = static_cast<std::uint32_t>(at);
    record->find.nextIndex = 0;
    return NextArchiveFindMatch(&record->find, info);
}

}  // namespace

int ChangeArchiveExtension(const char* extension) {
    // The cached archive was found under the old extension.
    gArchives.cachedPrefix = 0;
    std::size_t length = extension ? std::strlen(extension) : 0;
    if (length == 0 || length >= sizeof gArchives.extension) {
        gArchives.extension[0] = '\0';
        gArchives.extensionLength = 0;
        return 0;
    }
    std::memcpy(gArchives.extension, extension, length + 1);
    gArchives.extensionLength = static_cast<int>(length);
    return 0;
}

const char* ArchiveNameExtension() {
    return gArchives.extensionLength ? gArchives.extension : "KVA";
}

int CloseUnusedArchives() {
    SweepArchiveTable();
    ReleaseSpareMemberBuffers();
    return 0;
}

void GiveBackArchive(int slot) {
    if (slot < 0 || slot >= kMaxArchives || !gArchives.slots[slot]) return;
    if (gArchives.slots[slot]->references > 0) --gArchives.slots[slot]->references;
}

int LiveArchiveCount() {
    return gArchives.liveSlots;
}

int ArchiveReferenceCount(const char* archivePath) {
    for (ArchiveSlot* slot : gArchives.slots) {
        if (slot && std::strcmp(slot->path, archivePath) == 0) return slot->references;
    }
    return -1;
}

int LocateArchiveForPath(const char* path, int* slotOut, char* archivePath, char* memberPath) {
    char full[kPathSize];
    if (!path || !MakeUpperFullPath(path, full)) return -1;
    // An archive name is tried beside every folder of the path: one look at the system's
    // folder changes serves them all.
    PathLookupBatch batch;
    int slot = -1;
    int prefix = TryCache(full, &slot);
    // The cached archive matched but could not be acquired; no prefix search follows.
    if (prefix == -2) return -1;
    if (prefix < 0) {
        char name[kArchivePathSize];
        prefix = TryPrefixes(full, &slot, name);
        if (prefix < 0) return -1;
        // The archive just found replaces the cache, so the next path under the same directory
        // skips the prefix search.
        std::strcpy(gArchives.cachedName, name);
        gArchives.cachedPrefix = prefix;
        gArchives.cachedSlot = slot;
    }
    if (slotOut) *slotOut = slot;
    if (archivePath) std::strcpy(archivePath, gArchives.slots[slot]->path);
    // The rest of the upper-cased full path after the prefix and its separator: prefix 12 in
    // "C:\GAME\DATA\A.BMP" gives "A.BMP".
    if (memberPath) std::strcpy(memberPath, full + prefix + 1);
    return 0;
}

DataFileHandle ArchiveAwareOpen(const char* path, int cacheFlag, int, int asyncFlag) {
    if (gArchives.openFiles >= kMaxArchiveOpenFiles) {
        LogWrite("同時に開けるファイルの数が限界を超えました\n");
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
        return 0;
    }
    int index = 0;
    // openFiles below the limit means a null entry exists, so this scan stops inside the table.
    while (gArchives.files[index])
        ++index;
    auto* record =
        static_cast<OpenFileRecord*>(MemAllocZero(sizeof(OpenFileRecord), __FILE__, __LINE__));
    if (!record) {
        LogWrite("ファイルの情報を格納するメモリの確保に失敗しました\n");
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    // The plain file and the archives that may hold the path share one batch of look-ups.
    PathLookupBatch batch;
    // With plainFirst the plain file wins and archives are tried only when it cannot be opened;
    // otherwise a covering archive wins and the plain file is tried only when no archive covers
    // the path.
    if (gArchives.plainFirst) record->plainFile = OsFileOpen(path, cacheFlag, 1, asyncFlag);
    if (!record->plainFile) {
        char member[kPathSize];
        if (LocateArchiveForPath(path, &record->slot, nullptr, member) == 0) {
            record->isMember = 1;
            // A path that an archive covers is never opened as a plain file.
            if (OpenArchiveMember(&record->member, &gArchives.slots[record->slot]->record, member,
                                  asyncFlag) != 0) {
                // A member that cannot be opened fails the whole open, with the slot reference
                // given back.
                GiveBackArchive(record->slot);
                MemFree(record);
                return 0;
            }
        } else if (!gArchives.plainFirst) {
            record->plainFile = OsFileOpen(path, cacheFlag, 1, asyncFlag);
        }
    }
    if (!record->isMember && !record->plainFile) {
        MemFree(record);
        return 0;
    }
    gArchives.files[index] = record;
    ++gArchives.openFiles;
    // The handle is the table index with kArchiveAwareHandleBits set, so it is never 0 and never
    // read as failure.
    return static_cast<DataFileHandle>(static_cast<unsigned>(index) | kArchiveAwareHandleBits);
}

int ArchiveAwareClose(DataFileHandle file) {
    OpenFileRecord* record = FileOf(file);
    if (!record) return -1;
    if (record->isMember) {
        CloseArchiveMember(&record->member);
        GiveBackArchive(record->slot);
    } else {
        OsFileClose(record->plainFile);
    }
    // The entry is freed for reuse by the next open.
    gArchives.files[static_cast<unsigned>(file) & 0x0FFFFFFFu] = nullptr;
    --gArchives.openFiles;
    MemFree(record);
    return 0;
}

int ArchiveAwareTell(DataFileHandle file) {
    OpenFileRecord* record = FileOf(file);
    if (!record) return -1;
    return record->isMember ? TellArchiveMember(&record->member) : OsFileTell(record->plainFile);
}

int ArchiveAwareSeek(DataFileHandle file, int offset, int origin) {
    OpenFileRecord* record = FileOf(file);
    if (!record) return -1;
    return record->isMember ? SeekArchiveMember(&record->member, offset, origin)
                            : OsFileSeek(record->plainFile, offset, origin);
}

std::size_t ArchiveAwareRead(void* buffer, std::size_t itemSize, std::size_t itemCount,
                             DataFileHandle file) {
    OpenFileRecord* record = FileOf(file);
    if (!record || itemSize == 0) return 0;
    if (!record->isMember) return OsFileRead(buffer, itemSize, itemCount, record->plainFile);
    // The byte count is clamped where itemSize * itemCount would overflow. Example: itemSize 4 and
    // itemCount 3 ask for 12 bytes; 10 bytes read give 2 items.
    std::size_t bytes = itemCount > SIZE_MAX / itemSize ? SIZE_MAX : itemSize * itemCount;
    // A partial item is consumed but not counted.
    return static_cast<std::size_t>(ReadArchiveMember(&record->member, buffer, bytes)) / itemSize;
}

int ArchiveAwareEof(DataFileHandle file) {
    OpenFileRecord* record = FileOf(file);
    if (!record) return -1;
    return record->isMember ? ArchiveMemberEof(&record->member) : OsFileEof(record->plainFile);
}

int ArchiveAwareIsIdle(DataFileHandle file) {
    OpenFileRecord* record = FileOf(file);
    if (!record) return -1;
    return record->isMember ? PollArchiveMember(&record->member)
                            : OsFileIdleCheck(record->plainFile);
}

int ArchiveAwareSetDir(const char* path) {
    // The system call's result is ignored; 0 comes back either way.
    SetCurrentDirectoryA(path);
    return 0;
}

int ArchiveAwareGetDir(char* buffer) {
    // Up to 256 bytes may be written, so the buffer must hold that many.
    GetCurrentDirectoryA(256, buffer);
    return 0;
}

// Without backtracking, "*.BMP" against "A.B.BMP" skips to the first '.', then ".BMP" fails
// against ".B.BMP", giving -1.
int MatchArchiveWildcard(const char* name, const char* pattern) {
    const char* n = name;
    const char* p = pattern;
    while (*p) {
        if (*p == '*') {
            ++p;
            if (!*p) return 0;
            while (*n && *n != *p)
                n += (IsEngineLead(n) && n[1]) ? 2 : 1;
            if (!*n) return -1;
            continue;
        }
        if (!*n) return -1;
        if (*p == '?') {
            // '?' takes one byte, even the lead byte of a two-byte character.
            ++n;
            ++p;
            continue;
        }
        int width = (IsEngineLead(p) && p[1]) ? 2 : 1;
        if (std::strncmp(n, p, static_cast<std::size_t>(width)) != 0) return -1;
        n += width;
        p += width;
    }
    return *n ? -1 : 0;
}

// A pattern under a covering archive is searched only in the archive, never on disk; the handle is
// the record's address, or -1 on failure.
FindHandle ArchiveAwareFindFirst(const char* pattern, FindFileInfo* info) {
    auto* record = static_cast<ArchiveAwareFindRecord*>(
        MemAllocZero(sizeof(ArchiveAwareFindRecord), __FILE__, __LINE__));
    if (!record) return -1;
    char member[kPathSize];
    if (LocateArchiveForPath(pattern, &record->slot, nullptr, member) == 0) {
        record->inArchive = 1;
        if (StartArchiveFind(record, member, info) != 0) {
            GiveBackArchive(record->slot);
            MemFree(record);
            return -1;
        }
    } else {
        record->osFind = OsFindFirst(pattern, info);
        if (record->osFind == -1) {
            MemFree(record);
            return -1;
        }
    }
    return reinterpret_cast<FindHandle>(record);
}

int ArchiveAwareFindNext(FindHandle find, FindFileInfo* info) {
    auto* record = reinterpret_cast<ArchiveAwareFindRecord*>(find);
    if (!record || find == -1) return -1;
    if (!record->inArchive) return OsFindNext(record->osFind, info);
    // Moves past the last match before searching on from there.
    ++record->find.nextIndex;
    return NextArchiveFindMatch(&record->find, info);
}

int ArchiveAwareFindClose(FindHandle find) {
    auto* record = reinterpret_cast<ArchiveAwareFindRecord*>(find);
    if (!record || find == -1) return -1;
    int result = 0;
    // An archive search gives back the slot reference taken at FindFirst.
    if (record->inArchive) {
        GiveBackArchive(record->slot);
    } else {
        result = OsFindClose(record->osFind);
    }
    MemFree(record);
    return result;
}
