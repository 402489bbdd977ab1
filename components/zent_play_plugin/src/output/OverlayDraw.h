// Analytics overlays drawn over a picture in a window: the rectangles of the
// objects (with their label, id and score), the lines and polygons of the
// rules and the texts of one metadata packet, mapped
// from the packet's 0..8191 coordinates through the view's crop, scaling and
// rotation to the window, and clipped to the picture shown.
#ifndef ZPP_OVERLAY_DRAW_H
#define ZPP_OVERLAY_DRAW_H

#include <cstdint>

#include <SDL.h>

#include "packparse/Metadata.h"

namespace zpp {

struct SOverlaySettings {
    bool bObjects = false;
    bool bLines = false;
    bool bPolygons = false;
    bool bText = false;
    bool bId = false;
    bool bScore = false;
    bool bLabel = false;
    bool Any() const { return bObjects || bLines || bPolygons || bText; }
    // ZPP_ERR_PARAM for a pair the controls do not know.
    std::uint32_t SetRender(int nKind, int nSubKind, bool bOn);
    std::uint32_t SetInfo(int nWhat, bool bOn);
};

// Where the picture lies in the window: its size, the part of it shown
// (src, picture pixels), the rectangle that part is drawn to before
// rotation (dst, renderer pixels) and the rotation about dst's centre.
struct SOverlayGeometry {
    int nPicWidth = 0;
    int nPicHeight = 0;
    SDL_Rect stSrc{};
    SDL_Rect stDst{};
    int nRotation = 0;
};

void DrawOverlay(SDL_Renderer* pRenderer, const packparse::SMetadata& stMeta, const SOverlaySettings& stSet,
                 const SOverlayGeometry& stGeo);

}  // namespace zpp

#endif
