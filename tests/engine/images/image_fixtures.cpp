/*
 * Builds image files in memory for the decoder tests and runs decoders over byte buffers. A BMP is
 * written field by field, a PNG goes through libpng with a callback that appends to a vector, and
 * a JPEG goes through libjpeg's memory destination; a reference JPEG decode comes from the same
 * library. DecodeBytes and LoadBytes wrap a buffer in a memory reader stream, then call one
 * decoder or the full loader. ImageRows gives back a decoded image's rows without padding, so
 * tests can compare it with plain byte lists.
 */
#include "image_fixtures.h"

#include <png.h>

#include <cstdio>
#include <cstring>
// After <cstdio>: the JPEG header needs FILE and size_t.
#include <jpeglib.h>

#include "engine/files/stream.h"
#include "engine/images/image_load.h"

Bytes MakeBmp(int width, int height, int bits, uint32_t compression, const Bytes& colourTable,
              const Bytes& data, int extraHeader) {
    // The pixel offset is the 14-byte file header plus the info header plus the colour table. For
    // 24 bits with no table and no extra header that is 14 + 40 = 54.
    uint32_t headerSize = 40 + extraHeader;
    uint32_t offset = 14 + headerSize + static_cast<uint32_t>(colourTable.size());
    ByteWriter w;
    w.Text("BM").U32(offset + data.size()).U32(0).U32(offset);
    w.U32(headerSize).U32(width).U32(height).U16(1).U16(bits).U32(compression);
    w.U32(data.size()).U32(0).U32(0).U32(0).U32(0).Zeros(extraHeader);
    w.Raw(colourTable).Raw(data);
    return w.bytes;
}

namespace {

// libpng calls this for each piece of output. Its io pointer is the vector that png_set_write_fn
// registered.
void PngWrite(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
void PngFlush(png_structp) {}

}  // namespace

Bytes MakePng(const PngSpec& spec) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here. The struct is then freed and the caller gets
    // empty bytes.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    png_set_IHDR(png, info, spec.width, spec.height, spec.depth, spec.colourType,
                 spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    // Palette bytes are grouped into r, g, b triples; one or two leftover bytes are ignored.
    for (std::size_t i = 0; i + 2 < spec.palette.size(); i += 3)
        palette.push_back({spec.palette[i], spec.palette[i + 1], spec.palette[i + 2]});
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_color_16 key{};
    if (!spec.trns.empty()) {
        if (spec.colourType == PNG_COLOR_TYPE_PALETTE) {
            png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
        } else {
            // The key is the first two trns bytes read big-endian and is set as both grey and red.
            // Green and blue stay 0 from the zeroed key.
            key.gray = key.red = static_cast<png_uint_16>(spec.trns[0] << 8 | spec.trns[1]);
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
    }
    png_write_info(png, info);
    // This returns 7 for Adam7 and 1 otherwise. Each pass is fed all the rows, and libpng picks
    // the pixels belonging to that pass.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (const Bytes& row : spec.rows)
            png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// samples must hold width * height * components bytes, row after row. jpeg_mem_dest allocates the
// output buffer, which is copied out and then released with free.
Bytes MakeJpeg(int width, int height, int components, const Bytes& samples) {
    jpeg_compress_struct c{};
    jpeg_error_mgr err{};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &buffer, &size);
    c.image_width = width;
    c.image_height = height;
    c.input_components = components;
    c.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + c.next_scanline * width * components);
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes out(buffer, buffer + size);
    free(buffer);
    return out;
}

// The output size and component count are only known after jpeg_start_decompress, so the buffer is
// sized after it.
Bytes DecodeJpegReference(const Bytes& file, int* components) {
    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, file.data(), file.size());
    jpeg_read_header(&d, TRUE);
    jpeg_start_decompress(&d);
    *components = d.output_components;
    Bytes out(static_cast<std::size_t>(d.output_width) * d.output_height * d.output_components);
    while (d.output_scanline < d.output_height) {
        JSAMPROW row = out.data() + d.output_scanline * d.output_width * d.output_components;
        jpeg_read_scanlines(&d, &row, 1);
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    return out;
}

namespace {

// bytes must outlive body, since the reader reads the vector's storage directly. The reader is
// closed after body returns.
template <typename F>
int WithMemoryStream(const Bytes& bytes, F body) {
    MemoryReader* reader = OpenMemoryReader(bytes.data(), static_cast<int>(bytes.size()));
    StreamDescription stream{*GetMemoryReaderStreamFunctions(), ToStreamHandle(reader)};
    int result = body(&stream);
    CloseMemoryReader(ToStreamHandle(reader));
    return result;
}

}  // namespace

// The image is reset first so the decoder starts from an all-zero BaseImage, whatever the caller
// passed in.
int DecodeBytes(ImageDecoder decoder, const Bytes& bytes, BaseImage* image) {
    *image = BaseImage{};
    return WithMemoryStream(bytes, [&](StreamDescription* s) { return decoder(s, image); });
}

int LoadBytes(const Bytes& bytes, BaseImage* image) {
    return WithMemoryStream(
        bytes, [&](StreamDescription* s) { return LoadBaseImageFromStream(s, image); });
}

// The pitch can exceed width * bytesPerPixel. For 2 three-byte pixels with a pitch of 8, each row
// yields 6 bytes.
Bytes ImageRows(const BaseImage& image) {
    Bytes out;
    std::size_t rowBytes = static_cast<std::size_t>(image.width) * image.format.bytesPerPixel;
    for (int y = 0; y < image.height; ++y) {
        const uint8_t* row = image.pixels + static_cast<std::size_t>(y) * image.pitch;
        out.insert(out.end(), row, row + rowBytes);
    }
    return out;
}
