// The headless host's power-loss model (test support): what of the file calls' changes has
// reached the disk, and the states a loss of the power leaves the folders in, for tests of
// code that must survive one (see FileFaultPlan::powerLoss).
//
// The model's rules, after what the file calls of the stand-in promise:
// - What a folder holds, and each file's bytes, before the first call the record sees in it
//   are on the disk (the record reads them then).
// - A file's bytes reach the disk only at a FlushFileBuffers of a handle to it that works:
//   the bytes it has then, whatever name it has. A call that fails (planned, or after the cut)
//   makes nothing last. A write through (FILE_FLAG_WRITE_THROUGH) only starts the disk on
//   its bytes and waits for nothing, so it makes nothing last. A file made and never flushed
//   has no bytes on the disk; one written over and not flushed again has its last flushed
//   bytes (no torn writes).
// - A folder changes by a file made (CreateFileA that made it), a folder made
//   (CreateDirectoryA), a removal (DeleteFileA) and a rename (MoveFileExA, which is one change:
//   kept or dropped whole). A change lasts once each folder it touches has been synced after
//   it (FlushFileBuffers of the folder's handle, or MoveFileExA's own sync of the folder of the
//   new name with MOVEFILE_WRITE_THROUGH); a sync makes every earlier change of the folder last.
//   A rename between two folders lasts once both are synced: a sync of one vouches only for
//   that folder's entries. Until then it is kept or dropped whole, whichever of the two was
//   synced: the file systems modelled commit a rename in one step (a journal's), so a loss of
//   the power never leaves the file under both names, nor under neither.
// - A loss of the power keeps every change that lasts and keeps or drops each other one: every
//   combination when there are at most kCombinedChanges of them, else each run of them from the
//   first (a loss that cut their order) and each one dropped alone. The changes kept are made
//   again in their order; a combination in which one finds its name not as it found it (a rename
//   or removal of a name whose making was dropped, a name made again whose removal was dropped)
//   leaves no state, and equal states come once. A folder whose making is dropped goes with all
//   that came into it.
// - Only calls on paths the plan counts are recorded: every change of a folder must be one.
//   Folders are made, but never removed or renamed; links and other special entries are left
//   as they are; attributes are not recorded (a file is put back writable).
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace host {

// What the folders the record saw hold after a loss of the power.
struct PowerLossState {
    struct Entry {
        std::string name;
        bool folder = false;
        std::string bytes;  // a file's
        bool operator==(const Entry&) const = default;
    };
    struct Folder {
        std::string path;            // host path
        bool there = true;           // false: its making did not last
        std::vector<Entry> entries;  // by name
        bool operator==(const Folder&) const = default;
    };
    std::vector<Folder> folders;  // each after the folder that holds it
    // The changes that did not last in this state, as the host saw their calls, one a line
    // (for a test's trace).
    std::string dropped;
};

// Puts a state on the disk: each folder holds what the state says and nothing else (links and
// special entries aside), each file written anew with its bytes; a folder not there is
// removed with all in it.
void PutPowerLossState(const PowerLossState& state);

class DiskRecord {
public:
    static constexpr int kCombinedChanges = 5;

    // Before a counted call goes on (or is failed): sees the folders it may change.
    void Before(std::string_view call, const std::string& hostPath);
    // After a counted call worked (see Host::FileCallDone).
    void After(std::string_view call, const std::string& hostPath, int descriptor);
    // Every state a loss of the power now leaves, the one with every change first.
    std::vector<PowerLossState> States() const;

private:
    using FileId = int;
    struct Node {
        FileId id = -1;
        bool folder = false;
    };
    using Listing = std::map<std::string, Node>;
    struct FolderRecord {
        Listing first;    // when the record first saw it: on the disk
        Listing now;      // as the calls since left it
        int madeBy = -1;  // the change that made it; -1: there before
    };
    enum class Kind { kMake, kRemove, kRename };
    struct Change {
        Kind kind = Kind::kMake;
        std::string folder;  // where a name is made or removed, or a rename's old name is
        std::string name;
        std::string toFolder;  // a rename's new name
        std::string toName;
        Node node;
        std::string call;
        bool synced = false;    // `folder` synced since
        bool toSynced = false;  // `toFolder` synced since
        bool Lasts() const { return synced && (kind != Kind::kRename || toSynced); }
    };

    void SeeFolder(const std::string& folder);
    FileId NewFile(dev_t device, ino_t inode, std::string bytes);
    // The file a descriptor is open on, or -1 when the record does not know it.
    FileId FileOf(int descriptor) const;
    // Adds a change and makes it in the folders' `now`.
    void Record(Change change);
    // The state the changes that last and those `kept` (by index) leave; false when a change
    // kept finds its name not as it found it.
    bool Replay(const std::vector<bool>& kept, PowerLossState& state) const;

    std::map<std::string, FolderRecord> folders_;    // by host path: a folder before those in it
    std::vector<std::string> bytes_;                 // by FileId: its bytes on the disk
    std::map<std::pair<dev_t, ino_t>, FileId> ids_;  // the file each inode is now
    std::vector<Change> changes_;
};

}  // namespace host
