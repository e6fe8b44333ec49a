#include "engine/softrender/stretch_steps.h"

namespace {

constexpr int64_t kOne = 65536;

}  // namespace

bool SetupStretchAxis(int64_t destSize, int64_t srcSize, int64_t skipped, int64_t visible,
                      StretchAxis* axis) {
    if (destSize <= 0 || srcSize <= 0 || visible <= 0 || skipped < 0) return false;
    const int64_t scale = destSize * kOne / srcSize;
    if (scale == 0) return false;
    axis->scale = scale;
    axis->first = skipped * kOne / scale;
    axis->counter = scale - (skipped * kOne) % scale;
    axis->whole = kOne / scale;
    axis->rest = kOne % scale;
    // The truncated scale can carry the last pixels one texel too far for sources of 65536 texels
    // or more; such a draw is refused rather than read outside the source.
    const int64_t lastTexel = (skipped + visible - 1) * kOne / scale;
    return lastTexel < srcSize;
}
