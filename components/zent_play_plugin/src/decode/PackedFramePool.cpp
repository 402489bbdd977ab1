#include "decode/PackedFramePool.h"

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/buffer.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace zpp {

namespace {

// Rows the decoder may read (never write) past the aligned height: some
// optimised chroma motion compensation reads a line too much, which
// avcodec_align_dimensions2 allows for with two rows. A read past Y or U
// lands in the next plane; past V, in the tail kept behind it.
constexpr int kReadOnlyRows = 2;
// Bytes behind the last plane for reads that run over: the extra rows, and a
// vector register's width.
constexpr std::size_t kTailBytes = 64;

}  // namespace

CPackedFramePool::~CPackedFramePool()
{
    av_buffer_pool_uninit(&m_pPool);
}

void CPackedFramePool::Attach(AVCodecContext* pCtx)
{
    pCtx->opaque = this;
    pCtx->get_buffer2 = &CPackedFramePool::GetBuffer;
#if LIBAVCODEC_VERSION_MAJOR < 60
    // From libavcodec 60 on every allocator is taken as safe; before, one not
    // marked so is called through the feeding thread (see the header).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    pCtx->thread_safe_callbacks = 1;
#pragma GCC diagnostic pop
#endif
}

int CPackedFramePool::GetBuffer(AVCodecContext* pCtx, AVFrame* pFrame, int nFlags)
{
    auto* pSelf = static_cast<CPackedFramePool*>(pCtx->opaque);
    const int nRet = pSelf != nullptr ? pSelf->Get(pCtx, pFrame) : 1;
    // A size whose layout applies always gets it: some decoders take no
    // change of row length between pictures of one size.
    return nRet == 1 ? avcodec_default_get_buffer2(pCtx, pFrame, nFlags) : nRet;
}

int CPackedFramePool::Get(AVCodecContext* pCtx, AVFrame* pFrame)
{
    if ((pCtx->codec->capabilities & AV_CODEC_CAP_DR1) == 0 || pCtx->hw_frames_ctx != nullptr ||
        (pFrame->format != AV_PIX_FMT_YUV420P && pFrame->format != AV_PIX_FMT_YUVJ420P)) {
        return 1;
    }
    const int nW = pFrame->width;
    const int nH = pFrame->height;
    // A height of whole macroblocks: then an aligned height two rows more
    // can only be the rows read past it, never rows written.
    if (nW <= 0 || nH <= 0 || (nW % 2) != 0 || (nH % 16) != 0) {
        return 1;
    }
    int nAlignedW = nW;
    int nAlignedH = nH;
    int arrAlign[AV_NUM_DATA_POINTERS] = {};
    avcodec_align_dimensions2(pCtx, &nAlignedW, &nAlignedH, arrAlign);
    const int nCw = nW / 2;
    // The decoder writes whole aligned rows and columns: none may lie beyond
    // the picture, since the next row or plane follows at once.
    if (nAlignedW != nW || (nAlignedH != nH && nAlignedH != nH + kReadOnlyRows)) {
        return 1;
    }
    for (int i = 0; i < 3; ++i) {
        const int nStride = i == 0 ? nW : nCw;
        if (arrAlign[i] <= 0 || nStride % arrAlign[i] != 0) {
            return 1;
        }
    }
    const std::size_t nY = static_cast<std::size_t>(nW) * static_cast<std::size_t>(nH);
    const std::size_t nC = static_cast<std::size_t>(nCw) * static_cast<std::size_t>(nH / 2);
    const std::size_t nSize = nY + 2 * nC + static_cast<std::size_t>(kReadOnlyRows) * nW + kTailBytes;
    AVBufferRef* pBuf = nullptr;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_pPool == nullptr || m_nPoolSize != nSize) {
            // A new size: buffers of the old one return to the old pool, which
            // goes with the last of them.
            av_buffer_pool_uninit(&m_pPool);
            m_pPool = av_buffer_pool_init(nSize, nullptr);
            m_nPoolSize = m_pPool != nullptr ? nSize : 0;
        }
        if (m_pPool != nullptr) {
            pBuf = av_buffer_pool_get(m_pPool);
        }
    }
    if (pBuf == nullptr) {
        return AVERROR(ENOMEM);
    }
    // av_malloc aligns for the CPU's widest vectors, which the stride
    // alignment never exceeds; a block that is not is refused, not replaced.
    if (reinterpret_cast<std::uintptr_t>(pBuf->data) % static_cast<std::uintptr_t>(arrAlign[0]) != 0) {
        av_buffer_unref(&pBuf);
        return AVERROR(EINVAL);
    }
    pFrame->buf[0] = pBuf;
    pFrame->data[0] = pBuf->data;
    pFrame->data[1] = pBuf->data + nY;
    pFrame->data[2] = pBuf->data + nY + nC;
    pFrame->linesize[0] = nW;
    pFrame->linesize[1] = nCw;
    pFrame->linesize[2] = nCw;
    pFrame->extended_data = pFrame->data;
    return 0;
}

}  // namespace zpp
