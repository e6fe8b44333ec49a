/*
 * Keeps a record of the folders that counted file calls touch, and builds from it the states a
 * power loss could leave them in. For each folder it keeps the listing first read from the disk
 * and the listing the calls have left since. It also keeps an ordered list of make, remove and
 * rename changes, each with flags for whether its folders were synced after it. Before reads a
 * folder once, ahead of the first call that may change it. After turns a call that worked into a
 * change, or marks file bytes or a folder as synced. States picks which changes that did not last
 * are kept, Replay makes those changes again from the first listings, and PutPowerLossState writes
 * one resulting state back to the disk.
 */
#include "platform/host/power_loss.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

namespace host {
namespace {

// The folder that holds a host path, and the entry's name in it.
std::pair<std::string, std::string> SplitHostPath(const std::string& path) {
    // With no slash the folder is "."; "/a" gives {"/", "a"} and "a/b/c" gives {"a/b", "c"}.
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// The old and the new path of a rename as the host sees it ("<from> -> <to>"); false for none.
bool SplitRename(const std::string& call, std::string& from, std::string& to) {
    // For "x -> y" this gives from "x" and to "y"; the +4 skips the four-byte separator.
    const std::size_t arrow = call.find(" -> ");
    if (arrow == std::string::npos) return false;
    from = call.substr(0, arrow);
    to = call.substr(arrow + 4);
    return true;
}

std::string JoinHostPath(const std::string& folder, const std::string& name) {
    // Keeps the root from producing "//name".
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// The bytes of the file at a path (for a descriptor open only to write, its own path in /proc);
// none when it cannot be opened.
std::string BytesAt(const std::string& path) {
    std::string bytes;
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) return bytes;
    // The 64 KiB buffer is on the stack; a read error stops the loop and keeps the bytes read so
    // far.
    char piece[1 << 16];
    for (off_t at = 0;;) {
        const ssize_t got = ::pread(descriptor, piece, sizeof piece, at);
        if (got <= 0) break;
        bytes.append(piece, static_cast<std::size_t>(got));
        at += got;
    }
    ::close(descriptor);
    return bytes;
}

}  // namespace

DiskRecord::FileId DiskRecord::NewFile(dev_t device, ino_t inode, std::string bytes) {
    // An id is an index into bytes_, so ids are dense and never reused; a new file on an old inode
    // replaces that inode's mapping.
    const FileId id = static_cast<FileId>(bytes_.size());
    bytes_.push_back(std::move(bytes));
    // An inode freed and taken again by a new file is that new file from now on.
    ids_[{device, inode}] = id;
    return id;
}

DiskRecord::FileId DiskRecord::FileOf(int descriptor) const {
    struct stat info;
    // Gives -1 for a bad descriptor or an inode the record never made.
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0) return -1;
    const auto found = ids_.find({info.st_dev, info.st_ino});
    return found == ids_.end() ? -1 : found->second;
}

void DiskRecord::SeeFolder(const std::string& folder) {
    // A folder is read from the disk only once; after that, only the calls update its `now`.
    if (folders_.count(folder)) return;
    // A folder that is not there is seen once a call makes it.
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    FolderRecord& record = folders_[folder];
    while (const dirent* entry = ::readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        const std::string path = JoinHostPath(folder, name);
        struct stat info;
        // lstat does not follow links, so links and special entries are never recorded; an entry
        // that vanishes before lstat is skipped.
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            record.first[name] = {NewFile(info.st_dev, info.st_ino, {}), true};
        } else if (S_ISREG(info.st_mode)) {
            record.first[name] = {NewFile(info.st_dev, info.st_ino, BytesAt(path)), false};
        }
    }
    ::closedir(listing);
    // Until a change is recorded, `now` matches the disk.
    record.now = record.first;
}

void DiskRecord::Before(std::string_view call, const std::string& hostPath) {
    std::string from;
    std::string to;
    if (call == "rename") {
        // A rename can change two folders, so both are read before it runs.
        if (!SplitRename(hostPath, from, to)) return;
        SeeFolder(SplitHostPath(from).first);
        SeeFolder(SplitHostPath(to).first);
        return;
    }
    // A read changes no listing, and a folder sync needs none.
    if (call == "read" || call == "fsync folder") return;
    // A folder opened to be synced changes nothing in the folder that holds it.
    struct stat info;
    // Opening a folder to sync it adds nothing to its parent.
    if (call == "open" && ::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return;
    SeeFolder(SplitHostPath(hostPath).first);
}

void DiskRecord::Record(Change change) {
    // A make adds the name; a remove or rename drops the old name, and a rename adds the new one.
    Listing& from = folders_[change.folder].now;
    if (change.kind == Kind::kMake) from[change.name] = change.node;
    if (change.kind != Kind::kMake) from.erase(change.name);
    if (change.kind == Kind::kRename) folders_[change.toFolder].now[change.toName] = change.node;
    changes_.push_back(std::move(change));
}

void DiskRecord::After(std::string_view call, const std::string& hostPath, int descriptor) {
    if (call == "fsync") {
        // The bytes are read through /proc, so they come from the file the descriptor is on under
        // whatever name it has now; a file the record does not know is skipped.
        if (const FileId id = FileOf(descriptor); id >= 0)
            bytes_[id] = BytesAt("/proc/self/fd/" + std::to_string(descriptor));
        return;
    }
    if (call == "fsync folder") {
        // A folder sync marks every earlier change in that folder; a rename within one folder gets
        // both of its flags from one sync.
        for (Change& change : changes_) {
            change.synced = change.synced || change.folder == hostPath;
            change.toSynced = change.toSynced || change.toFolder == hostPath;
        }
        return;
    }
    Change change;
    change.call = std::string(call) + " " + hostPath;
    std::string from;
    std::string to;
    if (call == "rename") {
        if (!SplitRename(hostPath, from, to)) return;
        std::tie(change.folder, change.name) = SplitHostPath(from);
        std::tie(change.toFolder, change.toName) = SplitHostPath(to);
    } else {
        std::tie(change.folder, change.name) = SplitHostPath(hostPath);
    }
    const auto folder = folders_.find(change.folder);
    // Calls in folders that were never read are not recorded.
    if (folder == folders_.end() || (call == "rename" && !folders_.count(change.toFolder))) return;
    const Listing& now = folder->second.now;
    const auto named = now.find(change.name);
    if (call == "open" || call == "mkdir") {
        struct stat info;
        const bool opened =
            call == "open" ? ::fstat(descriptor, &info) == 0 : ::stat(hostPath.c_str(), &info) == 0;
        if (!opened) return;
        // A file that was there already is only opened.
        const auto known = ids_.find({info.st_dev, info.st_ino});
        // Example: open on an existing name with the same inode only opens that file, so nothing
        // changes.
        if (named != now.end() && known != ids_.end() && known->second == named->second.id) return;
        // Any other open or mkdir is a make of a new file with no bytes on the disk until an
        // fsync.
        change.node = {NewFile(info.st_dev, info.st_ino, {}), call == "mkdir"};
        // This change's index, since Record adds it at the end of changes_.
        if (call == "mkdir") folders_[hostPath].madeBy = static_cast<int>(changes_.size());
        Record(std::move(change));
        return;
    }
    // Removing or renaming a name the listing lacks records nothing, and other calls are ignored.
    if (named == now.end() || (call != "unlink" && call != "rename")) return;
    change.kind = call == "unlink" ? Kind::kRemove : Kind::kRename;
    // A rename onto its own name changes nothing.
    if (change.kind == Kind::kRename && change.folder == change.toFolder &&
        change.name == change.toName)
        return;
    // The change carries the node that the name held, so Replay can check that it finds that same
    // node.
    change.node = named->second;
    Record(std::move(change));
}

bool DiskRecord::Replay(const std::vector<bool>& kept, PowerLossState& state) const {
    std::map<std::string, Listing> listings;
    std::map<std::string, bool> there;
    for (const auto& [path, record] : folders_) {
        listings[path] = record.first;
        // A folder made by a change exists only if that make is replayed.
        there[path] = record.madeBy < 0;
    }
    for (std::size_t k = 0; k < changes_.size(); ++k) {
        const Change& change = changes_[k];
        // A change that lasts is always replayed; any other change is replayed only when its bit
        // in `kept` is set.
        if (!change.Lasts() && !kept[k]) {
            state.dropped += change.call + "\n";
            continue;
        }
        // A folder whose making did not last is gone with all that came into it.
        if (!there[change.folder]) continue;
        Listing& in = listings[change.folder];
        const auto named = in.find(change.name);
        if (change.kind == Kind::kMake) {
            // Making a name that already exists means the chosen combination cannot happen.
            if (named != in.end()) return false;
            in[change.name] = change.node;
            const std::string made = JoinHostPath(change.folder, change.name);
            // Only a folder make of a recorded folder brings that folder back.
            if (change.node.folder && there.count(made)) there[made] = true;
            continue;
        }
        // A remove or rename must find the same node it removed while recording.
        if (named == in.end() || named->second.id != change.node.id) return false;
        in.erase(named);
        // A rename into a folder that is not there loses the node.
        if (change.kind != Kind::kRemove && there[change.toFolder])
            listings[change.toFolder][change.toName] = change.node;
    }
    // Map order puts "/a" before "/a/b", so each folder comes after the folder that holds it.
    for (const auto& [path, listing] : listings) {
        PowerLossState::Folder folder{path, there[path], {}};
        if (folder.there) {
            for (const auto& [name, node] : listing)
                folder.entries.push_back(
                    {name, node.folder, node.folder ? std::string() : bytes_[node.id]});
        }
        state.folders.push_back(std::move(folder));
    }
    return true;
}

std::vector<PowerLossState> DiskRecord::States() const {
    std::vector<std::size_t> open;
    // `open` holds the indices of the changes that do not yet last.
    for (std::size_t k = 0; k < changes_.size(); ++k)
        if (!changes_[k].Lasts()) open.push_back(k);
    // Each choice keeps the changes that did not last whose bit is set.
    std::vector<std::vector<bool>> choices;
    const auto keep = [&](const std::function<bool(std::size_t)>& kept) {
        std::vector<bool> choice(changes_.size(), false);
        for (std::size_t j = 0; j < open.size(); ++j)
            choice[open[j]] = kept(j);
        choices.push_back(std::move(choice));
    };
    // Example: 3 open changes give masks 7 down to 0, 8 choices, and mask 7, which keeps
    // everything, comes first.
    if (open.size() <= kCombinedChanges) {
        for (std::size_t mask = (std::size_t{1} << open.size()); mask-- > 0;)
            keep([mask](std::size_t j) { return (mask >> j & 1) != 0; });
    } else {
        // Example: 7 open changes give 8 runs kept from the first (7 down to 0), then 7 choices
        // each dropping one change, 15 in all.
        for (std::size_t run = open.size() + 1; run-- > 0;)
            keep([run](std::size_t j) { return j < run; });
        for (std::size_t alone = 0; alone < open.size(); ++alone)
            keep([alone](std::size_t j) { return j != alone; });
    }
    std::vector<PowerLossState> states;
    for (const std::vector<bool>& choice : choices) {
        PowerLossState state;
        if (!Replay(choice, state)) continue;
        // Only the folders are compared, so the first choice reaching a state keeps its `dropped`
        // trace.
        const auto same = [&state](const PowerLossState& other) {
            return other.folders == state.folders;
        };
        if (std::none_of(states.begin(), states.end(), same)) states.push_back(std::move(state));
    }
    return states;
}

void PutPowerLossState(const PowerLossState& state) {
    namespace fs = std::filesystem;
    std::error_code ignored;
    for (const PowerLossState::Folder& folder : state.folders) {
        if (!folder.there) {
            // A folder that is not there goes with everything in it.
            fs::remove_all(folder.path, ignored);
            continue;
        }
        fs::create_directories(folder.path, ignored);
        const auto held = [&folder](const std::string& name) {
            return std::any_of(folder.entries.begin(), folder.entries.end(),
                               [&name](const auto& entry) { return entry.name == name; });
        };
        // Regular files and folders the state lacks are removed; links and special entries stay.
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path, ignored)) {
            const fs::file_status status = entry.symlink_status(ignored);
            if (!held(entry.path().filename().string()) &&
                (fs::is_regular_file(status) || fs::is_directory(status)))
                fs::remove_all(entry.path(), ignored);
        }
        for (const PowerLossState::Entry& entry : folder.entries) {
            const std::string path = JoinHostPath(folder.path, entry.name);
            const bool isFolder = fs::is_directory(fs::symlink_status(path, ignored));
            // An existing folder is left as it is, because its own record, later in the list, sets
            // what it holds.
            if (entry.folder && isFolder) continue;
            fs::remove_all(path, ignored);
            if (entry.folder) {
                fs::create_directory(path, ignored);
            } else {
                // Every file is removed and written anew, so it ends up holding exactly the
                // state's bytes.
                std::ofstream(path, std::ios::binary) << entry.bytes;
            }
        }
    }
}

}  // namespace host
