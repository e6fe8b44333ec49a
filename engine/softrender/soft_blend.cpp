/*
 * Fills the lookup tables that replace divisions by 255 and 63, and rebuilds the blend-graph ramp
 * from a border and range. The tables must be built before any kernel reads them.
 */
#include "engine/softrender/soft_blend.h"

int ScaleTable[256][256];
int SignedScaleTable[256][512];
BYTE BlendTable6[64][64][64];
BYTE BlendGraphRamp[256];

int BuildSoftBlendTables() {
    for (int a = 0; a < 256; ++a) {
        for (int slot = 0; slot < 511; ++slot)
            SignedScaleTable[a][slot] = a * (slot - 255) / 255;
        SignedScaleTable[a][511] = 0;
    }
    for (int a = 0; a < 256; ++a) {
        for (int v = 0; v < 256; ++v)
            ScaleTable[a][v] = a * v / 255;
    }
    for (int k = 0; k < 64; ++k) {
        for (int s = 0; s < 64; ++s) {
            for (int d = 0; d < 64; ++d)
                BlendTable6[k][s][d] = BYTE((s * k + d * (63 - k)) / 63);
        }
    }
    return 0;
}

void SetupBlendGraphRamp(int border, int range) {
    // Out-of-range arguments would make the slope divide by zero or go negative.
    if (border < 0) border = 0;
    if (border > 255) border = 255;
    if (range < 0) range = 0;
    if (range > 255) range = 255;
    // The slope is 256 / (range + 1) per step. With border 0, base is 256, so every entry clamps
    // to 255. With range 255 and border 128, base is 256 - 512 * 128 / 256 = 0, so entry i is i.
    const int r = range + 1;
    const int base = 256 - ((65536 / r + 256) * border) / 256;
    for (int i = 0; i < 256; ++i) {
        int v = i * 256 / r + base;
        if (v < 0) v = 0;
        if (v > 255) v = 255;
        BlendGraphRamp[i] = BYTE(v);
    }
}
