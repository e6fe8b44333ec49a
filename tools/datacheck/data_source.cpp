/*
 * Reads game files through the engine's data-file calls and splits table files into parsed
 * TableLine records. ParseTable cuts the bytes at each CR LF. ParseLine turns each piece into a
 * kind plus either integer values or one text, or else records why the game's reader would reject
 * it. DataSource prepares the engine's file layer when constructed and clears the archive
 * extension when destroyed, so Read is used while an instance exists.
 */
#include "tools/datacheck/data_source.h"

#include <cstdlib>

#include "engine/files/archive_files.h"
#include "engine/files/data_file.h"
#include "platform/win32/files.h"

namespace {

// One line's fields by the game's rules: TABs skipped, "//" ends the line, an 'i' field
// holds only '-', '.', '/' and digits and converts like atoi.
TableLine ParseLine(const std::string& line, int number, std::size_t maxLength) {
    TableLine out;
    out.number = number;
    if (line.size() > maxLength) {
        out.error = "line longer than " + std::to_string(maxLength) + " characters";
        return out;
    }
    // A bare LF can only remain here, because ParseTable splits on CR LF alone.
    if (line.find('\n') != std::string::npos) {
        out.error = "a lone line feed inside the line (lines end with CR LF)";
        return out;
    }
    if (line.empty() || (line[0] != 'i' && line[0] != 's')) {
        out.error = "line does not start with 'i' or 's'";
        return out;
    }
    out.kind = line[0];
    std::string field;
    // finish closes a field. In 'i' lines every field becomes a value, so a trailing comma adds a
    // 0. In 's' lines only the last field is kept, and any earlier comma is an error.
    auto finish = [&](bool last) {
        if (field.size() > 127) out.error = "field longer than 127 characters";
        if (out.kind == 'i') {
            out.values.push_back(std::atoi(field.c_str()));
        } else if (last) {
            out.text = field;
        } else {
            out.error = "text line holds a comma";
        }
        field.clear();
    };
    // The loop starts at index 2, skipping the kind letter and the character after it, which is
    // never tested.
    for (std::size_t k = 2; k < line.size(); ++k) {
        char c = line[k];
        if (c == '\t') continue;
        if (c == '/' && k + 1 < line.size() && line[k + 1] == '/') break;
        if (c == ',') {
            finish(false);
            continue;
        }
        // The range '-'..'9' admits '-', '.', '/' and the digits. atoi stops at the first
        // non-digit, so "12.5" becomes 12.
        if (out.kind == 'i' && (c < '-' || c > '9')) {
            out.error = std::string("character '") + c + "' in a number line";
            return out;
        }
        field += c;
    }
    finish(true);
    return out;
}

}  // namespace

// A final piece without CR LF is still a line. A trailing CR LF adds no empty line, because the
// loop ends once start reaches the size. Line numbers are 1-based.
std::vector<TableLine> ParseTable(const std::string& bytes, std::size_t maxLength) {
    std::vector<TableLine> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find("\r\n", start);
        std::string line =
            bytes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        lines.push_back(ParseLine(line, static_cast<int>(lines.size()) + 1, maxLength));
        if (end == std::string::npos) break;
        start = end + 2;
    }
    return lines;
}

// The host folder is converted once, and Read prefixes every path with it. The archive extension
// "dat" is set here and cleared again in the destructor.
DataSource::DataSource(const std::string& runFolder) {
    HostPathToWindows(runFolder.c_str(), &windowsRoot_);
    InstallFileFunctions(nullptr);
    ChangeArchiveExtension("dat");
}

DataSource::~DataSource() {
    ChangeArchiveExtension(nullptr);
    CloseUnusedArchives();
}

// The game path is mapped onto the root with backslashes, so "Data/font.txt" becomes
// root\Data\font.txt. The file is read in 64 KiB chunks until a read returns nothing.
std::optional<std::string> DataSource::Read(const std::string& gamePath) const {
    std::string path = windowsRoot_ + "\\";
    for (char c : gamePath)
        path += c == '/' ? '\\' : c;
    DataFileHandle file = OpenDataFile(path.c_str(), 0);
    if (file == 0) return std::nullopt;
    std::string bytes;
    char chunk[65536];
    for (;;) {
        std::size_t got = ReadDataFile(chunk, 1, sizeof chunk, file);
        WaitDataFileIdle(file);
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    CloseDataFile(file);
    return bytes;
}
