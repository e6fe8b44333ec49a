// The FreeType glyph source: faces found through fontconfig, sized and measured by the
// platform's rules for TrueType faces (the cell height is the face's Windows ascent plus
// descent), rendered from their outlines without hinting surprises from embedded bitmaps.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/gdi/font.h"

namespace {

using gdi::FaceMetrics;
using gdi::FontRequest;
using gdi::GlyphImage;

// The Japanese gothic face of the platform and the face that stands in for it.
const char* const kGothicNames[] = {reinterpret_cast<const char*>(u8"ＭＳ ゴシック"),
                                    reinterpret_cast<const char*>(u8"ＭＳ　ゴシック"),
                                    reinterpret_cast<const char*>(u8"ＭＳゴシック"), "MS Gothic"};
const char* const kGothicFamily = "IPAGothic";
// Where the Debian package puts it, for a fontconfig that does not know it.
const char* const kGothicFiles[] = {"/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",
                                    "/usr/share/fonts/truetype/fonts-japanese-gothic.ttf"};

bool IsGothicName(const std::string& face) {
    if (face.empty()) return true;  // the default face is the gothic face
    for (const char* name : kGothicNames)
        if (face == name) return true;
    return false;
}

// The file of a family through fontconfig; empty when fontconfig has nothing at all. With
// exactFamily, a match of another family counts as nothing.
std::string MatchFamily(const std::string& family, bool fixedPitch, bool exactFamily) {
    // fontconfig's configuration lives until the process ends; FcFini gives it back then
    // (the leak checker of the test builds would report it otherwise).
    static const bool started = FcInit() && std::atexit(FcFini) == 0;
    if (!started) return {};
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (fixedPitch) FcPatternAddInteger(pattern, FC_SPACING, FC_MONO);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    std::string file;
    if (match != nullptr) {
        FcChar8* path = nullptr;
        FcChar8* found = nullptr;
        const bool familyOk =
            !exactFamily || (FcPatternGetString(match, FC_FAMILY, 0, &found) == FcResultMatch &&
                             family == reinterpret_cast<const char*>(found));
        if (familyOk && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch)
            file = reinterpret_cast<const char*>(path);
        FcPatternDestroy(match);
    }
    return file;
}

std::string GothicFile(bool fixedPitch) {
    std::string file = MatchFamily(kGothicFamily, fixedPitch, true);
    if (!file.empty()) return file;
    for (const char* path : kGothicFiles) {
        std::error_code ignored;
        if (std::filesystem::exists(path, ignored)) return path;
    }
    static bool told = false;
    if (!told) {
        std::fprintf(stderr,
                     "gdi: the Japanese gothic face (%s, Debian package fonts-ipafont-gothic) "
                     "is not installed; fonts cannot be made (run scripts/setup)\n",
                     kGothicFamily);
        told = true;
    }
    return {};
}

// Pixels to the em below which glyph images come from FreeType's auto-hinter.
constexpr double kAutoHintBelowEm = 12.0;

int Round(double v) {
    return static_cast<int>(std::floor(v + 0.5));
}

class FreeTypeFace : public gdi::FontFace {
public:
    FreeTypeFace(FT_Face face, const FontRequest& request) : face_(face) {
        bold_ = request.weight >= FW_SEMIBOLD;
        italic_ = request.italic;
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        const TT_HoriHeader* hhea =
            static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(face, FT_SFNT_HHEA));
        const double em = face->units_per_EM > 0 ? face->units_per_EM : 1000;
        double winAscent = face->ascender, winDescent = -face->descender;
        double avgWidth = em / 2;
        if (os2 != nullptr && os2->version != 0xFFFF) {
            winAscent = os2->usWinAscent;
            winDescent = os2->usWinDescent;
            avgWidth = os2->xAvgCharWidth;
        }
        if (winAscent + winDescent <= 0) winAscent = em;
        const double cellUnits = winAscent + winDescent;
        const double cell = request.height > 0 ? request.height : -request.height * cellUnits / em;
        const double scale = cell / cellUnits;
        metrics_.ascent = Round(winAscent * scale);
        metrics_.descent = Round(winDescent * scale);
        metrics_.internalLeading = metrics_.ascent + metrics_.descent - Round(em * scale);
        if (metrics_.internalLeading < 0) metrics_.internalLeading = 0;
        double lineGap = 0, maxAdvance = face->max_advance_width;
        if (hhea != nullptr) {
            lineGap = hhea->Line_Gap - (cellUnits - (hhea->Ascender - hhea->Descender));
            maxAdvance = hhea->advance_Width_Max;
        }
        metrics_.externalLeading = lineGap > 0 ? Round(lineGap * scale) : 0;
        metrics_.aveCharWidth = Round(avgWidth * scale) + (bold_ ? 1 : 0);
        metrics_.maxCharWidth = Round(maxAdvance * scale) + (bold_ ? 1 : 0);
        FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(em * scale * 64)), 72, 72);
        // Below 12 pixels to the em the face's own hints round the height of the small letters
        // down to four pixels at some sizes and run the stems of m and n together, which leaves
        // letters three pixels wide with counters of one pixel or none; the auto-hinter keeps
        // five rows there, and stems apart.
        autoHint_ = em * scale < kAutoHintBelowEm;
    }
    ~FreeTypeFace() override { FT_Done_Face(face_); }

    FaceMetrics Metrics() const override { return metrics_; }

    bool Glyph(uint32_t codePoint, bool mono, GlyphImage* out) override {
        const FT_UInt index = FT_Get_Char_Index(face_, codePoint);
        const FT_Int32 load =
            FT_LOAD_NO_BITMAP | (mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
        if (FT_Load_Glyph(face_, index, load) != 0) return false;
        FT_GlyphSlot slot = face_->glyph;
        // The advance always comes from the face's own hints, which keep the pitch fixed.
        const int advance = static_cast<int>((slot->advance.x + 32) >> 6);
        if (autoHint_ && FT_Load_Glyph(face_, index, load | FT_LOAD_FORCE_AUTOHINT) != 0)
            return false;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE && italic_) {
            FT_Matrix shear{0x10000, 0x3800, 0, 0x10000};  // about 12 degrees
            FT_Outline_Transform(&slot->outline, &shear);
        }
        if (FT_Render_Glyph(slot, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) != 0)
            return false;
        const FT_Bitmap& bitmap = slot->bitmap;
        *out = GlyphImage{};
        out->advance = advance + (bold_ ? 1 : 0);
        out->originX = slot->bitmap_left;
        out->originY = slot->bitmap_top;
        out->width = static_cast<int>(bitmap.width);
        out->height = static_cast<int>(bitmap.rows);
        out->coverage.assign(size_t(out->width) * out->height, 0);
        for (int y = 0; y < out->height; ++y) {
            const unsigned char* row = bitmap.buffer + static_cast<ptrdiff_t>(y) * bitmap.pitch;
            for (int x = 0; x < out->width; ++x) {
                uint8_t v = 0;
                if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO)
                    v = (row[x / 8] & (0x80 >> (x % 8))) != 0 ? 255 : 0;
                else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY)
                    v = row[x];
                out->coverage[size_t(y) * out->width + x] = v;
            }
        }
        // Bold is made from the rendered pixels, not from a fattened outline: at the small
        // sizes the letters are three or four pixels wide, and a pixel more of stroke drawn
        // into the outline fills their one-pixel counters.
        if (bold_) gdi::WidenForBold(out);
        return true;
    }

private:
    FT_Face face_;
    FaceMetrics metrics_{};
    bool bold_ = false;
    bool italic_ = false;
    bool autoHint_ = false;  // glyph images from the auto-hinter (small sizes)
};

class FreeTypeSource : public gdi::GlyphSource {
public:
    std::unique_ptr<gdi::FontFace> Open(const FontRequest& request) override {
        if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) return nullptr;
        const std::string file = IsGothicName(request.faceUtf8)
                                     ? GothicFile(request.fixedPitch)
                                     : MatchFamily(request.faceUtf8, request.fixedPitch, false);
        if (file.empty()) return nullptr;
        FT_Face face = nullptr;
        if (FT_New_Face(library_, file.c_str(), 0, &face) != 0) return nullptr;
        if (!FT_IS_SCALABLE(face)) {
            FT_Done_Face(face);
            return nullptr;
        }
        return std::make_unique<FreeTypeFace>(face, request);
    }

private:
    FT_Library library_ = nullptr;  // kept for the life of the process
};

}  // namespace

namespace gdi {

void WidenForBold(GlyphImage* glyph) {
    const int width = glyph->width, height = glyph->height;
    if (width <= 0 || height <= 0 || glyph->coverage.size() < size_t(width) * size_t(height))
        return;
    std::vector<uint8_t> wider(size_t(width + 1) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = glyph->coverage.data() + size_t(y) * width;
        const auto at = [&](int x) { return x >= 0 && x < width ? int{row[x]} : 0; };
        for (int x = 0; x <= width; ++x) {
            // Ink spreads one pixel to the right, but only as far as the gap beyond it is
            // empty: a one-pixel gap between two strokes stays open.
            const int spread = std::min(at(x - 1), 255 - at(x + 1));
            wider[size_t(y) * (width + 1) + x] = static_cast<uint8_t>(std::max(at(x), spread));
        }
    }
    glyph->coverage = std::move(wider);
    glyph->width = width + 1;
}

GlyphSource& FreeTypeGlyphSource() {
    static FreeTypeSource source;
    return source;
}

}  // namespace gdi
