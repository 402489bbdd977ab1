#include "output/OverlayDraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

#include "zent_play_plugin.h"

namespace zpp {

namespace {

// Normalised coordinates to renderer pixels.
class CMapper {
public:
    explicit CMapper(const SOverlayGeometry& st) : m_st(st)
    {
        m_dCx = st.stDst.x + st.stDst.w / 2.0;
        m_dCy = st.stDst.y + st.stDst.h / 2.0;
    }

    SDL_Point Map(int nX, int nY) const
    {
        const double dPx = static_cast<double>(nX) * m_st.nPicWidth / packparse::kMetaCoordMax;
        const double dPy = static_cast<double>(nY) * m_st.nPicHeight / packparse::kMetaCoordMax;
        const double dX = m_st.stDst.x + (dPx - m_st.stSrc.x) * m_st.stDst.w / m_st.stSrc.w - m_dCx;
        const double dY = m_st.stDst.y + (dPy - m_st.stSrc.y) * m_st.stDst.h / m_st.stSrc.h - m_dCy;
        // Clockwise on the screen, as SDL turns the picture.
        double dRx = dX;
        double dRy = dY;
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
        const bool bSide = m_st.nRotation == 90 || m_st.nRotation == 270;
        const int nW = bSide ? m_st.stDst.h : m_st.stDst.w;
        const int nH = bSide ? m_st.stDst.w : m_st.stDst.h;
        return SDL_Rect{static_cast<int>(std::lround(m_dCx - nW / 2.0)), static_cast<int>(std::lround(m_dCy - nH / 2.0)),
                        nW, nH};
    }

private:
    SOverlayGeometry m_st;
    double m_dCx = 0;
    double m_dCy = 0;
};

void SetColor(SDL_Renderer* pRenderer, bool bColor, std::uint32_t uColor)
{
    const std::uint32_t u = bColor ? uColor : ZPP_OVERLAY_DEFAULT_COLOR;
    SDL_SetRenderDrawColor(pRenderer, (u >> 16) & 0xFF, (u >> 8) & 0xFF, u & 0xFF, 255);
}

// Two pixels wide: the line and its neighbour across it.
void ThickLine(SDL_Renderer* pRenderer, SDL_Point a, SDL_Point b)
{
    SDL_RenderDrawLine(pRenderer, a.x, a.y, b.x, b.y);
    if (std::abs(b.x - a.x) >= std::abs(b.y - a.y)) {
        SDL_RenderDrawLine(pRenderer, a.x, a.y + 1, b.x, b.y + 1);
    } else {
        SDL_RenderDrawLine(pRenderer, a.x + 1, a.y, b.x + 1, b.y);
    }
}

// Digits as seven segments (no font is at hand): segment bits a (top), b, c
// clockwise, d (bottom), e, f, g (middle).
void DrawDigits(SDL_Renderer* pRenderer, const std::string& strDigits, int nX, int nY)
{
    static const unsigned char kSegments[10] = {0x3F, 0x06, 0x5B, 0x4F, 0x66, 0x6D, 0x7D, 0x07, 0x7F, 0x6F};
    constexpr int kW = 5;
    constexpr int kH = 8;
    for (char c : strDigits) {
        if (c >= '0' && c <= '9') {
            const unsigned m = kSegments[c - '0'];
            const int l = nX, r = nX + kW, t = nY, mid = nY + kH / 2, b = nY + kH;
            const struct {
                unsigned bit;
                int x0, y0, x1, y1;
            } kLines[] = {{0x01, l, t, r, t},   {0x02, r, t, r, mid}, {0x04, r, mid, r, b}, {0x08, l, b, r, b},
                          {0x10, l, mid, l, b}, {0x20, l, t, l, mid}, {0x40, l, mid, r, mid}};
            for (const auto& s : kLines) {
                if ((m & s.bit) != 0) {
                    SDL_RenderDrawLine(pRenderer, s.x0, s.y0, s.x1, s.y1);
                }
            }
        }
        nX += kW + 3;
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
            const SDL_Rect r{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
            SetColor(pRenderer, obj.bColor, obj.uColor);
            SDL_RenderDrawRect(pRenderer, &r);
            if (r.w > 2 && r.h > 2) {
                const SDL_Rect rIn{r.x + 1, r.y + 1, r.w - 2, r.h - 2};
                SDL_RenderDrawRect(pRenderer, &rIn);
            }
            std::string strInfo;
            if (stSet.bId) {
                strInfo = std::to_string(obj.uId);
            }
            if (stSet.bScore && obj.bScore) {
                strInfo += (strInfo.empty() ? "" : " ") + std::to_string(std::lround(obj.dScore * 100));
            }
            if (!strInfo.empty()) {
                // Above the rectangle, or inside it at the top of the picture.
                const int nY = r.y - 11 >= stClip.y ? r.y - 11 : r.y + 3;
                DrawDigits(pRenderer, strInfo, r.x + 3, nY);
            }
        }
    }
    SDL_RenderSetClipRect(pRenderer, nullptr);
}

}  // namespace zpp
