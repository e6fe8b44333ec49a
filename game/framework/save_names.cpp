#include "game/framework/save_names.h"

#include <vector>

#include "engine/fonts/double_byte.h"
#include "game/framework/save_file.h"
#include "platform/win32/files.h"

namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Whether the byte at path[i] begins a double-byte character: one with a byte after it.
bool PairAt(std::string_view path, std::size_t i) {
    return i + 1 < path.size() && IsDoubleByteLead(&path[i], CharsetShiftJis);
}

// Whether `byte` may be the second byte of a double-byte character.
bool IsSecondByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFC);
}

bool IsDriveLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string_view WithoutDrive(std::string_view path) {
    return path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0]) ? path.substr(2) : path;
}

bool IsNetworkPath(std::string_view path) {
    return path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]);
}

// Calls `each` with every component of `path`, split as the file layer splits it; empty ones
// too (between two separators, or after the last).
template <typename Each>
void ForEachComponent(std::string_view path, Each&& each) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (PairAt(path, i)) {
            ++i;
        } else if (IsSeparator(path[i])) {
            each(path.substr(start, i - start));
            start = i + 1;
        }
    }
    each(path.substr(start));
}

// Adds the components of `path` to `parts` as the file layer walks them: "." and empty ones
// dropped, ".." taking the one before. The number of ".." that found nothing to take (from the
// root, the layer stays there).
std::size_t AddComponents(std::string_view path, std::vector<std::string>& parts) {
    std::size_t climbs = 0;
    ForEachComponent(path, [&](std::string_view part) {
        if (part == "..") {
            if (parts.empty()) ++climbs;
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.emplace_back(part);
        }
    });
    return climbs;
}

std::string Joined(const std::vector<std::string>& parts, bool fromRoot) {
    std::string path;
    for (const std::string& part : parts) {
        if (fromRoot || !path.empty()) path += '/';
        path += part;
    }
    return fromRoot && path.empty() ? "/" : path;
}

// One component as the file layer looks it up: its host name, whose ASCII letters the layer
// takes without their case, given back in CP932 so that a name the layer gives back byte for
// byte is its own key but for the case.
std::string ComponentKey(std::string_view part) {
    std::string host = WindowsNameToHost(std::string(part).c_str());
    for (char& c : host)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    std::string key;
    HostNameToWindows(host.c_str(), &key);
    return key;
}

// Whether the file layer gives the component `part` back byte for byte: what it makes on the
// host under that name, its folder searches find under the same bytes.
bool KeptAsWritten(std::string_view part) {
    const std::string name(part);
    std::string back;
    HostNameToWindows(WindowsNameToHost(name.c_str()).c_str(), &back);
    return back == name;
}

// Whether the file layer, in the folder `parent` (components from the root), takes the folder
// `name` for the folder `left` there, which a ".." climbed out of: it gives back the same host
// folder for both, or, while `left` is not there, their keys are the same (the layer would make
// one under either spelling and find it under the other). On a disk that tells letter cases
// apart, a "game" beside "Game" is a folder of its own.
bool ClimbsBackInto(const std::vector<std::string>& parent, std::string_view name,
                    std::string_view left) {
    const auto in = [&parent](std::string_view part) {
        std::vector<std::string> parts = parent;
        parts.emplace_back(part);
        return Joined(parts, true);
    };
    std::string nameHost;
    std::string leftHost;
    if (!WindowsPathToHost(in(name).c_str(), &nameHost) ||
        !WindowsPathToHost(in(left).c_str(), &leftHost))
        return false;
    if (nameHost == leftHost) return true;
    return GetFileAttributesA(in(left).c_str()) == INVALID_FILE_ATTRIBUTES &&
           LastErrorSaysMissing() && SameName(name, left);
}

// The components of `path` resolved from the root, a relative one from `current`.
std::vector<std::string> FromRoot(std::string_view path, std::string_view current) {
    std::vector<std::string> parts;
    if (path.empty() || !IsSeparator(path.front())) AddComponents(WithoutDrive(current), parts);
    AddComponents(path, parts);
    return parts;
}

}  // namespace

std::size_t NameStart(std::string_view path) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (PairAt(path, i))
            ++i;
        else if (IsSeparator(path[i]))
            start = i + 1;
    }
    return start;
}

std::string FolderOf(std::string_view path) {
    const std::size_t start = NameStart(path);
    if (start == 0) return ".";
    // The separator before the name stays when it is the root's ("/x", "C:\x").
    const std::size_t cut = start - 1;
    const bool root = cut == 0 || (cut == 2 && path[1] == ':' && IsDriveLetter(path[0]));
    return std::string(path.substr(0, root ? start : cut));
}

std::vector<std::string> FoldersOnTheWay(std::string_view path) {
    std::vector<std::string> folders;
    // Where the component being walked starts: an empty one (the root's, or between two
    // separators) is no folder, nor is one of the ".." that lead the path.
    std::size_t start = WithoutDrive(path).data() - path.data();
    bool climbing = true;
    for (std::size_t i = start; i < path.size(); ++i) {
        if (PairAt(path, i)) {
            ++i;
        } else if (IsSeparator(path[i])) {
            climbing = climbing && path.substr(start, i - start) == "..";
            if (i > start && !climbing) folders.emplace_back(path.substr(0, i));
            start = i + 1;
        }
    }
    return folders;
}

std::string CurrentFolder() {
    std::string folder(MAX_PATH, '\0');
    for (;;) {
        const DWORD length = GetCurrentDirectoryA(static_cast<DWORD>(folder.size()), folder.data());
        if (length < folder.size()) {
            folder.resize(length);
            return folder;
        }
        folder.resize(length + 1);
    }
}

std::string FileKey(std::string_view path, std::string_view current) {
    // A network path is no file the layer opens: it stands for itself.
    if (IsNetworkPath(path)) return std::string(path);
    std::vector<std::string> parts = FromRoot(WithoutDrive(path), current);
    for (std::string& part : parts)
        part = ComponentKey(part);
    return Joined(parts, true);
}

bool SameName(std::string_view a, std::string_view b) {
    return ComponentKey(a) == ComponentKey(b);
}

NoFileForm WhyNoFileForm(std::string_view line) {
    if (IsNetworkPath(line)) return NoFileForm::kNetworkPath;
    const std::string_view path = WithoutDrive(line);
    const std::string_view name = path.substr(NameStart(path));
    if (name.empty() || name == "." || name == "..") return NoFileForm::kFolder;
    // A first byte of a double-byte character with no second byte after it: the file layer
    // would join it to the byte that follows, a separator or the first of a name made from
    // the line, and the host has no name for such a pair.
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (!IsDoubleByteLead(&line[i], CharsetShiftJis)) continue;
        if (++i == line.size() || !IsSecondByte(static_cast<unsigned char>(line[i])))
            return NoFileForm::kHalfCharacter;
    }
    // No second byte is a ':' (see IsSecondByte).
    if (path.find(':') != std::string_view::npos) return NoFileForm::kForbiddenCharacter;
    bool kept = true;
    ForEachComponent(path, [&kept](std::string_view part) { kept = kept && KeptAsWritten(part); });
    return kept ? NoFileForm::kNone : NoFileForm::kNotKeptAsWritten;
}

std::string SaveFileForm(std::string_view line, std::string_view current) {
    if (WhyNoFileForm(line) != NoFileForm::kNone) return {};
    const std::string_view path = WithoutDrive(line);
    std::vector<std::string> parts;
    if (IsSeparator(path.front())) {
        AddComponents(path, parts);
        return Joined(parts, true);
    }
    std::size_t climbs = AddComponents(path, parts);
    if (climbs == 0) return Joined(parts, false);
    std::vector<std::string> here;
    AddComponents(WithoutDrive(current), here);
    if (climbs > here.size()) return Joined(FromRoot(path, current), true);
    // Back down into the folder climbed out of: its ".." and its name cancel. The file's own
    // name stays, whatever it is.
    std::size_t down = 0;
    while (climbs > 0 && parts.size() - down > 1) {
        const std::size_t left = here.size() - climbs;
        const std::vector<std::string> parent(here.begin(),
                                              here.begin() + static_cast<std::ptrdiff_t>(left));
        if (!ClimbsBackInto(parent, parts[down], here[left])) break;
        ++down;
        --climbs;
    }
    std::string form;
    for (std::size_t k = 0; k < climbs; ++k)
        form += "../";
    return form + Joined({parts.begin() + static_cast<std::ptrdiff_t>(down), parts.end()}, false);
}
