// CPackedFramePool: picture memory for a video decoder laid out the way the
// picture callbacks hand pictures out (tightly packed I420: Y, then U, then
// V, rows without padding), so a decoded picture goes to them without a
// second copy. Only where libavcodec's own alignment needs no padding
// between rows or planes (every plane's width a multiple of the stride
// alignment, the height already aligned); any other picture gets
// libavcodec's default buffers and is packed by copying.
//
// libavcodec's frame threads ask for buffers themselves: the allocator is
// marked safe for that, since libavcodec 59 otherwise hands every request
// to the thread that feeds the decoder and waits for it there, a thread hop
// per picture, and one that a flush (a seek) can wait on forever.
#ifndef ZPP_PACKED_FRAME_POOL_H
#define ZPP_PACKED_FRAME_POOL_H

#include <cstddef>
#include <mutex>

struct AVBufferPool;
struct AVCodecContext;
struct AVFrame;

namespace zpp {

class CPackedFramePool {
public:
    CPackedFramePool() = default;
    // Buffers still held by pictures stay valid: the pool goes with the last.
    ~CPackedFramePool();
    CPackedFramePool(const CPackedFramePool&) = delete;
    CPackedFramePool& operator=(const CPackedFramePool&) = delete;

    // Makes this pool the decoder's buffer allocator; before avcodec_open2.
    // The pool must outlive the codec context.
    void Attach(AVCodecContext* pCtx);

private:
    static int GetBuffer(AVCodecContext* pCtx, AVFrame* pFrame, int nFlags);
    // 0 with the picture's memory; 1 when its size or format has no packed
    // layout; a libav error when the layout applies but memory is short.
    int Get(AVCodecContext* pCtx, AVFrame* pFrame);

    // Frame threads ask from their own threads.
    std::mutex m_mtx;
    AVBufferPool* m_pPool = nullptr;
    std::size_t m_nPoolSize = 0;
};

}  // namespace zpp

#endif
