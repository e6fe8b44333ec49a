#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/files/kva_format.h"
#include "tools/kvapack/kva_writer.h"
#include "tools/kvapack/large_pages.h"

namespace {

// The input is encoded in pieces of this many bytes, several at a time on worker threads. A
// token carries nothing over to the next one, so the pieces' tokens laid end to end are the
// block's tokens. A piece's matches reach back into the window before it as well as into the
// piece itself. The pieces do not depend on the number of threads, so neither does the output.
constexpr std::size_t kPieceSize = std::size_t{2} << 20;
constexpr std::size_t kWindowBefore = std::size_t{1} << 20;
constexpr unsigned kMostWorkers = 8;
// Earlier positions are looked up in 2^kHashBits buckets of the kWays latest positions whose
// first four bytes hash alike (see PieceEncoder); the bucket of the position kLookAhead on is
// fetched early.
constexpr int kHashBits = 16;
constexpr int kWays = 16;
constexpr std::size_t kLookAhead = 8;
// Once a match this long is found, only a few more candidates are tried.
constexpr std::size_t kGoodLength = 32;
constexpr int kChainAfterGood = 4;
// A match this long ends the search: a longer one would gain little.
constexpr std::size_t kNiceLength = 512;
// How often the progress callback hears of the bytes done.
constexpr std::size_t kProgressStep = std::size_t{1} << 20;
constexpr auto kProgressWait = std::chrono::milliseconds(100);

std::uint32_t HashOf(std::uint32_t four) {
    return (four * 2654435761u) >> (32 - kHashBits);
}

struct alignas(64) Bucket {
    std::uint32_t at[kWays] = {};
    std::uint32_t four[kWays] = {};
};

void Put32(std::vector<std::uint8_t>* out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        (*out)[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

int DistanceWidth(std::size_t distance) {
    std::size_t d = distance - 1;
    return d < 0x100 ? 1 : d < 0x10000 ? 2 : 3;
}

std::size_t TokenSize(std::size_t length, std::size_t distance) {
    return 2 + (length - kKvaLzMinMatch > 31 ? 1 : 0) + DistanceWidth(distance);
}

struct Match {
    std::size_t length = 0, distance = 0;
};

// The bytes a match saves against writing its bytes as literals (escapes aside); a match is
// worth taking when this is above zero.
long Gain(const Match& m) {
    if (m.length < kKvaLzMinMatch) return 0;
    return static_cast<long>(m.length) - static_cast<long>(TokenSize(m.length, m.distance));
}

void EmitMatch(std::vector<std::uint8_t>* out, std::uint8_t escape, const Match& m) {
    std::size_t extra = m.length - kKvaLzMinMatch;
    int width = DistanceWidth(m.distance);
    unsigned code = static_cast<unsigned>(((extra & 31) << 3) | (extra > 31 ? 4 : 0) | (width - 1));
    // Codes skip the escape value.
    out->push_back(escape);
    out->push_back(static_cast<std::uint8_t>(code < escape ? code : code + 1));
    if (extra > 31) out->push_back(static_cast<std::uint8_t>(extra >> 5));
    for (int i = 0; i < width; ++i)
        out->push_back(static_cast<std::uint8_t>((m.distance - 1) >> (8 * i)));
}

// Length of the common run of a and b, at most `most` bytes, eight bytes per step.
std::size_t CommonLength(const std::uint8_t* a, const std::uint8_t* b, std::size_t most) {
    std::size_t n = 0;
    while (n + 8 <= most) {
        std::uint64_t x, y;
        std::memcpy(&x, a + n, 8);
        std::memcpy(&y, b + n, 8);
        if (x != y) return n + static_cast<std::size_t>(__builtin_ctzll(x ^ y) / 8);
        n += 8;
    }
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

// Encodes pieces. Earlier positions are found through a table of buckets chosen by a hash of
// a position's first four bytes; a bucket holds the latest positions with that hash, nearest
// first, each beside its four bytes, so that a position that cannot match is passed over
// without reading the input there. Positions are stored plus one (0: none) from the window's
// start (`base_`). The table is made once per worker and cleared for each piece.
class PieceEncoder {
public:
    PieceEncoder(const std::vector<std::uint8_t>& in, std::uint8_t escape)
        : in_(in), escape_(escape) {
        ReserveLarge(&buckets_, std::size_t{1} << kHashBits);
        buckets_.resize(std::size_t{1} << kHashBits);
    }

    // The tokens of the input bytes from `start` to `end`; `done` hears of the bytes encoded.
    void Encode(std::size_t start, std::size_t end, std::vector<std::uint8_t>* out,
                std::atomic<std::size_t>* done) {
        base_ = start - std::min(start, kWindowBefore);
        end_ = end;
        std::fill(buckets_.begin(), buckets_.end(), Bucket{});
        for (std::size_t i = base_; i < start; ++i)
            Insert(i);
        ReserveLarge(out, end - start + (end - start) / 64);
        std::size_t i = start, reported = start;
        Match match = Best(i);
        while (i < end) {
            if (i - reported >= kProgressStep / 4) {
                *done += i - reported;
                reported = i;
            }
            Insert(i);
            if (Gain(match) <= 0) {
                Literal(i, out);
                match = Best(++i);
                continue;
            }
            // One step of look-ahead: when this byte as a literal and a match at the next
            // byte save more than the match here, the byte goes out as a literal.
            if (match.length < kNiceLength) {
                const Match next = Best(i + 1);
                const long literalCost = in_[i] == escape_ ? 2 : 1;
                if (Gain(next) > 0 && Gain(next) + 1 - literalCost > Gain(match)) {
                    Literal(i, out);
                    ++i;
                    match = next;
                    continue;
                }
            }
            EmitMatch(out, escape_, match);
            for (std::size_t k = 1; k < match.length; ++k)
                Insert(i + k);
            i += match.length;
            match = Best(i);
        }
        *done += end - reported;
    }

private:
    void Insert(std::size_t i) {
        if (i + 4 > end_) return;
        // The buckets are far apart in memory: the one needed a few positions on is asked
        // for now, so that its fetch overlaps the work in between.
        if (i + kLookAhead + 4 <= end_) {
            std::uint32_t ahead;
            std::memcpy(&ahead, in_.data() + i + kLookAhead, 4);
            const Bucket* b = &buckets_[HashOf(ahead)];
            __builtin_prefetch(b->at, 1);
            __builtin_prefetch(b->four, 1);
        }
        std::uint32_t four;
        std::memcpy(&four, in_.data() + i, 4);
        Bucket& b = buckets_[HashOf(four)];
        for (int w = kWays - 1; w > 0; --w) {
            b.at[w] = b.at[w - 1];
            b.four[w] = b.four[w - 1];
        }
        b.at[0] = static_cast<std::uint32_t>(i - base_ + 1);
        b.four[0] = four;
    }

    void Literal(std::size_t at, std::vector<std::uint8_t>* out) const {
        out->push_back(in_[at]);
        if (in_[at] == escape_) out->push_back(in_[at]);
    }

    // The earlier match at i that saves the most bytes; among equals the nearest. Candidates
    // come nearest first, so a later one (whose distance costs as much or more) can only save
    // more by being longer.
    Match Best(std::size_t i) const {
        Match best;
        if (i + kKvaLzMinMatch > end_) return best;
        const std::size_t most = std::min<std::size_t>(end_ - i, kKvaLzMaxMatch);
        const std::uint8_t* here = in_.data() + i;
        std::uint32_t four;
        std::memcpy(&four, here, 4);
        const Bucket& b = buckets_[HashOf(four)];
        long bestGain = 0;
        int steps = kWays;
        for (int w = 0; w < kWays && b.at[w] != 0 && steps > 0; ++w) {
            if (b.four[w] != four) continue;
            --steps;
            const std::size_t candidate = base_ + b.at[w] - 1;
            const std::uint8_t* there = in_.data() + candidate;
            if (there[best.length] == here[best.length]) {
                const std::size_t length = CommonLength(there, here, most);
                const Match m{length, i - candidate};
                if (length > best.length && Gain(m) > bestGain) {
                    if (best.length < kGoodLength && length >= kGoodLength) {
                        steps = std::min(steps, kChainAfterGood);
                    }
                    best = m;
                    bestGain = Gain(m);
                    if (length >= kNiceLength || length == most) break;
                }
            }
        }
        return best;
    }

    const std::vector<std::uint8_t>& in_;
    const std::uint8_t escape_;
    std::size_t base_ = 0, end_ = 0;
    std::vector<Bucket> buckets_;
};

// The least frequent byte value: literals of its value cost two bytes.
std::uint8_t ChooseEscape(const std::vector<std::uint8_t>& in) {
    std::size_t counts[256] = {};
    for (std::uint8_t b : in)
        ++counts[b];
    int escape = 0;
    for (int b = 1; b < 256; ++b) {
        if (counts[b] < counts[escape]) escape = b;
    }
    return static_cast<std::uint8_t>(escape);
}

}  // namespace

void AppendArchiveLz(const std::vector<std::uint8_t>& in, std::vector<std::uint8_t>* block,
                     const std::function<void(std::size_t)>& progress) {
    const std::uint8_t escape = ChooseEscape(in);
    const std::size_t pieces = std::max<std::size_t>(1, (in.size() + kPieceSize - 1) / kPieceSize);
    std::vector<std::vector<std::uint8_t>> tokens(pieces);
    std::atomic<std::size_t> nextPiece{0}, done{0};
    std::atomic<unsigned> workersLeft{0};
    std::mutex mutex;
    std::condition_variable finished;
    auto work = [&] {
        PieceEncoder encoder(in, escape);
        for (std::size_t p; (p = nextPiece++) < pieces;) {
            encoder.Encode(p * kPieceSize, std::min(in.size(), (p + 1) * kPieceSize), &tokens[p],
                           &done);
        }
        std::lock_guard lock(mutex);
        if (--workersLeft == 0) finished.notify_all();
    };
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(
        pieces, std::clamp(std::thread::hardware_concurrency(), 1u, kMostWorkers)));
    workersLeft = workers;
    std::vector<std::thread> threads;
    if (pieces > 1) {
        try {
            for (unsigned w = 0; w < workers; ++w)
                threads.emplace_back(work);
        } catch (const std::system_error&) {
            // Fewer threads than hoped for: those running share the pieces.
            std::lock_guard lock(mutex);
            workersLeft -= workers - static_cast<unsigned>(threads.size());
        }
    }
    if (threads.empty()) {
        workersLeft = 1;
        work();
    } else {
        // The caller's thread reports progress while the workers encode.
        std::unique_lock lock(mutex);
        std::size_t reported = 0;
        while (workersLeft > 0) {
            finished.wait_for(lock, kProgressWait);
            if (progress && done - reported >= kProgressStep) {
                reported = done;
                lock.unlock();
                progress(reported);
                lock.lock();
            }
        }
    }
    for (std::thread& t : threads)
        t.join();
    if (progress) progress(in.size());

    std::vector<std::uint8_t>& out = *block;
    const std::size_t start = out.size();
    std::size_t total = start + kKvaLzHeaderSize;
    for (const auto& t : tokens)
        total += t.size();
    ReserveLarge(&out, total);
    out.resize(start + kKvaLzHeaderSize, 0);
    for (auto& t : tokens) {
        out.insert(out.end(), t.begin(), t.end());
        std::vector<std::uint8_t>().swap(t);
    }
    out[start + 8] = escape;
    Put32(&out, start, static_cast<std::uint32_t>(in.size()));
    Put32(&out, start + 4, static_cast<std::uint32_t>(out.size() - start));
}

std::vector<std::uint8_t> EncodeArchiveLz(const std::vector<std::uint8_t>& in,
                                          const std::function<void(std::size_t)>& progress) {
    std::vector<std::uint8_t> out;
    AppendArchiveLz(in, &out, progress);
    return out;
}
