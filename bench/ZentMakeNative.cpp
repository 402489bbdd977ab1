// zent_make_native IN OUT: turns an MP4, Matroska or raw file into a native
// stream for zent_decode_bench, and says how many video frames it holds.
#include <cstdio>

#include "nativemux/NativeMux.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s IN OUT\n", argv[0]);
        return 2;
    }
    const nativemux::SMuxResult stResult = nativemux::MuxToNative(argv[1], argv[2]);
    if (!stResult.bOk) {
        std::fprintf(stderr, "%s: %s\n", argv[1], stResult.strError.c_str());
        return 1;
    }
    std::printf("%s: %llu video frames (%llu key), %dx%d, %.2f s\n", argv[2],
                static_cast<unsigned long long>(stResult.nVideoFrames),
                static_cast<unsigned long long>(stResult.nKeyFrames), stResult.nWidth, stResult.nHeight,
                static_cast<double>(stResult.nDurationUs) / 1e6);
    return 0;
}
