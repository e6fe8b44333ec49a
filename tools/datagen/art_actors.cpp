/*
 * Draws the player, the crown and witch overlays, the creatures and the effects cell by cell, and
 * lists the animation frames that play them. The player's 128-cell layout comes from PlayerPoses,
 * a table of Pose values that Figure paints and Costume overlays at the same head position, so the
 * costume sheets line up cell for cell with the player sheet. Creature cells come eight per type
 * and effect cells four per effect, and CreatureAnimations and EffectAnimations compute their
 * frame numbers from that same layout. WriteActorSheets passes each cell function to BuildSheet
 * and writes the five sheets.
 */
#include <cmath>

#include "tools/datagen/art.h"
#include "tools/datagen/game_rules.h"

namespace {

const Rgba kOutline = Hex(0x1A1C2C);

// ---- the player ----

// A pose of the figure in a 64 x 64 cell; the feet stand at the bottom centre.
struct Pose {
    int facing = 0;    // 0 down, 1 left, 2 right, 3 up
    double step = 0;   // -1..1 leg swing
    double bob = 0;    // body raised by pixels
    // Values in [2, 3) raise both arms. A value of 3 falls outside both of Figure's branches, so
    // it draws the arms hanging with no swing.
    double arm = 0;    // -1..1 arm swing; 2 = arms up (showing), 3 = tool swing
    // Mine frames go as low as -0.4, which still counts as holding the tool.
    double tool = -1;  // swing angle in radians; < -0.5 = no tool
    bool rod = false;  // a fishing rod instead of the pick
    double rodBend = 0;
    bool lying = false;
    // Figure scales the leg and body heights by this, and HeadAt scales the head height by it,
    // while the feet stay on row 62.
    double fade = 1.0;  // dying: shrinks toward the ground
};

// Also the size of each costume cell. It must equal the 64 x 64 cells of sheets::kPlayer, kCrown
// and kWitch.
constexpr int kCell = 64;
const Rgba kSkin = Hex(0xF0C090), kHair = Hex(0x6C4428), kShirt = Hex(0x3B5DC9),
           kTrousers = Hex(0x5D4037), kBoot = Hex(0x3A2A20);

// Where the head's centre lies for a pose (the costumes are drawn there too).
void HeadAt(const Pose& p, double* x, double* y) {
    *x = 32 + (p.facing == 1 ? -1 : p.facing == 2 ? 1 : 0);
    *y = 62 - 30 * p.fade - p.bob;
    // Standing with fade 1 and bob 0, the centre is (32, 32). The 8-pixel head disc then spans
    // rows 24 to 40 and meets the shoulder row that Figure computes as 40.
    if (p.lying) *x = 24, *y = 56;
}

Canvas Figure(const Pose& p) {
    Canvas c(kCell, kCell);
    // A lying figure ignores facing, step, arm and tool and is drawn as one fixed horizontal
    // shape.
    if (p.lying) {
        c.Fill(24, 52, 26, 8, kShirt);
        c.Fill(44, 52, 12, 8, kTrousers);
        c.ShadedDisc(22, 56, 7, kSkin);
        c.Fill(16, 50, 10, 4, kHair);
        c.Outline(0, 0, kCell, kCell, kOutline);
        return c;
    }
    double s = p.fade;
    int feet = 62 - static_cast<int>(p.bob);
    // With bob 0 and fade 1 this gives feet 62, hip 52 and shoulder 40. In the last dying frame
    // (fade 0.55) it gives hip 62 - 5 = 57 and shoulder 57 - 6 = 51.
    int hip = feet - static_cast<int>(10 * s), shoulder = hip - static_cast<int>(12 * s);
    // Legs.
    int stride = static_cast<int>(std::lround(p.step * 3));
    bool side = p.facing == 1 || p.facing == 2;
    // Side views spread the legs apart horizontally by the stride. Front and back views instead
    // lift whichever leg the stride's sign picks. For example, step 1 facing down shortens leg A
    // by 3 pixels and raises its boot.
    int legA = side ? stride : 0, legB = side ? -stride : 0;
    int liftA = side ? 0 : std::max(0, stride), liftB = side ? 0 : std::max(0, -stride);
    c.Fill(27 + legA, hip, 4, feet - hip - liftA, kTrousers);
    c.Fill(33 + legB, hip, 4, feet - hip - liftB, kTrousers);
    c.Fill(26 + legA, feet - 2 - liftA, 6, 2, kBoot);
    c.Fill(32 + legB, feet - 2 - liftB, 6, 2, kBoot);
    // Body.
    c.Bevel(25, shoulder, 14, hip - shoulder + 1, kShirt);
    c.Fill(25, hip - 2, 14, 2, Hex(0x8C5A34));  // belt
    // Arms.
    auto arm = [&](int x, double swing) {
        // Raised arms ignore the swing and go 9 rows above the shoulder, with the hands on top.
        if (p.arm >= 2 && p.arm < 3) {
            c.Fill(x, shoulder - 9, 3, 10, kShirt);
            c.Fill(x, shoulder - 11, 3, 3, kSkin);
        } else {
            // Run frames with arm 1.5 give dy = 3. Walk frames with arm 1 give dy = 2.
            int dy = static_cast<int>(std::lround(swing * 2));
            c.Fill(x, shoulder + 1 + dy, 3, 9, kShirt);
            c.Fill(x, shoulder + 10 + dy, 3, 3, kSkin);
        }
    };
    // A side view hides the far arm: facing left shows only the arm at x 22, and facing right only
    // the one at x 39. The two arms swing in opposite directions.
    if (p.facing != 2) arm(22, p.arm < 2 ? p.arm : 0);
    if (p.facing != 1) arm(39, p.arm < 2 ? -p.arm : 0);
    // Head and face.
    double hx, hy;
    HeadAt(p, &hx, &hy);
    c.ShadedDisc(hx, hy, 8, kSkin);
    // Seen from behind, hair covers nearly the whole head and no eyes are drawn.
    if (p.facing == 3) {
        c.Ellipse(hx, hy - 1, 8, 7, kHair);
    } else {
        c.Ellipse(hx, hy - 5, 8.5, 4, kHair);
        if (p.facing == 0) {
            c.Fill(static_cast<int>(hx) - 4, static_cast<int>(hy) - 1, 2, 3, kOutline);
            c.Fill(static_cast<int>(hx) + 2, static_cast<int>(hy) - 1, 2, 3, kOutline);
        } else {
            int ex = static_cast<int>(hx) + (p.facing == 1 ? -5 : 3);
            c.Fill(ex, static_cast<int>(hy) - 1, 2, 3, kOutline);
            // In a side view the hair patch sits on the back of the head, opposite the single eye.
            c.Fill(p.facing == 1 ? static_cast<int>(hx) + 2 : static_cast<int>(hx) - 8,
                   static_cast<int>(hy) - 6, 6, 8, kHair);
        }
    }
    // The held tool: a pickaxe swung round the shoulder, or the rod.
    if (p.tool > -0.5) {
        // The pivot is 8 pixels toward the facing side (left only for facing 1), 4 rows below the
        // shoulder. Down and up views swing to the right.
        double dir = p.facing == 1 ? -1 : 1;
        double cx = 32 + dir * 8, cy = shoulder + 4;
        // The angle is measured from the forward direction, with y flipped so that positive angles
        // point up. Tool 1.6 points almost straight up (cos ≈ -0.03); tool 0 points 16 pixels
        // straight ahead.
        double ex = cx + dir * std::cos(p.tool) * 16, ey = cy - std::sin(p.tool) * 16;
        if (p.rod) {
            c.Line(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(ex),
                   static_cast<int>(ey), Hex(0x8C5A34));
            // The fishing line hangs 14 rows down from the rod tip and leans outward by 6 to 10
            // pixels as rodBend goes from 0 to 1.
            c.Line(static_cast<int>(ex), static_cast<int>(ey),
                   static_cast<int>(ex + dir * (6 + p.rodBend * 4)), static_cast<int>(ey + 14),
                   Hex(0xE0E0E0));
        } else {
            c.Line(static_cast<int>(cx), static_cast<int>(cy), static_cast<int>(ex),
                   static_cast<int>(ey), Hex(0x8C5A34));
            c.Line(static_cast<int>(cx) + 1, static_cast<int>(cy), static_cast<int>(ex) + 1,
                   static_cast<int>(ey), Hex(0x8C5A34));
            // (nx, ny) is perpendicular to the handle, so the pick head is a 10-pixel bar crossing
            // the tip.
            double nx = -std::sin(p.tool) * 5, ny = -std::cos(p.tool) * 5;
            c.Line(static_cast<int>(ex - nx), static_cast<int>(ey - ny), static_cast<int>(ex + nx),
                   static_cast<int>(ey + ny), Hex(0xB0B0B8));
        }
    }
    c.Outline(0, 0, kCell, kCell, kOutline);
    return c;
}

// Cell numbers: direction d's frames start at d x 25.
enum Offset {
    kIdle = 0,
    kWalk = 2,
    kMine = 6,
    kJump = 9,
    kRun = 13,
    kCast = 17,
    kWait = 20,
    kCatch = 22
};
// These cells come after the four 25-cell blocks: three idle variants of 4 cells each (100 to
// 111), four dying cells (112 to 115), dead at 116 and show at 117.
constexpr int kIdleVariant = 100, kDying = 112, kDead = 116, kShow = 117;

// Cells that are never set keep the default Pose, which faces down. That is why the dying, dead
// and show cells face down.
std::vector<Pose> PlayerPoses() {
    std::vector<Pose> poses(sheets::kPlayer.Cells());
    for (int d = 0; d < 4; ++d) {
        int b = d * 25;
        // Every pose reached through at takes this block's facing.
        auto at = [&](int k) -> Pose& {
            Pose& p = poses[b + k];
            p.facing = d;
            return p;
        };
        at(kIdle + 1).bob = 1;
        for (int k = 0; k < 4; ++k) {
            // For k = 0..3 the phase is about 0, 1, 0, -1, one full leg cycle. Run scales it up
            // and bobs 2 pixels on the odd frames.
            double phase = std::sin(k * 3.14159 / 2);
            at(kWalk + k).step = phase, at(kWalk + k).arm = phase;
            at(kRun + k).step = phase * 1.6, at(kRun + k).arm = phase * 1.5,
                      at(kRun + k).bob = k % 2 ? 2 : 0;
        }
        const double jump[4] = {2, 8, 10, 4};
        for (int k = 0; k < 4; ++k)
            at(kJump + k).bob = jump[k], at(kJump + k).step = k == 1 || k == 2 ? 0.6 : 0;
        for (int k = 0; k < 3; ++k) {
            // Mine swings from 1.6 through 0.6 to -0.4 radians, from overhead to ahead and
            // slightly below. Cast moves the rod from 1.4 to 0.2. Catch lifts it from 0.3 to 1.5
            // while the line's bend relaxes from 1 to 0.
            at(kMine + k).tool = 1.6 - k * 1.0;
            at(kCast + k).tool = 1.4 - k * 0.6, at(kCast + k).rod = true;
            at(kCatch + k).tool = 0.3 + k * 0.6, at(kCatch + k).rod = true,
                        at(kCatch + k).rodBend = 1 - k * 0.5;
        }
        // The two wait frames alternate bend 0 and 1, so the line sways while the rod stays still.
        for (int k = 0; k < 2; ++k)
            at(kWait + k).tool = 0.5, at(kWait + k).rod = true, at(kWait + k).rodBend = k;
    }
    for (int v = 0; v < 3; ++v)
        for (int k = 0; k < 4; ++k) {
            Pose& p = poses[kIdleVariant + v * 4 + k];
            // Variant v takes facing v, so there is no upward-facing idle variant.
            p.facing = v;                      // down, left, right
            p.arm = k == 1 || k == 2 ? 2 : 0;  // a stretch
            p.bob = k == 2 ? 1 : 0;
        }
    for (int k = 0; k < 4; ++k)
        poses[kDying + k].fade = 1.0 - k * 0.15, poses[kDying + k].arm = k % 2 ? 1 : -1;
    poses[kDead].lying = true;
    poses[kShow].arm = 2;
    return poses;
}

// Which cells hold a pose (the rest of the sheet stays empty).
bool PlayerCellUsed(int cell) {
    // Cells 118 to 127 of the 128-cell sheet stay empty.
    return cell < 100 || (cell >= kIdleVariant && cell <= kShow);
}

// Draws only the hat, around the head position HeadAt gives, on an otherwise transparent cell, so
// it can be laid over the Figure cell with the same number. A lying pose gets an empty cell.
Canvas Costume(const Pose& p, bool crown) {
    Canvas c(kCell, kCell);
    double hx, hy;
    HeadAt(p, &hx, &hy);
    if (p.lying) return c;
    if (crown) {
        Rgba gold = Hex(0xF0C038);
        c.Bevel(static_cast<int>(hx) - 7, static_cast<int>(hy) - 12, 14, 5, gold);
        for (int k = 0; k < 3; ++k)
            c.Fill(static_cast<int>(hx) - 7 + k * 6, static_cast<int>(hy) - 16, 2, 4, gold);
        c.Disc(hx, hy - 10, 1.5, Hex(0xC83C3C));
    } else {
        Rgba purple = Hex(0x8850B8);
        c.Ellipse(hx, hy - 7, 12, 3, purple);
        // Row y is 15 - y pixels wide and centred on the head, so the hat's cone narrows from 15
        // pixels at its base to 2 at its tip.
        for (int y = 0; y < 14; ++y)
            c.Fill(static_cast<int>(hx) - (14 - y) / 2, static_cast<int>(hy) - 8 - y, (14 - y) + 1,
                   1, purple);
        c.Fill(static_cast<int>(hx) - 5, static_cast<int>(hy) - 10, 11, 2, Hex(0xF0C038));
    }
    c.Outline(0, 0, kCell, kCell, kOutline);
    return c;
}

// ---- creatures ----

constexpr int kCreatureCell = 48;

// Cells of one creature type: 8 per type (0 stand left, 1 step left, 2 stand right,
// 3 step right, 4 hurt left, 5 hurt right, 6 and 7 special).
Canvas CreatureFrame(int type, int frame) {
    // Frame 7 counts as facing right as well as special. Each type's case decides what special
    // means. The slime, mushroom, skeleton, bat and shade ignore facing, so their left and right
    // frames look alike.
    Canvas c(kCreatureCell, kCreatureCell);
    bool right = frame == 2 || frame == 3 || frame == 5 || frame == 7;
    bool stepping = frame == 1 || frame == 3;
    bool hurt = frame == 4 || frame == 5;
    bool special = frame >= 6;
    int bob = stepping ? 2 : 0;
    auto eye = [&](double x, double y) {
        c.Fill(static_cast<int>(x), static_cast<int>(y), 2, 2, kOutline);
    };
    switch (type) {
        case 0: {  // slime: green, bounces; angry red when approaching
            Rgba body = special ? Hex(0xC83C3C) : Hex(0x5CC850);
            double squash = stepping ? 1.2 : 1.0;
            // The base stays on row 46 either way. Resting gives centre 35 with radius 11;
            // stepping gives centre 36.5 with radius 9.5, widened to 16.8.
            c.ShadedEllipse(24, 44 - 9 / squash, 14 * squash, 9 / squash + 2, body);
            eye(19, 36 - bob), eye(27, 36 - bob);
            break;
        }
        case 1: {  // mushroom creature; asleep in its special frames
            c.Bevel(18, 30, 12, 14, Hex(0xF0E0C8));
            c.ShadedEllipse(24, 28, 16, 9, Hex(0xC83C3C));
            c.Disc(18, 25, 2, Hex(0xF8F8F8)), c.Disc(29, 24, 2, Hex(0xF8F8F8));
            if (special)
                c.Fill(20, 36, 8, 1, kOutline);
            else
                eye(20, 35), eye(26, 35);
            break;
        }
        case 2:
        case 6: {  // hen and chick
            bool chick = type == 6;
            double s = chick ? 0.6 : 1.0;
            Rgba body = chick ? Hex(0xF8E070) : Hex(0xF8F8F0);
            c.ShadedEllipse(24, 44 - 8 * s, 10 * s, 8 * s, body);
            // Head, beak and eye sit on the facing side, scaled by s; the chick is drawn at 0.6 of
            // the hen's size.
            c.ShadedDisc(24 + (right ? 7 : -7) * s, 44 - 17 * s - bob, 5 * s, body);
            c.Fill(static_cast<int>(24 + (right ? 11 : -13) * s),
                   static_cast<int>(44 - 17 * s - bob), 3, 2, Hex(0xE8843C));
            if (!chick)
                c.Fill(static_cast<int>(24 + (right ? 6 : -8) * s),
                       static_cast<int>(44 - 23 * s - bob), 3, 3, Hex(0xC83C3C));
            c.Fill(21, 44, 2, 3, Hex(0xE8843C)), c.Fill(26, 44, 2, 3, Hex(0xE8843C));
            eye(24 + (right ? 8 : -9) * s, 44 - 19 * s - bob);
            break;
        }
        case 3:
        case 4:
        case 5:
        case 7: {  // cow, sheep, pig, shorn sheep
            Rgba body = type == 3   ? Hex(0xF0F0F0)
                        : type == 4 ? Hex(0xF0F0E8)
                        : type == 5 ? Hex(0xF0A0B0)
                                    : Hex(0xD8C8B8);
            int w = type == 3 ? 16 : 13;
            int legs = stepping ? 1 : 0;
            // Legs are spread evenly under the body. For the cow (w = 16), k * 26 / 3 gives x =
            // 11, 19, 28 and 37. The second and fourth legs drop one row when stepping.
            for (int k = 0; k < 4; ++k)
                c.Fill(24 - w + 3 + k * (2 * w - 6) / 3, 36 + (k % 2 ? legs : 0), 3, 10,
                       Shade(body, 0.6));
            if (type == 4) {
                for (int k = 0; k < 6; ++k)
                    c.ShadedDisc(24 - w + 4 + k * (2 * w - 8) / 5, 30 + (k % 2) * 3, 6, body);
            } else {
                c.ShadedEllipse(24, 31, w, 8, body);
            }
            if (type == 3)
                c.ShadedEllipse(20, 29, 5, 3, Hex(0x383848)),
                    c.ShadedEllipse(30, 32, 4, 3, Hex(0x383848));
            // The head sits just past the body's edge on the facing side: x 7 or 41 for the cow.
            double hx = 24 + (right ? w + 1 : -w - 1);
            Rgba head = type == 4 || type == 7 ? Hex(0x505058) : body;
            c.ShadedEllipse(hx, 27 - bob, 6, 5, head);
            if (type == 5)
                c.Fill(static_cast<int>(hx) + (right ? 3 : -6), 27 - bob, 4, 3, Hex(0xE07890));
            eye(hx + (right ? 1 : -3), 25 - bob);
            break;
        }
        case 8: {  // skeleton
            Rgba bone = Hex(0xE8E0C8);
            c.ShadedDisc(24, 12 - bob, 7, bone);
            eye(20, 11 - bob), eye(26, 11 - bob);
            c.Fill(23, 19, 3, 14, bone);
            for (int k = 0; k < 3; ++k)
                c.Fill(18, 21 + k * 4, 13, 2, bone);
            c.Line(24, 32, 20 - (stepping ? 3 : 0), 46, bone),
                c.Line(25, 32, 29 + (stepping ? 3 : 0), 46, bone);
            // In special frames the hands rise 10 rows.
            c.Line(18, 21, 14, 30 - (special ? 10 : 0), bone),
                c.Line(30, 21, 34, 30 - (special ? 10 : 0), bone);
            break;
        }
        case 9: {  // bat
            Rgba wing = Hex(0x5D275D);
            int flap = stepping ? 6 : 0;
            c.ShadedEllipse(24, 24, 6, 7, Hex(0x3A2040));
            for (int k = 0; k < 12; ++k) {
                // Each wing is 12 one-pixel columns that slope downward and get shorter away from
                // the body. Stepping lifts the whole wing 6 rows.
                c.Fill(18 - k, 20 - flap + k / 2, 1, 6 - k / 3, wing);
                c.Fill(30 + k, 20 - flap + k / 2, 1, 6 - k / 3, wing);
            }
            c.Fill(21, 22, 2, 2, special ? Hex(0xF03030) : Hex(0xF0D048));
            c.Fill(26, 22, 2, 2, special ? Hex(0xF03030) : Hex(0xF0D048));
            break;
        }
        case 11: {  // shade of the last night
            Rgba body = Hex(0x29366F);
            c.ShadedEllipse(24, 24 - bob, 13, 16, body);
            for (int k = 0; k < 4; ++k)
                c.Fill(12 + k * 7, 38 - bob, 5, 6 + (k + stepping) % 2 * 3, body);
            c.Fill(18, 20 - bob, 4, 3, special ? Hex(0xF03030) : Hex(0x73EFF7));
            c.Fill(27, 20 - bob, 4, 3, special ? Hex(0xF03030) : Hex(0x73EFF7));
            break;
        }
        case 12:
        case 13: {  // villagers
            Rgba coat = type == 12 ? Hex(0x5CB848) : Hex(0xB13E53);
            c.Fill(19 + (stepping ? -2 : 0), 38, 4, 9, Hex(0x5D4037));
            c.Fill(25 + (stepping ? 2 : 0), 38, 4, 9, Hex(0x5D4037));
            c.Bevel(17, 24, 14, 15, coat);
            c.ShadedDisc(24, 17 - bob, 7, Hex(0xE8B080));
            c.Ellipse(24, 12 - bob, 8, 3, type == 12 ? Hex(0xE8D048) : Hex(0x383848));
            eye(24 + (right ? 2 : -4), 16 - bob);
            break;
        }
        default:
            // Type 10, and any type without a case, returns an empty cell with no hurt flash and
            // no outline.
            return c;  // type 10 never lives
    }
    // Blends every opaque pixel 55% toward white, so any type's hurt frames get the same flash.
    if (hurt) {
        // A hurt creature flashes pale.
        for (int y = 0; y < kCreatureCell; ++y)
            for (int x = 0; x < kCreatureCell; ++x)
                if (c.Opaque(x, y)) c.Set(x, y, Mix(c.Get(x, y), Hex(0xFFFFFF), 0.55));
    }
    c.Outline(0, 0, kCreatureCell, kCreatureCell, kOutline);
    return c;
}

Canvas CreatureCell(int cell) {
    // Eight cells per type: cell 37 is type 4, frame 5.
    return CreatureFrame(cell / 8, cell % 8);
}

// ---- effects ----

constexpr int kEffectCell = 96;

Canvas EffectCell(int cell) {
    Canvas c(kEffectCell, kEffectCell);
    // The 8 x 7 sheet has 56 cells, giving effects 1 to 14. Effect 14 matches no branch and stays
    // empty.
    int effect = cell / 4 + 1, frame = cell % 4;
    if (effect >= 1 && effect <= 4) {  // run dust behind the feet
        // Indexed by the effect number, so entry 0 is unused. Effect 1 moves up, 2 right, 3 left
        // and 4 down.
        const int dx[5] = {0, 0, 1, -1, 0}, dy[5] = {0, -1, 0, 0, 1};
        double r = 3 + frame * 2;
        Rgba dust = Hex(0xC8B8A0);
        dust.a = static_cast<std::uint8_t>(220 - frame * 45);
        // Three discs lie across the motion, and they spread out and fade as the frames go on. For
        // effect 2, frame 1, they sit at x 59, rows 73, 76 and 79, with radius 5 and alpha 175.
        for (int k = -1; k <= 1; ++k)
            c.Disc(48 + dx[effect] * (8 + frame * 3) + k * dy[effect] * 6,
                   76 + dy[effect] * (4 + frame * 3) + k * dx[effect] * 3, r, dust);
    } else if (effect >= 5 && effect <= 8) {  // swing arcs: down, left, right, up
        const double centre[4] = {1.5708, 3.1416, 0.0, -1.5708};
        double mid = centre[effect - 5];
        for (int k = 0; k < 18; ++k) {
            // Each frame draws the next 0.45-radian slice, so the four frames sweep from 0.9
            // before to 0.9 past the centre angle. Alpha drops from 220 to 70.
            double a = mid - 0.9 + (frame + k / 18.0) * 0.45;
            for (int rr = 22; rr < 26; ++rr)
                c.Blend(48 + static_cast<int>(std::cos(a) * rr),
                        58 + static_cast<int>(std::sin(a) * rr),
                        Rgba{255, 255, 255, static_cast<std::uint8_t>(220 - frame * 50)});
        }
    } else if (effect == 9 || effect == 13) {  // hit spark and sparkle
        Rgba colour = effect == 9 ? Hex(0xF8E070) : Hex(0x73EFF7);
        int r = 4 + frame * 4;
        for (int k = 0; k < 8; ++k) {
            // Eight rays 45 degrees apart grow 4 pixels per frame. The sparkle (13) also turns 0.3
            // radians per frame.
            double a = k * 0.785 + (effect == 13 ? frame * 0.3 : 0);
            c.Line(48, 48, 48 + static_cast<int>(std::cos(a) * r),
                   48 + static_cast<int>(std::sin(a) * r), colour);
        }
        c.Disc(48, 48, 3 - frame * 0.6, Hex(0xFFFFFF));
    } else if (effect >= 10 && effect <= 12) {  // spare effects: rings
        c.Ellipse(48, 48, 8 + frame * 6, 8 + frame * 6,
                  Rgba{255, 255, 255, static_cast<std::uint8_t>(160 - frame * 30)});
        // The smaller kClear ellipse over the centre leaves only a thin ring of the first one.
        c.Ellipse(48, 48, 6 + frame * 6, 6 + frame * 6, kClear);
    }
    return c;
}

Canvas PlayerCell(int cell) {
    // Each of these three cell functions builds its own copy of the pose table, once, on its first
    // call.
    static const std::vector<Pose> poses = PlayerPoses();
    return PlayerCellUsed(cell) ? Figure(poses[cell]) : Canvas(kCell, kCell);
}
Canvas CrownCell(int cell) {
    static const std::vector<Pose> poses = PlayerPoses();
    return PlayerCellUsed(cell) ? Costume(poses[cell], true) : Canvas(kCell, kCell);
}
Canvas WitchCell(int cell) {
    static const std::vector<Pose> poses = PlayerPoses();
    return PlayerCellUsed(cell) ? Costume(poses[cell], false) : Canvas(kCell, kCell);
}

// Returns count consecutive cell numbers starting at first; a count of 0 gives an empty list.
std::vector<int> Range(int first, int count) {
    std::vector<int> v;
    for (int k = 0; k < count; ++k)
        v.push_back(first + k);
    return v;
}

}  // namespace

std::vector<Animation> PlayerAnimations() {
    // Kinds that no call below sets keep an empty Animation.
    std::vector<Animation> a(rules::kPlayerKinds);
    // Facing of the four-way kinds in the order the kinds list them.
    auto four = [&](int down, int left, int right, int up, int type, int interval, int offset,
                    int count) {
        // The arguments name the kind for each facing, in cell-block order (down, left, right,
        // up), and a negative kind skips that facing. Frames come from block d, so walk facing up
        // (d = 3) gets cells 77 to 80.
        const int kinds[4] = {down, left, right, up};
        for (int d = 0; d < 4; ++d)
            if (kinds[d] >= 0)
                a[kinds[d]] = Animation{type, interval, Range(d * 25 + offset, count)};
    };
    four(0, 1, 2, 3, 2, 30, kIdle, 2);
    // The walk kinds are not in facing order: kind 4 is the right-facing walk.
    four(5, 6, 4, 7, 2, 6, kWalk, 4);
    four(11, 12, 13, 14, 2, 5, kMine, 3);
    four(15, 16, 17, 18, 4, 5, kJump, 4);
    four(19, 20, 21, 22, 2, 4, kRun, 4);
    four(26, 27, 28, 29, 4, 6, kCast, 3);
    four(30, 31, 32, 33, 2, 20, kWait, 2);
    four(34, 35, 36, 37, 4, 8, kCatch, 3);
    // Kinds 8 to 10 play the three idle variants, cells 100 to 103, 104 to 107 and 108 to 111.
    for (int v = 0; v < 3; ++v)
        a[8 + v] = Animation{4, 8, Range(kIdleVariant + v * 4, 4)};
    a[23] = Animation{2, 10, {kShow}};
    a[38] = Animation{2, 10, {kShow}};
    a[24] = Animation{4, 10, Range(kDying, 4)};
    a[25] = Animation{2, 10, {kDead}};
    return a;
}

std::vector<Animation> CreatureAnimations() {
    // Every state that no set call covers shows cell 0, the slime standing. For example, states
    // 62, 64 and 70 are not set.
    std::vector<Animation> a(rules::kCreatureStates, Animation{2, 30, {0}});
    auto set = [&](int state, int type, std::vector<int> frames, int interval) {
        for (int& f : frames)
            f += type * 8;
        a[state] = Animation{2, interval, frames};
    };
    set(1, 0, {0, 1}, 15), set(2, 0, {0, 1}, 6), set(3, 0, {4}, 10), set(4, 0, {6, 7}, 6);
    set(5, 1, {0, 1}, 20), set(6, 1, {6, 7}, 30), set(7, 1, {4}, 10);
    for (int type = 2; type <= 7; ++type) {
        // Types 2 to 7 each take a block of eight states from 9 to 56. Type 4's block starts at
        // 25, so state 27 plays cells 32 and 33.
        int b = 9 + (type - 2) * 8;
        set(b, type, {0, 0, 0, 1}, 20), set(b + 1, type, {2, 2, 2, 3}, 20);
        set(b + 2, type, {0, 1}, 8), set(b + 3, type, {2, 3}, 8);
        set(b + 4, type, {4}, 10), set(b + 5, type, {5}, 10);
        set(b + 6, type, {0, 1}, 6), set(b + 7, type, {2, 3}, 6);
    }
    set(57, 8, {0, 1}, 20), set(58, 8, {0, 1}, 8), set(59, 8, {4}, 10), set(60, 8, {6, 7}, 8);
    set(61, 8, {2, 3}, 20), set(63, 8, {5}, 10);
    set(65, 9, {0, 1}, 6), set(66, 9, {0, 1}, 4), set(67, 9, {4}, 10), set(68, 9, {6, 7}, 4);
    set(69, 9, {2, 3}, 6), set(71, 9, {5}, 10);
    set(74, 11, {0, 1}, 12), set(75, 11, {0, 1, 2, 3}, 8), set(76, 11, {4}, 10),
        set(77, 11, {6, 7}, 6);
    set(78, 12, {0}, 30), set(79, 12, {2}, 30), set(80, 12, {0, 1}, 8), set(81, 12, {2, 3}, 8);
    set(82, 13, {0}, 30), set(83, 13, {2}, 30), set(84, 13, {0, 1}, 8), set(85, 13, {2, 3}, 8);
    return a;
}

std::vector<Animation> EffectAnimations() {
    std::vector<Animation> a(rules::kEffectCount);
    a[0] = Animation{4, 4, {0}};
    // Effect e plays cells (e - 1) * 4 onward, the inverse of EffectCell's cell / 4 + 1. Effect 0
    // shows only cell 0.
    for (int e = 1; e < rules::kEffectCount; ++e)
        a[e] = Animation{4, 3, Range((e - 1) * 4, 4)};
    return a;
}

void WriteActorSheets(Output* out) {
    // Each sheet's cell size must match what its cell function draws: 64 for the player and
    // costumes, 48 for creatures and 96 for effects.
    out->WritePicture(sheets::kPlayer.path, BuildSheet(sheets::kPlayer, PlayerCell));
    out->WritePicture(sheets::kCrown.path, BuildSheet(sheets::kCrown, CrownCell));
    out->WritePicture(sheets::kWitch.path, BuildSheet(sheets::kWitch, WitchCell));
    out->WritePicture(sheets::kCreatures.path, BuildSheet(sheets::kCreatures, CreatureCell));
    out->WritePicture(sheets::kEffects.path, BuildSheet(sheets::kEffects, EffectCell));
}

Canvas PlayerPicture(int cell) {
    return PlayerCell(cell);
}

Canvas CreaturePicture(int cell) {
    return CreatureCell(cell);
}

Canvas EffectPicture(int cell) {
    return EffectCell(cell);
}
