/*
 * Turns one metadata packet into SDL draw calls on the caller's renderer. DrawOverlay builds a
 * CMapper from the geometry, clips to the rectangle the mapper reports, then draws rules, objects
 * and free texts in that order, so later kinds lie on top. All positions go through CMapper::Map,
 * while line width and glyph size are fixed in renderer pixels and do not grow with zoom.
 * SOverlaySettings holds the switches that choose what is drawn, and its setters change nothing
 * when they return ZPP_ERR_PARAM.
 */
#include "output/OverlayDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "zent_play_plugin.h"

namespace zpp {

namespace {

// Normalised coordinates to renderer pixels.
class CMapper {
public:
    // The centre of stDst is kept as a double because an odd width or height puts it between two
    // pixels. Rounding it here would shift rotated points.
    explicit CMapper(const SOverlayGeometry& st) : m_st(st)
    {
        m_dCx = st.stDst.x + st.stDst.w / 2.0;
        m_dCy = st.stDst.y + st.stDst.h / 2.0;
    }

    // Scales a packet coordinate to picture pixels, then carries it from stSrc to stDst as an
    // offset from the centre of stDst, which is the pivot of the rotation. It divides by the size
    // of stSrc, so that must not be zero; DrawOverlay checks this before it builds a mapper.
    SDL_Point Map(int nX, int nY) const
    {
        const double dPx = static_cast<double>(nX) * m_st.nPicWidth / packparse::kMetaCoordMax;
        const double dPy = static_cast<double>(nY) * m_st.nPicHeight / packparse::kMetaCoordMax;
        const double dX = m_st.stDst.x + (dPx - m_st.stSrc.x) * m_st.stDst.w / m_st.stSrc.w - m_dCx;
        const double dY = m_st.stDst.y + (dPy - m_st.stSrc.y) * m_st.stDst.h / m_st.stSrc.h - m_dCy;
        // Clockwise on the screen, as SDL turns the picture.
        double dRx = dX;
        double dRy = dY;
        // Screen y grows downwards, so at 90 a point 10 right of the centre, (10, 0), becomes (0,
        // 10), which is below it. A value other than 90, 180 or 270 leaves the point unturned.
        switch (m_st.nRotation) {
        case 90:
            dRx = -dY;
            dRy = dX;
            break;
        case 180:
            dRx = -dX;
            dRy = -dY;
            break;
        case 270:
            dRx = dY;
            dRy = -dX;
            break;
        default:
            break;
        }
        return SDL_Point{static_cast<int>(std::lround(m_dCx + dRx)), static_cast<int>(std::lround(m_dCy + dRy))};
    }

    // The picture as it stands in the window.
    SDL_Rect Shown() const
    {
        // A quarter turn swaps the sides about the same centre. A stDst of 200x100 at (0, 0)
        // turned by 90 gives 100x200 at (50, -50).
        const bool bSide = m_st.nRotation == 90 || m_st.nRotation == 270;
        const int nW = bSide ? m_st.stDst.h : m_st.stDst.w;
        const int nH = bSide ? m_st.stDst.w : m_st.stDst.h;
        return SDL_Rect{static_cast<int>(std::lround(m_dCx - nW / 2.0)),
                        static_cast<int>(std::lround(m_dCy - nH / 2.0)), nW, nH};
    }

private:
    SOverlayGeometry m_st;
    double m_dCx = 0;
    double m_dCy = 0;
};

void SetColor(SDL_Renderer* pRenderer, bool bColor, std::uint32_t uColor)
{
    // The colour is read as 0xRRGGBB; bits above the low 24 are ignored and the result is opaque.
    const std::uint32_t u = bColor ? uColor : ZPP_OVERLAY_DEFAULT_COLOR;
    SDL_SetRenderDrawColor(pRenderer, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF, 255);
}

// Two pixels wide: the line and its neighbour across it.
void ThickLine(SDL_Renderer* pRenderer, SDL_Point a, SDL_Point b)
{
    SDL_RenderDrawLine(pRenderer, a.x, a.y, b.x, b.y);
    // The second line is offset along the lesser axis: one down for a mostly horizontal line, one
    // right for a steep one. An offset along the line itself would add hardly any width.
    if (std::abs(b.x - a.x) >= std::abs(b.y - a.y)) {
        SDL_RenderDrawLine(pRenderer, a.x, a.y + 1, b.x, b.y + 1);
    } else {
        SDL_RenderDrawLine(pRenderer, a.x + 1, a.y, b.x + 1, b.y);
    }
}

// Text in a 3x5 pixel font of our own, each pixel drawn 2x2 (no font
// library is at hand): letters (upper case for both cases), digits and a few
// signs; any other character shows as '?'. Each glyph is five rows of three
// bits, the high bit on the left.
struct SGlyph {
    char c;
    unsigned char arrRows[5];
};
const SGlyph kGlyphs[] = {
    {'A', {2, 5, 7, 5, 5}}, {'B', {6, 5, 6, 5, 6}}, {'C', {3, 4, 4, 4, 3}}, {'D', {6, 5, 5, 5, 6}},
    {'E', {7, 4, 6, 4, 7}}, {'F', {7, 4, 6, 4, 4}}, {'G', {3, 4, 5, 5, 3}}, {'H', {5, 5, 7, 5, 5}},
    {'I', {7, 2, 2, 2, 7}}, {'J', {1, 1, 1, 5, 2}}, {'K', {5, 5, 6, 5, 5}}, {'L', {4, 4, 4, 4, 7}},
    {'M', {5, 7, 7, 5, 5}}, {'N', {6, 5, 5, 5, 5}}, {'O', {2, 5, 5, 5, 2}}, {'P', {6, 5, 6, 4, 4}},
    {'Q', {2, 5, 5, 6, 3}}, {'R', {6, 5, 6, 5, 5}}, {'S', {3, 4, 2, 1, 6}}, {'T', {7, 2, 2, 2, 2}},
    {'U', {5, 5, 5, 5, 7}}, {'V', {5, 5, 5, 5, 2}}, {'W', {5, 5, 7, 7, 5}}, {'X', {5, 5, 2, 5, 5}},
    {'Y', {5, 5, 2, 2, 2}}, {'Z', {7, 1, 2, 4, 7}}, {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}},
    {'2', {6, 1, 2, 4, 7}}, {'3', {6, 1, 2, 1, 6}}, {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 6, 1, 6}},
    {'6', {3, 4, 7, 5, 7}}, {'7', {7, 1, 2, 2, 2}}, {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 6}},
    {'.', {0, 0, 0, 0, 2}}, {'-', {0, 0, 7, 0, 0}}, {':', {0, 2, 0, 2, 0}}, {'/', {1, 1, 2, 4, 4}},
    {'_', {0, 0, 0, 0, 7}}, {'%', {5, 1, 2, 4, 5}}, {'#', {5, 7, 5, 7, 5}}, {'(', {1, 2, 2, 2, 1}},
    {')', {4, 2, 2, 2, 4}}, {',', {0, 0, 0, 2, 4}}, {'+', {0, 2, 7, 2, 0}}, {'=', {0, 7, 0, 7, 0}},
    {'?', {6, 1, 2, 0, 2}},
};
constexpr int kPixel = 2;
constexpr int kAdvance = 4 * kPixel;  // three pixels and a gap
constexpr int kTextHeight = 5 * kPixel;

// Finds the rows by a linear search. Null means a blank cell and is returned for a space; the
// recursion ends at once because '?' is in the table.
const unsigned char* GlyphRows(char c)
{
    if (c >= 'a' && c <= 'z') {
        c = static_cast<char>(c - 'a' + 'A');
    }
    for (const SGlyph& g : kGlyphs) {
        if (g.c == c) {
            return g.arrRows;
        }
    }
    return c == ' ' ? nullptr : GlyphRows('?');
}

// Draws with the top left corner at (nX, nY) in the renderer's current colour, on one line without
// wrapping. The lit pixels are collected first and filled in a single call.
void DrawText(SDL_Renderer* pRenderer, const std::string& strText, int nX, int nY)
{
    std::vector<SDL_Rect> vecPixels;
    for (std::size_t i = 0; i < strText.size(); ++i) {
        const unsigned char uc = static_cast<unsigned char>(strText[i]);
        // A UTF-8 sequence is one character: its continuation bytes take no room.
        if ((uc & 0xC0) == 0x80) {
            continue;
        }
        // A lead byte of a multi-byte sequence shows as '?', so a two-byte letter takes one cell
        // of kAdvance pixels rather than two.
        const unsigned char* pRows = GlyphRows(uc < 0x80 ? static_cast<char>(uc) : '?');
        for (int r = 0; pRows != nullptr && r < 5; ++r) {
            for (int b = 0; b < 3; ++b) {
                if ((pRows[r] >> (2 - b)) & 1) {
                    vecPixels.push_back(SDL_Rect{nX + b * kPixel, nY + r * kPixel, kPixel, kPixel});
                }
            }
        }
        nX += kAdvance;
    }
    if (!vecPixels.empty()) {
        SDL_RenderFillRects(pRenderer, vecPixels.data(), static_cast<int>(vecPixels.size()));
    }
}

}  // namespace

std::uint32_t SOverlaySettings::SetRender(int nKind, int nSubKind, bool bOn)
{
    switch (nKind) {
    case ZPP_PRIVATE_OBJECTS:
    case ZPP_PRIVATE_TEXT:
        if (nSubKind != ZPP_SUBKIND_ALL) {
            return ZPP_ERR_PARAM;
        }
        (nKind == ZPP_PRIVATE_OBJECTS ? bObjects : bText) = bOn;
        return ZPP_OK;
    case ZPP_PRIVATE_RULES:
        if (nSubKind != ZPP_SUBKIND_ALL && nSubKind != ZPP_RULE_LINE && nSubKind != ZPP_RULE_POLYGON) {
            return ZPP_ERR_PARAM;
        }
        // Each test excludes the other subkind, so ZPP_SUBKIND_ALL passes both and switches lines
        // and polygons together.
        if (nSubKind != ZPP_RULE_POLYGON) {
            bLines = bOn;
        }
        if (nSubKind != ZPP_RULE_LINE) {
            bPolygons = bOn;
        }
        return ZPP_OK;
    default:
        return ZPP_ERR_PARAM;
    }
}

// These switches choose the caption of an object and do not count in Any(), so they show nothing
// unless bObjects is on too.
std::uint32_t SOverlaySettings::SetInfo(int nWhat, bool bOn)
{
    switch (nWhat) {
    case ZPP_OVERLAY_LABEL:
        bLabel = bOn;
        return ZPP_OK;
    case ZPP_OVERLAY_SCORE:
        bScore = bOn;
        return ZPP_OK;
    case ZPP_OVERLAY_ID:
        bId = bOn;
        return ZPP_OK;
    default:
        return ZPP_ERR_PARAM;
    }
}

void DrawOverlay(SDL_Renderer* pRenderer, const packparse::SMetadata& stMeta, const SOverlaySettings& stSet,
                 const SOverlayGeometry& stGeo)
{
    if (!stSet.Any() || stGeo.nPicWidth <= 0 || stGeo.nPicHeight <= 0 || stGeo.stSrc.w <= 0 || stGeo.stSrc.h <= 0) {
        return;
    }
    const CMapper mapper(stGeo);
    // Nothing strays outside the picture shown (a zoomed part, a region).
    const SDL_Rect stClip = mapper.Shown();
    SDL_RenderSetClipRect(pRenderer, &stClip);
    for (const packparse::SMetaRule& rule : stMeta.vecRules) {
        if (!(rule.bPolygon ? stSet.bPolygons : stSet.bLines)) {
            continue;
        }
        SetColor(pRenderer, rule.bColor, rule.uColor);
        const std::size_t n = rule.vecPoints.size();
        // A polygon gets one more edge than an open line, from the last point back to the first.
        // With three points a line draws 0-1 and 1-2, a polygon also 2-0. With no points the loop
        // does not run, so the modulo never divides by zero.
        for (std::size_t i = 0; i + 1 < n + (rule.bPolygon ? 1 : 0); ++i) {
            const packparse::SMetaPoint& a = rule.vecPoints[i];
            const packparse::SMetaPoint& b = rule.vecPoints[(i + 1) % n];
            ThickLine(pRenderer, mapper.Map(a.nX, a.nY), mapper.Map(b.nX, b.nY));
        }
    }
    if (stSet.bObjects) {
        for (const packparse::SMetaObject& obj : stMeta.vecObjects) {
            const SDL_Point a = mapper.Map(obj.nLeft, obj.nTop);
            const SDL_Point b = mapper.Map(obj.nRight, obj.nBottom);
            // Rotation can swap the corners: at 180 the packet's top left lands at the bottom
            // right. Taking the minimum and the absolute difference keeps the rectangle upright
            // with sides that are not negative.
            const SDL_Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
            SetColor(pRenderer, obj.bColor, obj.uColor);
            SDL_RenderDrawRect(pRenderer, &r);
            if (r.w > 2 && r.h > 2) {
                const SDL_Rect rIn{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
                SDL_RenderDrawRect(pRenderer, &rIn);
            }
            std::string strInfo;
            // Joins the enabled parts with single spaces in a fixed order, for example "car #7
            // 88%" for a score of 0.876.
            auto add = [&strInfo](const std::string& str) { strInfo += (strInfo.empty() ? "" : " ") + str; };
            if (stSet.bLabel && !obj.strLabel.empty()) {
                add(obj.strLabel);
            }
            if (stSet.bId) {
                add("#" + std::to_string(obj.uId));
            }
            if (stSet.bScore && obj.bScore) {
                add(std::to_string(std::lround(obj.dScore * 100)) + "%");
            }
            if (!strInfo.empty()) {
                // Above the rectangle, or inside it at the top of the picture.
                const int nY = r.y - kTextHeight - 2 >= stClip.y ? r.y - kTextHeight - 2 : r.y + 3;
                DrawText(pRenderer, strInfo, r.x, nY);
            }
        }
    }
    if (stSet.bText) {
        for (const packparse::SMetaText& text : stMeta.vecTexts) {
            SetColor(pRenderer, text.bColor, text.uColor);
            // Only the anchor point is mapped, so the text itself stays upright when the picture
            // is rotated.
            const SDL_Point pt = mapper.Map(text.stPos.nX, text.stPos.nY);
            DrawText(pRenderer, text.strText, pt.x, pt.y);
        }
    }
    // Clipping is switched off again, or later drawing with this renderer would still be cut to
    // the picture.
    SDL_RenderSetClipRect(pRenderer, nullptr);
}

}  // namespace zpp
