/*
 * Writes a byte vector verbatim to a file opened in binary mode; a file that cannot be opened gets
 * nothing written, and no error is reported.
 */
#include "test_images.h"

#include <fstream>

void WriteBytes(const std::string& path, const ByteVector& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
