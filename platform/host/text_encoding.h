// Conversion between the program's code page (932) and UTF-8, for the edge where text
// leaves the stand-in for the real machine (window titles, typed text).
#pragma once

#include <string>
#include <string_view>

namespace host {

// A byte sequence that the source code page cannot read becomes '?'; never fails.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);

}  // namespace host
