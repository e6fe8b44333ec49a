// The MPEG audio decoder filter: pulls the bytes of the source upstream, decodes them with
// the MPEG audio library and pushes 16-bit PCM samples downstream on its streaming thread.
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <thread>

#include "platform/acm/mpeg_library.h"
#include "platform/dshow/standin_filters.h"
#include "platform/dsound/dsound.h"

namespace {

constexpr CLSID kMpegDecoderClass = {
    0x0D500505, 0x5D17, 0x4B2A, {0x9E, 0x41, 0x6F, 0x0C, 0x2B, 0x73, 0xA8, 0x15}};
// Each output sample holds up to this many bytes of PCM. With 16-bit stereo that is 4096 frames.
constexpr LONG kSampleBytes = 16384;
constexpr LONGLONG kUnitsPerSecond = 10000000;  // 100-ns units

// The library reads the source through these, at a position of its own.
struct SourceCursor {
    PullSourcePin* pin;
    LONGLONG position;
};

// The library calls this for each read. The pin is asked for at most 1 << 20 bytes so the count
// fits a LONG, and the cursor moves by what came back, so a short read, or 0 at the end, leaves it
// in the right place.
mpg123_ssize_t ReadSource(void* handle, void* buffer, std::size_t bytes) {
    auto* cursor = static_cast<SourceCursor*>(handle);
    const LONG want = static_cast<LONG>(std::min<std::size_t>(bytes, 1 << 20));
    const LONG got = cursor->pin->ReadAt(cursor->position, want, static_cast<BYTE*>(buffer));
    cursor->position += got;
    return got;
}

// Moves the cursor relative to the start, the cursor or the end. A target before 0 or past the
// length is refused with -1 and the cursor is kept. Example: length 1000, SEEK_END with offset
// -100 gives 900.
off_t SeekSource(void* handle, off_t offset, int origin) {
    auto* cursor = static_cast<SourceCursor*>(handle);
    const LONGLONG length = cursor->pin->Length();
    LONGLONG base = 0;
    if (origin == SEEK_CUR) base = cursor->position;
    if (origin == SEEK_END) base = length;
    const LONGLONG target = base + offset;
    if (target < 0 || target > length) return -1;
    cursor->position = target;
    return static_cast<off_t>(target);
}

// One decoding pass over the source: a handle reading through its own cursor.
class MpegPass {
public:
    // The library keeps the address of cursor_, which is why a pass cannot be copied. If the
    // handle cannot be made or opened, handle_ stays null and Format reports false.
    explicit MpegPass(PullSourcePin* pin) : cursor_{pin, 0} {
        handle_ = NewMpegDecoderHandle();
        if (!handle_) return;
        if (mpg123_replace_reader_handle(handle_, ReadSource, SeekSource, nullptr) != MPG123_OK ||
            mpg123_open_handle(handle_, &cursor_) != MPG123_OK) {
            mpg123_delete(handle_);
            handle_ = nullptr;
        }
    }
    ~MpegPass() {
        if (handle_) {
            mpg123_close(handle_);
            mpg123_delete(handle_);
        }
    }
    MpegPass(const MpegPass&) = delete;
    MpegPass& operator=(const MpegPass&) = delete;

    mpg123_handle* Handle() const { return handle_; }

    // The stream's format: false when it holds no MPEG audio.
    bool Format(long* rate, int* channels) {
        int encoding = 0;
        return handle_ && mpg123_getformat(handle_, rate, channels, &encoding) == MPG123_OK &&
               *rate > 0 && (*channels == 1 || *channels == 2);
    }

private:
    SourceCursor cursor_;
    mpg123_handle* handle_ = nullptr;
};

// Fills the caller's format and returns a type whose pbFormat points at it. The type therefore
// lives no longer than format and must not go to FreeMediaType; callers pass it to CopyMediaType
// or SetMediaType while format is in scope. Example: 44100 Hz stereo gives nBlockAlign 4 and
// nAvgBytesPerSec 176400.
AM_MEDIA_TYPE PcmType(long rate, int channels, WAVEFORMATEX* format) {
    format->wFormatTag = WAVE_FORMAT_PCM;
    format->nChannels = static_cast<WORD>(channels);
    format->nSamplesPerSec = static_cast<DWORD>(rate);
    format->nBlockAlign = static_cast<WORD>(channels * 2);
    format->nAvgBytesPerSec = format->nSamplesPerSec * format->nBlockAlign;
    format->wBitsPerSample = 16;
    format->cbSize = 0;
    AM_MEDIA_TYPE type{};
    type.majortype = MEDIATYPE_Audio;
    type.subtype = MEDIASUBTYPE_PCM;
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = format->nBlockAlign;
    type.formattype = FORMAT_WaveFormatEx;
    type.cbFormat = sizeof(WAVEFORMATEX);
    type.pbFormat = reinterpret_cast<BYTE*>(format);
    return type;
}

class MpegAudioDecoder : public FilterBase {
public:
    MpegAudioDecoder() : FilterBase(kMpegDecoderClass), input_(this), output_(this) {}
    ~MpegAudioDecoder() override { JoinStreaming(); }

    int PinCount() override { return 2; }
    PinBase* PinAt(int index) override {
        if (index == 0) return &input_;
        if (index == 1) return &output_;
        return nullptr;
    }

    // totalSamples_ counts frames, so 441000 frames at 44100 Hz give 100000000 units, or 10 s. The
    // duration stays unknown until a source is connected and its scan gave a length.
    HRESULT GetDuration(LONGLONG* duration) override {
        if (!duration) return E_POINTER;
        if (!source_ || totalSamples_ < 0) return E_NOTIMPL;
        *duration = totalSamples_ * kUnitsPerSecond / rate_;
        return S_OK;
    }

    // The position is only stored here; the next Stream seeks to it, and negative positions count
    // as 0.
    HRESULT SetStartPosition(LONGLONG position) override {
        startPosition_ = std::max<LONGLONG>(position, 0);
        return S_OK;
    }

    // Does nothing until both pins are connected. Any previous streaming thread is joined first,
    // so only one runs. With the synchronous option, the whole stream is decoded on the caller's
    // thread before this returns.
    HRESULT OnRun(REFERENCE_TIME) override {
        if (!source_ || !output_.IsConnected()) return S_OK;
        JoinStreaming();
        stopAsked_ = false;
        if (DirectShowStandIn().synchronous) {
            Stream();
            return S_OK;
        }
        try {
            thread_ = std::thread([this] { Stream(); });
        } catch (const std::system_error&) {
            return E_FAIL;
        }
        return S_OK;
    }

    // The flag is checked once per sample, so the join waits for the sample in progress to be
    // decoded and delivered.
    void OnStop() override {
        stopAsked_ = true;
        JoinStreaming();
    }

private:
    void JoinStreaming() {
        if (thread_.joinable()) thread_.join();
    }

    // Learns the stream's format and length when the source is connected; a source
    // without MPEG audio is refused.
    HRESULT Probe(PinBase* peer) {
        // Only a pull source can be read at positions, so any other peer is refused.
        auto* source = dynamic_cast<PullSourcePin*>(peer);
        if (!source) return VFW_E_TYPE_NOT_ACCEPTED;
        // This pass is discarded at return; Stream later opens its own pass from position 0.
        MpegPass pass(source);
        long rate = 0;
        int channels = 0;
        if (!pass.Format(&rate, &channels)) return VFW_E_UNSUPPORTED_STREAM;
        totalSamples_ = -1;
        // The scan reads the whole stream to get an exact length. When it or the length fails,
        // totalSamples_ stays -1 and GetDuration answers E_NOTIMPL.
        if (mpg123_scan(pass.Handle()) == MPG123_OK) {
            const off_t length = mpg123_length(pass.Handle());
            if (length >= 0) totalSamples_ = length;
        }
        // The decoder's fields change only once the source is proven to hold MPEG audio.
        source_ = source;
        rate_ = rate;
        channels_ = channels;
        return S_OK;
    }

    // The streaming thread: decodes from the start position and pushes samples until the
    // end of the data, an error or a stop.
    void Stream() {
        MpegPass pass(source_);
        long rate = 0;
        int channels = 0;
        if (!pass.Format(&rate, &channels)) {
            NotifyEvent(EC_ERRORABORT, VFW_E_UNSUPPORTED_STREAM, 0);
            return;
        }
        LONGLONG done = 0;
        if (startPosition_ > 0) {
            // Converts the start position from 100-ns units to a frame number: 2 s (20000000) at
            // 44100 Hz is frame 88200. When the seek fails, done stays 0 and timestamps count from
            // 0.
            const off_t target = static_cast<off_t>(startPosition_ * rate / kUnitsPerSecond);
            const off_t reached = mpg123_seek(pass.Handle(), target, SEEK_SET);
            if (reached >= 0) done = reached;
        }
        // If the format differs from the one the output connected with, the first delivered sample
        // carries the new type.
        bool typeChanged = rate != rate_ || channels != channels_;
        while (!stopAsked_) {
            MediaSample* sample = MediaSample::Create(kSampleBytes);
            if (!sample) {
                NotifyEvent(EC_ERRORABORT, E_OUTOFMEMORY, 0);
                return;
            }
            BYTE* buffer = nullptr;
            sample->GetPointer(&buffer);
            std::size_t got = 0;
            const int result = mpg123_read(pass.Handle(), buffer, kSampleBytes, &got);
            // A mid-stream format change sets the flag, so the next sample delivered carries the
            // new type.
            if (result == MPG123_NEW_FORMAT) {
                int encoding = 0;
                mpg123_getformat(pass.Handle(), &rate, &channels, &encoding);
                typeChanged = typeChanged || rate != rate_ || channels != channels_;
            }
            // MPG123_DONE may still come with bytes; they are delivered before the end of stream
            // is sent.
            const bool ended = result == MPG123_DONE;
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT && !ended) {
                sample->Release();
                NotifyEvent(EC_ERRORABORT, E_FAIL, 0);
                return;
            }
            HRESULT delivered = S_OK;
            if (got > 0) {
                if (typeChanged) {
                    WAVEFORMATEX format{};
                    AM_MEDIA_TYPE type = PcmType(rate, channels, &format);
                    sample->SetMediaType(&type);
                    typeChanged = false;
                }
                // Times follow from the frames decoded so far. 16384 stereo bytes are 4096 frames,
                // so from done 0 at 44100 Hz the sample runs from 0 to 928798 units.
                const LONGLONG frames = static_cast<LONGLONG>(got) / (channels * 2);
                REFERENCE_TIME start = done * kUnitsPerSecond / rate;
                REFERENCE_TIME stop = (done + frames) * kUnitsPerSecond / rate;
                sample->SetTime(&start, &stop);
                sample->SetActualDataLength(static_cast<LONG>(got));
                done += frames;
                delivered = output_.Deliver(sample);
            }
            sample->Release();
            // A failed delivery ends the pass without sending an end of stream.
            if (FAILED(delivered)) return;  // stopped downstream
            if (ended) {
                output_.DeliverEndOfStream();
                return;
            }
        }
    }

    class InputPin : public PinBase {
    public:
        explicit InputPin(MpegAudioDecoder* decoder)
            : PinBase(decoder, PINDIR_INPUT), decoder_(decoder) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
            const bool stream = IsEqualGUID(type.majortype, MEDIATYPE_Stream);
            const bool mpegAudio = IsEqualGUID(type.majortype, MEDIATYPE_Audio) &&
                                   IsEqualGUID(type.subtype, MEDIASUBTYPE_MPEG1Audio);
            return stream || mpegAudio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
        }
        // Connecting the input probes the source, so a stream without MPEG audio refuses the
        // connection.
        HRESULT CompleteConnect(PinBase* peer) override { return decoder_->Probe(peer); }
        // With source_ null, OnRun does nothing, GetDuration answers E_NOTIMPL, and the output pin
        // refuses every type and offers none.
        void BreakConnect() override { decoder_->source_ = nullptr; }

    private:
        MpegAudioDecoder* decoder_;
    };

    class OutputPin : public PinBase {
    public:
        explicit OutputPin(MpegAudioDecoder* decoder)
            : PinBase(decoder, PINDIR_OUTPUT), decoder_(decoder) {}
        HRESULT CheckMediaType(const AM_MEDIA_TYPE& type) override {
            // The offered format comes from the probe, so the input must be connected before the
            // output.
            if (!decoder_->source_) return VFW_E_NOT_CONNECTED;
            return IsEqualGUID(type.majortype, MEDIATYPE_Audio) &&
                           IsEqualGUID(type.subtype, MEDIASUBTYPE_PCM)
                       ? S_OK
                       : VFW_E_TYPE_NOT_ACCEPTED;
        }
        HRESULT GetMediaType(int index, AM_MEDIA_TYPE* type) override {
            // Only index 0 is offered; any other index, or a missing source, ends the list with
            // S_FALSE.
            if (index != 0 || !decoder_->source_) return S_FALSE;
            WAVEFORMATEX format{};
            AM_MEDIA_TYPE offer = PcmType(decoder_->rate_, decoder_->channels_, &format);
            return CopyMediaType(type, &offer);
        }

    private:
        MpegAudioDecoder* decoder_;
    };

    InputPin input_;
    OutputPin output_;
    PullSourcePin* source_ = nullptr;
    long rate_ = 0;
    int channels_ = 0;
    // Frames in the stream, or -1 when unknown.
    LONGLONG totalSamples_ = -1;
    LONGLONG startPosition_ = 0;
    std::atomic<bool> stopAsked_{false};
    std::thread thread_;
};

}  // namespace

// Returns null when memory runs out.
FilterBase* MakeMpegAudioDecoder() {
    return new (std::nothrow) MpegAudioDecoder();
}
