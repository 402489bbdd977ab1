// The JPEG quality of the plugin as a whole (not of one port): every snapshot
// and conversion encodes with it.
#ifndef ZPP_JPEG_QUALITY_H
#define ZPP_JPEG_QUALITY_H

namespace zpp {

int GetJpegQuality();
void SetJpegQuality(int nQuality);

}  // namespace zpp

#endif
