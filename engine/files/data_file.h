// The data-file calls: what the engine and the game use to read files, forwarded to the
// installed file-access functions (plain files and archive members alike).
#pragma once

#include <cstddef>

#include "engine/files/file_access.h"

DataFileHandle OpenDataFileEx(const char* path, int cacheFlag, int reserved, int asyncFlag);
// Opens without a cache, asynchronously when the flag is non-zero; 0 on failure.
DataFileHandle OpenDataFile(const char* path, int asyncFlag);
int CloseDataFile(DataFileHandle file);
int TellDataFile(DataFileHandle file);
int SeekDataFile(DataFileHandle file, int offset, int origin);
std::size_t ReadDataFile(void* buffer, std::size_t itemSize, std::size_t itemCount,
                         DataFileHandle file);
// -1 once a read found nothing left, else 0.
int IsDataFileAtEnd(DataFileHandle file);
// 1 when no asynchronous read is pending.
int IsDataFileIdle(DataFileHandle file);

// Reads one line into the buffer and returns its length, or -1 at the end of the file.
// A line ends only at CR LF (which is not stored); a longer line comes in pieces of at
// most bufferSize - 1 bytes. A buffer of fewer than 2 bytes holds no line: nothing is read
// and -1 comes back (a 1-byte buffer gets an empty string).
int ReadDataLine(char* buffer, int bufferSize, DataFileHandle file);
// The next byte as a signed 8-bit value, or -1 at the end (a byte 0xFF also reads as -1).
int ReadDataByte(DataFileHandle file);

// Waits, yielding, until the file has no asynchronous read pending.
void WaitDataFileIdle(DataFileHandle file);
