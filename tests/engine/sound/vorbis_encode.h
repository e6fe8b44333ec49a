// Makes small Ogg Vorbis files at test time with the library's encoder.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/vorbisenc.h>

#include <cstdint>
#include <cstring>
#include <vector>

// Interleaved 16-bit samples to an Ogg Vorbis file (quality 0.5).
inline std::vector<std::uint8_t> EncodeVorbis(int channels, int rate,
                                              const std::vector<std::int16_t>& samples) {
    std::vector<std::uint8_t> out;
    // Appends a page as a file holds it: its header bytes, then its body bytes.
    auto writePage = [&out](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    vorbis_info info;
    vorbis_info_init(&info);
    // If the quality-based VBR setup fails, the result is an empty file.
    if (vorbis_encode_init_vbr(&info, channels, rate, 0.5f) != 0) return {};
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, 7);
    ogg_packet header, commentHeader, codeHeader;
    // The three Vorbis header packets go in first and are flushed at once, so they sit on pages of
    // their own before any audio page.
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0)
        writePage(page);

    const long frames = static_cast<long>(samples.size()) / channels;
    long done = 0;
    bool ended = false;
    while (!ended) {
        // At most 1024 frames are fed per pass: 22050 frames go in as 21 full chunks, then one
        // chunk of 546.
        const long chunk = frames - done < 1024 ? frames - done : 1024;
        if (chunk > 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(chunk));
            for (long i = 0; i < chunk; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = samples[(done + i) * channels + c] / 32768.0f;
            vorbis_analysis_wrote(&dsp, static_cast<int>(chunk));
            done += chunk;
        } else {
            // Writing zero frames marks the end of the input, so the encoder drains its last
            // blocks and finally emits the end-of-stream page.
            vorbis_analysis_wrote(&dsp, 0);
        }
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet)) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    writePage(page);
                    // Only the end-of-stream page ends the outer loop, so that every audio page is
                    // written first.
                    if (ogg_page_eos(&page)) ended = true;
                }
            }
        }
    }
    // Frees the encoder state in the reverse order of its setup.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

// Where each page of an Ogg file begins: its head (27 bytes and the segment table) and its
// body. Stops at a page that runs past the end.
struct OggPageSpan {
    // The offset of the page's "OggS" capture pattern in the file.
    std::size_t head;
    std::size_t headBytes;
    std::size_t bodyBytes;
};
inline std::vector<OggPageSpan> OggPages(const std::vector<std::uint8_t>& file) {
    std::vector<OggPageSpan> pages;
    std::size_t at = 0;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        // Byte 26 holds the segment count: segments of 255, 255 and 10 give a head of 30 bytes and
        // a body of 520.
        OggPageSpan page{at, 27u + file[at + 26], 0};
        // A head or a body that runs past the end of the file stops the scan and is not listed.
        if (at + page.headBytes > file.size()) break;
        for (std::size_t i = 27; i < page.headBytes; ++i)
            page.bodyBytes += file[at + i];
        if (at + page.headBytes + page.bodyBytes > file.size()) break;
        pages.push_back(page);
        at += page.headBytes + page.bodyBytes;
    }
    return pages;
}

// Sets the checksum of every page again, after its bytes were changed.
inline void SetOggPageChecksums(std::vector<std::uint8_t>& file) {
    for (const OggPageSpan& span : OggPages(file)) {
        // The ogg_page points into the file itself, so setting its checksum rewrites those bytes
        // in place.
        ogg_page page{&file[span.head], static_cast<long>(span.headBytes),
                      &file[span.head + span.headBytes], static_cast<long>(span.bodyBytes)};
        ogg_page_checksum_set(&page);
    }
}
