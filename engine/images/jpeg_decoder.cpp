// JPEG glue: libjpeg reads through the stream with a source manager of ours. Errors return
// by longjmp into DecodeRunJpeg, whose frame holds no C++ object; the pixel block is recorded
// in a JpegJob in the caller's frame, so every path frees it.
#include <cstdio>
// Included after <cstdio>: the library's header needs FILE and size_t.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/memory.h"
#include "engine/images/decoders.h"

namespace {

constexpr std::size_t kJpegBufferSize = 4096;
constexpr uint8_t kStartOfImage = 0xD8;  // the marker after its 0xFF

struct JpegStreamSource {
    jpeg_source_mgr pub;
    JOCTET* buffer;
    boolean startOfFile;
    StreamDescription* stream;
    std::size_t length;
};

struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf returnPoint;
};

struct JpegJob {
    jpeg_decompress_struct cinfo;
    JpegErrorManager error;
    uint8_t* pixels;
};

const JOCTET kFakeEndOfImage[2] = {0xFF, JPEG_EOI};

void JpegInitSourceFromStream(j_decompress_ptr cinfo) {
    reinterpret_cast<JpegStreamSource*>(cinfo->src)->startOfFile = TRUE;
}

boolean JpegFillBufferFromStream(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    StreamDescription* s = src->stream;
    std::size_t position = static_cast<std::size_t>(s->functions.Tell(s->handle));
    std::size_t left = position < src->length ? src->length - position : 0;
    std::size_t count = left < kJpegBufferSize ? left : kJpegBufferSize;
    if (count == 0 || s->functions.Read(src->buffer, count, 1, s->handle) != 1) {
        if (src->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        WARNMS(cinfo, JWRN_JPEG_EOF);
        src->pub.next_input_byte = kFakeEndOfImage;
        src->pub.bytes_in_buffer = 2;
        return TRUE;
    }
    src->pub.next_input_byte = src->buffer;
    src->pub.bytes_in_buffer = count;
    src->startOfFile = FALSE;
    return TRUE;
}

void JpegSkipFromStream(j_decompress_ptr cinfo, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* src = cinfo->src;
    while (count > static_cast<long>(src->bytes_in_buffer)) {
        count -= static_cast<long>(src->bytes_in_buffer);
        JpegFillBufferFromStream(cinfo);
        // Past the end every refill is the same two-byte end marker: a long skip there ends
        // where stepping through the refills two bytes at a time would end (at 1 or 2).
        if (src->next_input_byte == kFakeEndOfImage && count > 2) count = 2 - count % 2;
    }
    src->next_input_byte += count;
    src->bytes_in_buffer -= static_cast<std::size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

// The library's messages (the reason for a refusal, warnings about damaged data) go to the
// engine log, never to the console.
void JpegLogMessage(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    LogWriteFormat("JPEG: %s", text);
}

void JpegErrorExit(j_common_ptr cinfo) {
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->returnPoint, 1);
}

// Every JPEG file starts with the start-of-image marker; the image loader tries this decoder
// on every file, so other files are turned away here without waking the library.
bool StartsWithImageMarker(StreamDescription* stream) {
    const int start = stream->functions.Tell(stream->handle);
    uint8_t marker[2];
    const bool read = ReadStreamExact(stream, marker, sizeof marker);
    stream->functions.Seek(stream->handle, start, 0);
    return read && marker[0] == 0xFF && marker[1] == kStartOfImage;
}

void AttachJpegStreamSource(j_decompress_ptr cinfo, StreamDescription* stream) {
    if (!cinfo->src) {
        auto* src = static_cast<JpegStreamSource*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(JpegStreamSource)));
        src->buffer = static_cast<JOCTET*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, kJpegBufferSize));
        cinfo->src = &src->pub;
    }
    auto* src = reinterpret_cast<JpegStreamSource*>(cinfo->src);
    src->pub.init_source = JpegInitSourceFromStream;
    src->pub.fill_input_buffer = JpegFillBufferFromStream;
    src->pub.skip_input_data = JpegSkipFromStream;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = JpegTermSource;
    src->stream = stream;
    src->length =
        StreamBytesLeft(stream) + static_cast<std::size_t>(stream->functions.Tell(stream->handle));
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
}

int DecodeRunJpeg(JpegJob* job, StreamDescription* stream, BaseImage* image) {
    j_decompress_ptr cinfo = &job->cinfo;
    if (setjmp(job->error.returnPoint)) return -1;
    jpeg_create_decompress(cinfo);
    AttachJpegStreamSource(cinfo, stream);
    jpeg_read_header(cinfo, TRUE);
    if (!ImageSizeAcceptable(cinfo->image_width, cinfo->image_height)) return -1;
    jpeg_start_decompress(cinfo);
    // Only grey and RGB output can be stored; CMYK and other spaces are refused.
    int components = cinfo->output_components;
    if ((components != 1 && components != 3) ||
        !ImageSizeAcceptable(cinfo->output_width, cinfo->output_height))
        return -1;
    std::size_t rowSize = static_cast<std::size_t>(components) * cinfo->output_width;
    JSAMPARRAY sample = (*cinfo->mem->alloc_sarray)(
        reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, static_cast<JDIMENSION>(rowSize), 1);
    job->pixels =
        static_cast<uint8_t*>(MemAlloc(rowSize * cinfo->output_height, __FILE__, __LINE__));
    if (!job->pixels) return -1;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* out = job->pixels + rowSize * cinfo->output_scanline;
        if (jpeg_read_scanlines(cinfo, sample, 1) != 1) return -1;
        if (components == 1) {
            std::memcpy(out, sample[0], rowSize);
        } else {
            for (std::size_t i = 0; i < rowSize; i += 3) {
                out[i] = sample[0][i + 2];
                out[i + 1] = sample[0][i + 1];
                out[i + 2] = sample[0][i];
            }
        }
    }
    jpeg_finish_decompress(cinfo);
    if (components == 1) {
        SetGreyPalettePixelFormat(&image->format);
    } else {
        SetRgb8PixelFormat(&image->format);
    }
    image->width = static_cast<int32_t>(cinfo->output_width);
    image->height = static_cast<int32_t>(cinfo->output_height);
    image->pitch = static_cast<int32_t>(rowSize);
    return 0;
}

}  // namespace

int DecodeJpegImage(StreamDescription* stream, BaseImage* image) {
    if (!StartsWithImageMarker(stream)) return -1;
    JpegJob* job = static_cast<JpegJob*>(MemAllocZero(sizeof(JpegJob), __FILE__, __LINE__));
    if (!job) return -1;
    job->cinfo.err = jpeg_std_error(&job->error.pub);
    job->error.pub.error_exit = JpegErrorExit;
    job->error.pub.output_message = JpegLogMessage;
    int result = DecodeRunJpeg(job, stream, image);
    jpeg_destroy_decompress(&job->cinfo);
    uint8_t* pixels = job->pixels;
    MemFree(job);
    if (result != 0) {
        if (pixels) MemFree(pixels);
        return -1;
    }
    image->pixels = pixels;
    image->mipCount = 0;
    return 0;
}
