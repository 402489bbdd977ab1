// CDecoder: one libavcodec decoder, video or audio, opened from a native codec
// value or from a probed stream's parameters.
#ifndef ZPP_DECODER_H
#define ZPP_DECODER_H

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;

namespace zpp {

class CPackedFramePool;

struct SDecodeSetup {
    int nThreads = 0;           // 0: libavcodec chooses
    bool bKeyOnly = false;      // decode key frames only
    bool bSkipBFrames = false;  // B frames are not decoded
    bool bSkipCorrupt = false;  // pictures the decoder marks damaged are not handed on
    bool bConceal = true;       // libavcodec's error concealment
    // Real time: with the thread count left to libavcodec, threads work on
    // slices of one picture, never on several pictures at once, since each
    // frame thread holds a picture back.
    bool bLowDelay = false;
};

class CDecoder {
public:
    using FrameSink = std::function<void(AVFrame*)>;

    CDecoder();
    ~CDecoder();
    CDecoder(const CDecoder&) = delete;
    CDecoder& operator=(const CDecoder&) = delete;

    // ZPP_OK, or ZPP_ERR_CODEC when no decoder opens.
    std::uint32_t Open(std::uint16_t uCodec, const AVCodecParameters* pPar, const SDecodeSetup& stSetup);
    void Close();
    bool IsOpen() const { return m_pCtx != nullptr; }
    // True when a packet of this codec (and parameters) can go to the open decoder.
    bool Serves(std::uint16_t uCodec, const AVCodecParameters* pPar) const;

    // Decodes one packet; every frame that comes out goes to sink (the frame
    // is the decoder's: reference or copy it), with a presentation time: the
    // stream's own when it has one that moves on, else the previous
    // picture's plus one frame duration. False when the decoder refused the
    // packet as damaged. A packet without data is refused: to libavcodec it
    // would mean the end of the stream. bSuspect: frames were lost between
    // the last key frame and this packet, so its picture may lack a
    // reference; libavcodec puts another picture in a lost one's place
    // without marking what is decoded from it, so the picture counts as
    // damaged as if the decoder had marked it.
    bool Decode(const std::uint8_t* pData, int nSize, std::int64_t nPtsUs, std::int64_t nDurUs, bool bKey,
                const FrameSink& sink, bool bSuspect = false);
    // Catching up to a seek's target: pictures no other picture refers to
    // are not decoded (they come before the target and are not shown), nor
    // counted as packets that gave no picture.
    void SetCatchUp(bool bCatchUp);
    // The end of the stream: the pictures the decoder still holds come out.
    void Drain(const FrameSink& sink);
    // Forgets everything in flight (after a seek).
    void Flush();

    // Pictures the decoder marked damaged (a reference or part of the picture
    // lost), and those of them not handed on (bSkipCorrupt), since the
    // decoder was made; they count across codecs.
    std::uint64_t DamagedCount() const { return m_nDamaged; }
    std::uint64_t SkippedCount() const { return m_nSkipped; }
    // Packets the decoder took that gave no picture (e.g. the rest of a
    // group whose key frame was lost), counted once they are more than the
    // decoder may hold back, and all at a drain. Not counted when B frames
    // are left out, which give none by design.
    std::uint64_t NoPictureCount() const { return m_nNoPicture; }

private:
    void Receive(const FrameSink& sink);
    void Time(AVFrame* pFrame);
    void Settle(bool bAll);

    std::unique_ptr<CPackedFramePool> m_pPool;  // video: outlives m_pCtx
    AVCodecContext* m_pCtx = nullptr;
    AVPacket* m_pPacket = nullptr;
    AVFrame* m_pFrame = nullptr;
    std::uint16_t m_uCodec = 0;
    const AVCodecParameters* m_pPar = nullptr;
    bool m_bSkipCorrupt = false;
    int m_nSkipFrame = 0;  // the setup's AVDiscard
    bool m_bCatchUp = false;
    std::int64_t m_nLastPts;  // of the last picture handed on; kept across codecs, cleared by Flush
    std::uint64_t m_nDamaged = 0;
    std::uint64_t m_nSkipped = 0;
    std::vector<std::int64_t> m_vecSuspectPts;  // timestamps of suspect packets not yet out
    bool m_bCountNoPicture = true;
    std::uint64_t m_nIn = 0;   // packets taken since the last flush or drain
    std::uint64_t m_nOut = 0;  // pictures out (or settled as none) since then
    std::uint64_t m_nNoPicture = 0;
};

// The libavcodec codec of a native codec value; AV_CODEC_ID_NONE (0) when none.
int AvCodecForNative(std::uint16_t uCodec);
// The native codec value of a libavcodec codec; ZPP_CODEC_OTHER when none.
std::uint16_t NativeForAvCodec(int nAvCodec);
// True when this machine's libavcodec has a decoder for the native codec.
bool HaveDecoder(std::uint16_t uCodec);

}  // namespace zpp

#endif
