// PNG glue: libpng reads through the stream. Errors return by longjmp into DecodeRunPng,
// whose frame holds no C++ object; everything allocated is recorded in a PngJob that lives
// in the caller's frame, so every path frees it.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/images/decoders.h"

namespace {

struct PngReaderState {
    StreamDescription* stream;
    std::size_t length;
};

struct PngJob {
    png_structp png;
    png_infop info;
    png_bytep* rows;
    uint8_t* pixels;
    PngReaderState reader;
};

void ReadPngFromStream(png_structp png, png_bytep buffer, png_size_t length) {
    auto* state = static_cast<PngReaderState*>(png_get_io_ptr(png));
    StreamDescription* s = state->stream;
    std::size_t position = static_cast<std::size_t>(s->functions.Tell(s->handle));
    if (position > state->length || state->length - position < length ||
        s->functions.Read(buffer, length, 1, s->handle) != 1)
        png_error(png, "Read Error");
}

// The library's messages go to the engine log, never to the console. An error does not
// return: it goes back to DecodeRunPng's setjmp.
void PngLogError(png_structp png, png_const_charp message) {
    LogWriteFormat("PNG: %s", message);
    png_longjmp(png, 1);
}

void PngLogWarning(png_structp, png_const_charp message) {
    LogWriteFormat("PNG warning: %s", message);
}

// The image loader tries this decoder on every file: other files are turned away by the
// signature without waking the library.
bool StartsWithPngSignature(StreamDescription* stream) {
    const int start = stream->functions.Tell(stream->handle);
    png_byte signature[8];
    const bool read = ReadStreamExact(stream, signature, sizeof signature);
    stream->functions.Seek(stream->handle, start, 0);
    return read && png_sig_cmp(signature, 0, sizeof signature) == 0;
}

void SetPngFormat(int colourType, bool transparency, int channels, png_structp png, png_infop info,
                  PixelFormat* format) {
    if (colourType == PNG_COLOR_TYPE_PALETTE && !transparency) {
        SetPalette8PixelFormat(format);
        std::memset(format->palette, 0, sizeof(format->palette));
        png_colorp palette = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &palette, &count) && palette) {
            for (int i = 0; i < count && i < 256; ++i) {
                format->palette[i][0] = palette[i].blue;
                format->palette[i][1] = palette[i].green;
                format->palette[i][2] = palette[i].red;
            }
        }
    } else if ((colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) &&
               channels == 1) {
        SetGreyPalettePixelFormat(format);
    } else if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA) {
        // Grey byte then alpha byte; the alpha byte is not used.
        SetPixelFormatFromMasks(format, 16, 0x00FF, 0x00FF, 0x00FF, 0);
        format->unusedMask = 0xFF00;
        format->unusedShift = 8;
        format->unusedWidth = 8;
    } else if (channels == 4) {
        SetArgb8PixelFormat(format);
    } else {
        SetRgb8PixelFormat(format);
    }
}

void AttachPngStreamReader(png_structp png, PngReaderState* state, StreamDescription* stream) {
    state->stream = stream;
    state->length =
        StreamBytesLeft(stream) + static_cast<std::size_t>(stream->functions.Tell(stream->handle));
    png_set_read_fn(png, state, ReadPngFromStream);
}

// Runs the whole decode; on a library error it comes back through setjmp with -1.
int DecodeRunPng(PngJob* job, StreamDescription* stream, BaseImage* image) {
    if (setjmp(png_jmpbuf(job->png))) return -1;
    png_set_user_limits(job->png, kMaxImageSide, kMaxImageSide);
    png_set_chunk_malloc_max(job->png, 8u << 20);
    AttachPngStreamReader(job->png, &job->reader, stream);
    png_set_sig_bytes(job->png, 0);
    png_read_info(job->png, job->info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0;
    png_get_IHDR(job->png, job->info, &width, &height, &depth, &colourType, nullptr, nullptr,
                 nullptr);
    if (!ImageSizeAcceptable(width, height)) return -1;
    bool transparency = png_get_valid(job->png, job->info, PNG_INFO_tRNS) != 0;
    png_set_strip_16(job->png);
    png_set_packing(job->png);
    if (depth < 8) png_set_packswap(job->png);
    bool grey = colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if ((grey && depth <= 8) || transparency) png_set_expand(job->png);
    png_set_bgr(job->png);
    // Interlaced images are assembled by the library (asked for here, not left to its warning).
    png_set_interlace_handling(job->png);
    png_read_update_info(job->png, job->info);
    std::size_t rowBytes = png_get_rowbytes(job->png, job->info);
    int channels = png_get_channels(job->png, job->info);
    if (rowBytes == 0 || rowBytes > static_cast<std::size_t>(width) * 4) return -1;
    // Deflate expands at most 1032-fold: refuse before allocating an image the data cannot
    // hold.
    if ((rowBytes + 1) * height > job->reader.length * 1032 + 1024) return -1;
    job->rows = static_cast<png_bytep*>(MemAlloc(sizeof(png_bytep) * height, __FILE__, __LINE__));
    job->pixels = static_cast<uint8_t*>(MemAlloc(rowBytes * height, __FILE__, __LINE__));
    if (!job->rows || !job->pixels) return -1;
    for (png_uint_32 y = 0; y < height; ++y)
        job->rows[y] = job->pixels + y * rowBytes;
    png_read_image(job->png, job->rows);
    png_read_end(job->png, nullptr);
    SetPngFormat(colourType, transparency, channels, job->png, job->info, &image->format);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(rowBytes);
    return 0;
}

}  // namespace

int DecodePngImage(StreamDescription* stream, BaseImage* image) {
    if (!StartsWithPngSignature(stream)) return -1;
    PngJob job{};
    job.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngLogError, PngLogWarning);
    if (!job.png) return -1;
    job.info = png_create_info_struct(job.png);
    int result = job.info ? DecodeRunPng(&job, stream, image) : -1;
    png_destroy_read_struct(&job.png, job.info ? &job.info : nullptr, nullptr);
    if (job.rows) MemFree(job.rows);
    if (result != 0) {
        if (job.pixels) MemFree(job.pixels);
        return -1;
    }
    image->pixels = job.pixels;
    image->mipCount = 0;
    return 0;
}
