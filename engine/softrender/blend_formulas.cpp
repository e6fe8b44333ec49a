/*
 * Picks the ScaleTable and SignedScaleTable rows that one draw call needs from its tint bytes and
 * clamped parameter.
 */
#include "engine/softrender/blend_formulas.h"

SoftBlendRows MakeSoftBlendRows(const BYTE tint[3], int p) {
    if (p < 0) p = 0;
    if (p > 255) p = 255;
    SoftBlendRows rows;
    for (int c = 0; c < 3; ++c)
        rows.tint[c] = ScaleTable[tint[c]];
    rows.scaleP = ScaleTable[p];
    rows.signedP = SignedScaleTable[p] + 255;
    rows.p = p;
    return rows;
}
