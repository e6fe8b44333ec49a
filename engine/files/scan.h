// Formatted reading of text data files, the way scanf reads a stream: literal text, blanks
// and conversions, one byte at a time through the data-file calls.
#pragma once

#include <cstdarg>

#include "engine/files/file_access.h"

// Returns the number of values stored, or -1 when the file is at its end and nothing was
// stored.
int ScanDataFile(DataFileHandle file, const char* format, ...);
int ScanDataFileArgs(DataFileHandle file, const char* format, va_list arguments);
// Skips carriage returns, line feeds and spaces (not tabs); the end flag becomes 1 when the
// file ended. Returns 0.
int SkipDataFileBlanks(DataFileHandle file, int* endFlag);
