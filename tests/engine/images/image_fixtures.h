// Small image files made at test time: written by hand, or with the libraries' own encoders.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/images/decoders.h"

using Bytes = std::vector<uint8_t>;

// Little-endian byte writer.
struct ByteWriter {
    Bytes bytes;
    ByteWriter& U8(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    ByteWriter& U16(uint32_t v) { return U8(v).U8(v >> 8); }
    ByteWriter& U32(uint32_t v) { return U16(v).U16(v >> 16); }
    ByteWriter& Raw(const Bytes& b) {
        bytes.insert(bytes.end(), b.begin(), b.end());
        return *this;
    }
    ByteWriter& Text(const char* s) {
        while (*s)
            U8(static_cast<uint8_t>(*s++));
        return *this;
    }
    ByteWriter& Zeros(std::size_t n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// A BMP: file header, 40-byte info header (extraHeader more bytes of header when asked),
// palette or masks, then the pixel data.
Bytes MakeBmp(int width, int height, int bits, uint32_t compression, const Bytes& colourTable,
              const Bytes& data, int extraHeader = 0);

// A PNG from rows of raw samples as the format stores them (packed for depths below 8,
// big-endian for 16 bits).
struct PngSpec {
    int width, height, depth, colourType;
    std::vector<Bytes> rows;
    Bytes palette;  // r, g, b triples
    Bytes trns;     // palette alphas, or the 2-byte-per-sample grey/rgb key
    bool interlaced = false;
};
Bytes MakePng(const PngSpec& spec);

// A JPEG of `components` (1 grey, 3 RGB) samples per pixel at quality 90.
Bytes MakeJpeg(int width, int height, int components, const Bytes& samples);
// The same library's decode of it: rows of output samples (RGB for colour).
Bytes DecodeJpegReference(const Bytes& file, int* components);

// Decoding a byte buffer through a memory stream.
int DecodeBytes(ImageDecoder decoder, const Bytes& bytes, BaseImage* image);
int LoadBytes(const Bytes& bytes, BaseImage* image);

// Rows of an image as bytes (width * bytes per pixel per row, padding dropped).
Bytes ImageRows(const BaseImage& image);

// One decode of a byte buffer; the image is released with the object.
struct Decoded {
    BaseImage image{};
    int result;
    Decoded(ImageDecoder decoder, const Bytes& bytes)
        : result(DecodeBytes(decoder, bytes, &image)) {}
    ~Decoded() { ReleaseBaseImage(&image); }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    Bytes Rows() const { return ImageRows(image); }
};
