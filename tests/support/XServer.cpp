/*
 * Averages each colour channel over the part of a rectangle that lies within a captured picture.
 */
#include "XServer.h"

namespace tolmtest {

void SRgbImage::Mean(int x, int y, int w, int h, double arrOut[3]) const
{
    double arrSum[3] = {0, 0, 0};
    int n = 0;
    for (int j = y; j < y + h && j < nHeight; ++j) {
        for (int i = x; i < x + w && i < nWidth; ++i) {
            const std::uint8_t* p = &vecRgb[(static_cast<std::size_t>(j) * nWidth + i) * 3];
            for (int c = 0; c < 3; ++c) {
                arrSum[c] += p[c];
            }
            ++n;
        }
    }
    for (int c = 0; c < 3; ++c) {
        // With no pixel counted the result is -1, which no mean of bytes can be.
        arrOut[c] = n > 0 ? arrSum[c] / n : -1;
    }
}

}  // namespace tolmtest
