// Settings of the plugin as a whole (not of one port).
#ifndef ZPP_GLOBALS_H
#define ZPP_GLOBALS_H

namespace zpp {

int GetJpegQuality();
void SetJpegQuality(int nQuality);

}  // namespace zpp

#endif
