/*
 * Holds one process-wide number in an atomic, so threads can set and read it without taking a
 * lock.
 */
#include "output/JpegQuality.h"

#include <atomic>

#include "zent_play_plugin.h"

namespace zpp {

namespace {

std::atomic<int> g_nJpegQuality{ZPP_DEFAULT_JPEG_QUALITY};

}  // namespace

int GetJpegQuality()
{
    return g_nJpegQuality.load(std::memory_order_relaxed);
}

void SetJpegQuality(int nQuality)
{
    g_nJpegQuality.store(nQuality, std::memory_order_relaxed);
}

}  // namespace zpp
