// Small Ogg Theora files made at test time with the library's encoder, and a reference
// decode of every frame straight through the library's own decoder (no index, no thread),
// converted to XRGB pixel by pixel with the engine's colour rule for one pixel, each pixel
// taking the chroma sample the stream's layout gives it.
#pragma once

#include <ogg/ogg.h>
#include <theora/theoradec.h>
#include <theora/theoraenc.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/movies/yuv_tables.h"

struct TheoraFileSpec {
    int width = 32, height = 32;  // picture size; the coded size is rounded up to 16
    int frames = 12;
    unsigned fpsNumerator = 10, fpsDenominator = 1;
    int keyEvery = 4;          // forced key-frame interval
    bool pagePerFrame = true;  // flush a page after every frame (many index entries)
    bool noisy = false;        // pictures that do not compress, so packets span pages
    th_pixel_fmt layout = TH_PF_420;
};

// How many times a chroma plane is halved across and down in a layout.
inline int ChromaShiftX(th_pixel_fmt layout) {
    return layout == TH_PF_444 ? 0 : 1;
}
inline int ChromaShiftY(th_pixel_fmt layout) {
    return layout == TH_PF_420 ? 1 : 0;
}

// The luma of pixel (x, y) in frame k: a ramp that moves with the frame.
inline std::uint8_t TestLuma(int x, int y, int k, bool noisy) {
    if (noisy) {
        std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^
                          std::uint32_t(k) * 83492791u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        return static_cast<std::uint8_t>(16 + (h >> 8) % 220);
    }
    return static_cast<std::uint8_t>(16 + (x * 4 + y * 2 + k * 3) % 220);
}

inline std::vector<std::uint8_t> EncodeTheora(const TheoraFileSpec& spec) {
    std::vector<std::uint8_t> out;
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    th_info info;
    th_info_init(&info);
    info.frame_width = (spec.width + 15) & ~15;
    info.frame_height = (spec.height + 15) & ~15;
    info.pic_width = spec.width;
    info.pic_height = spec.height;
    info.fps_numerator = spec.fpsNumerator;
    info.fps_denominator = spec.fpsDenominator;
    info.aspect_numerator = 1;
    info.aspect_denominator = 1;
    info.pixel_fmt = spec.layout;
    info.quality = 63;
    info.keyframe_granule_shift = 6;
    th_enc_ctx* encoder = th_encode_alloc(&info);
    if (!encoder) return {};
    int keyEvery = spec.keyEvery;
    th_encode_ctl(encoder, TH_ENCCTL_SET_KEYFRAME_FREQUENCY_FORCE, &keyEvery, sizeof keyEvery);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 0x7E0);
    th_comment comment;
    th_comment_init(&comment);
    ogg_packet packet;
    ogg_page page;
    bool first = true;
    while (th_encode_flushheader(encoder, &comment, &packet) > 0) {
        ogg_stream_packetin(&stream, &packet);
        if (first) {  // the identification header alone on the first page
            while (ogg_stream_flush(&stream, &page) != 0)
                writePage(page);
            first = false;
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);

    const int w = info.frame_width, h = info.frame_height;
    const int cw = w >> ChromaShiftX(spec.layout), ch = h >> ChromaShiftY(spec.layout);
    std::vector<std::uint8_t> y(w * h), u(cw * ch), v(cw * ch);
    for (int k = 0; k < spec.frames; ++k) {
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                y[row * w + x] = TestLuma(x, row, k, spec.noisy);
        for (int i = 0; i < cw * ch; ++i) {
            u[i] = static_cast<std::uint8_t>(100 + (k * 2 + i % 7) % 60);
            v[i] = static_cast<std::uint8_t>(150 - (k + i % 5) % 60);
        }
        th_ycbcr_buffer buffer;
        buffer[0] = {w, h, w, y.data()};
        buffer[1] = {cw, ch, cw, u.data()};
        buffer[2] = {cw, ch, cw, v.data()};
        th_encode_ycbcr_in(encoder, buffer);
        while (th_encode_packetout(encoder, k == spec.frames - 1, &packet) > 0) {
            ogg_stream_packetin(&stream, &packet);
            if (spec.pagePerFrame)
                while (ogg_stream_flush(&stream, &page) != 0)
                    writePage(page);
            else
                while (ogg_stream_pageout(&stream, &page) != 0)
                    writePage(page);
        }
    }
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);
    ogg_stream_clear(&stream);
    th_comment_clear(&comment);
    th_encode_free(encoder);
    th_info_clear(&info);
    return out;
}

// One decoded frame as XRGB of the coded size.
struct ReferenceFrame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width * 4 bytes a row
};

// One decoded picture as XRGB: 4:2:0 through the integer rule, other layouts through the
// float rule, the chroma sample at the pixel's position halved as the layout halves it.
inline ReferenceFrame ReferenceOf(const th_ycbcr_buffer ycbcr, th_pixel_fmt layout) {
    ReferenceFrame frame;
    frame.width = ycbcr[0].width;
    frame.height = ycbcr[0].height;
    frame.pixels.assign(static_cast<std::size_t>(frame.width) * frame.height * 4, 255);
    const int shiftX = ChromaShiftX(layout), shiftY = ChromaShiftY(layout);
    for (int row = 0; row < frame.height; ++row)
        for (int x = 0; x < frame.width; ++x) {
            const int luma = ycbcr[0].data[row * ycbcr[0].stride + x];
            const int c = (row >> shiftY) * ycbcr[1].stride + (x >> shiftX);
            const int u = ycbcr[1].data[c], v = ycbcr[2].data[c];
            int red, green, blue;
            if (layout == TH_PF_420)
                YuvPixelToRgb(luma, u, v, &red, &green, &blue);
            else
                YuvPixelToRgbFloat(luma, u, v, &red, &green, &blue);
            std::uint8_t* p = &frame.pixels[(static_cast<std::size_t>(row) * frame.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(blue);
            p[1] = static_cast<std::uint8_t>(green);
            p[2] = static_cast<std::uint8_t>(red);
        }
    return frame;
}

// Hands each page of an Ogg file to visit in file order, until visit returns false.
template <typename Visit>
void ForEachOggPage(const std::vector<std::uint8_t>& file, Visit visit) {
    ogg_sync_state sync;
    ogg_sync_init(&sync);
    char* buffer = ogg_sync_buffer(&sync, static_cast<long>(file.size()));
    std::memcpy(buffer, file.data(), file.size());
    ogg_sync_wrote(&sync, static_cast<long>(file.size()));
    ogg_page page;
    while (ogg_sync_pageout(&sync, &page) > 0)
        if (!visit(page)) break;
    ogg_sync_clear(&sync);
}

// Every video frame of the file, decoded in order by the library alone.
inline std::vector<ReferenceFrame> DecodeReference(const std::vector<std::uint8_t>& file) {
    std::vector<ReferenceFrame> frames;
    th_info info;
    th_info_init(&info);
    th_comment comment;
    th_comment_init(&comment);
    th_setup_info* setup = nullptr;
    th_dec_ctx* decoder = nullptr;
    ogg_stream_state stream;
    bool streamOpen = false;
    ogg_packet packet;
    int headers = 0;
    ForEachOggPage(file, [&](ogg_page& page) {
        if (!streamOpen) {
            ogg_stream_init(&stream, ogg_page_serialno(&page));
            streamOpen = true;
        }
        if (ogg_stream_pagein(&stream, &page) != 0) return true;
        while (ogg_stream_packetout(&stream, &packet) > 0) {
            if (headers < 3) {
                if (th_decode_headerin(&info, &comment, &setup, &packet) <= 0) break;
                if (++headers == 3) decoder = th_decode_alloc(&info, setup);
                continue;
            }
            if (!decoder) break;
            th_decode_packetin(decoder, &packet, nullptr);
            th_ycbcr_buffer ycbcr;
            th_decode_ycbcr_out(decoder, ycbcr);
            frames.push_back(ReferenceOf(ycbcr, info.pixel_fmt));
        }
        return true;
    });
    if (decoder) th_decode_free(decoder);
    th_setup_free(setup);
    th_comment_clear(&comment);
    th_info_clear(&info);
    if (streamOpen) ogg_stream_clear(&stream);
    return frames;
}
