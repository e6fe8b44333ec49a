// A glyph source with known metrics and bitmaps, installed in place of FreeType while a
// test runs. Every face it opens measures `height` = the requested cell height, with the
// leading and widest character that the test sets; every visible character is a solid
// box (or the test's own image), the two spaces are blank.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/font.h"

class FakeGlyphSource : public gdi::GlyphSource {
public:
    // Face metrics of every face opened from now on.
    int internalLeading = 0;
    int externalLeading = 0;
    int maxCharWidth = 8;
    int descent = 2;
    // The glyph of every visible character: a box of this size, origin and advance, with
    // coverage 255 (or `images` for single code points).
    gdi::GlyphImage box = Box(4, 6, 1, 8, 6);
    std::map<uint32_t, gdi::GlyphImage> images;

    // What the faces were asked.
    int opened = 0;
    int glyphCalls = 0;
    std::vector<int> heights;
    std::vector<uint32_t> codePoints;

    static gdi::GlyphImage Box(int width, int height, int originX, int originY, int advance) {
        gdi::GlyphImage g;
        g.width = width;
        g.height = height;
        g.originX = originX;
        g.originY = originY;
        g.advance = advance;
        g.coverage.assign(size_t(width) * height, 255);
        return g;
    }

    std::unique_ptr<gdi::FontFace> Open(const gdi::FontRequest& request) override {
        ++opened;
        heights.push_back(request.height);
        return std::make_unique<Face>(this, request.height);
    }

private:
    class Face : public gdi::FontFace {
    public:
        Face(FakeGlyphSource* source, int height) : source_(source), height_(height) {}
        gdi::FaceMetrics Metrics() const override {
            gdi::FaceMetrics m{};
            m.ascent = height_ - source_->descent;
            m.descent = source_->descent;
            m.internalLeading = source_->internalLeading;
            m.externalLeading = source_->externalLeading;
            m.aveCharWidth = source_->maxCharWidth / 2;
            m.maxCharWidth = source_->maxCharWidth;
            return m;
        }
        bool Glyph(uint32_t codePoint, bool, gdi::GlyphImage* out) override {
            ++source_->glyphCalls;
            source_->codePoints.push_back(codePoint);
            if (codePoint == 0x20 || codePoint == 0x3000) {
                *out = gdi::GlyphImage{};
                out->advance = source_->box.advance;
                return true;
            }
            auto it = source_->images.find(codePoint);
            *out = it != source_->images.end() ? it->second : source_->box;
            return true;
        }

    private:
        FakeGlyphSource* source_;
        int height_;
    };
};

// Installs a fake source for the scope.
class ScopedGlyphSource {
public:
    explicit ScopedGlyphSource(gdi::GlyphSource* source) : previous_(gdi::SetGlyphSource(source)) {}
    ~ScopedGlyphSource() { gdi::SetGlyphSource(previous_); }

private:
    gdi::GlyphSource* previous_;
};
