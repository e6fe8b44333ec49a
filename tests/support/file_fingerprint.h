// Comparing files without holding them: a file's size and a hash of its bytes, read in
// fixed pieces through one buffer. Tests that look at a 72 MB save file hundreds of times
// then neither allocate nor copy it, and the hash runs in the standard library's own
// (uninstrumented) code rather than in a sanitized comparison.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>
#include <vector>

// What a file held: equal fingerprints stand for equal bytes.
struct Fingerprint {
    bool file = false;  // false: nothing at the name, or not a regular file
    std::uintmax_t size = 0;
    std::size_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Fingerprint& print) {
    if (!print.file) return out << "<no file>";
    return out << print.size << " bytes, hash " << std::hex << print.hash << std::dec;
}

// The fingerprint of what is at `path`: its bytes read in pieces of a fixed size, each
// hashed and folded into the hash in order.
inline Fingerprint FingerprintOf(const std::filesystem::path& path) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    constexpr std::size_t kFold = 0x9E3779B97F4A7C15u;
    // One buffer for every file: a piece-sized allocation per file would cost more than
    // the hash.
    thread_local std::vector<char> buffer(kPiece);
    Fingerprint print;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return print;
    struct stat status {};
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(fd);
        return print;
    }
    print.file = true;
    for (;;) {
        // A piece is filled whole before it is hashed, so that the same bytes always make
        // the same pieces, however the reads return.
        std::size_t filled = 0;
        ssize_t got = 0;
        while (filled < kPiece && (got = read(fd, buffer.data() + filled, kPiece - filled)) > 0)
            filled += static_cast<std::size_t>(got);
        if (got < 0) ADD_FAILURE() << "cannot read " << path;
        if (filled == 0) break;
        print.size += filled;
        print.hash = (print.hash ^ std::hash<std::string_view>{}({buffer.data(), filled})) * kFold;
        if (filled < kPiece) break;
    }
    close(fd);
    return print;
}
