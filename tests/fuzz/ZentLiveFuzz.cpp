// libFuzzer target over the bundled plugin's native live path: the input
// sets up a handle (bound or not, the head, the demux model, the open mode,
// the source buffer, the block size) and then describes native frames field
// by field (nativeprog), their checks recomputed so that mutated types,
// flags, codecs, lengths, sequence numbers and timestamps reach the
// demuxer and the decoder. The stream is fed while the port plays, with
// pausing, stepping and decoding options the input picks, played out, and
// snapshot. Waits are bounded in milliseconds.
#include <cstddef>
#include <cstdint>

#include "MediaHeadBytes.h"
#include "NativeProgram.h"
#include "ZentHarness.h"
#include "packparse/NativeHead.h"

using namespace tolmfuzz;

namespace {

const std::uint16_t kEncodeTypes[] = {0x0000, 0x0100, 0x0002, 0x0004, 0x0003, 0x0005, 0x0006, 0xC001};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CZentHarness::Get();
    CFuzzBytes in(pData, uSize);
    const std::uint8_t uSetup = in.Byte();
    const std::uint8_t uBuffer = in.Byte();
    const std::size_t uFirstChunk = 1 + in.Byte() * 64u;
    const std::uint8_t uControls = in.Byte();
    const std::uint16_t uEncode = kEncodeTypes[in.Pick(8)];

    const bool bBound = (uSetup & 0x01) != 0;
    const int iHandle = ZENT_FN(TPLAY_GetPlayHandle)(bBound ? "zent" : nullptr);
    packparse::SHeadInfo stHead;
    stHead.uEncodeType = uEncode;
    const auto native = packparse::CNativeHead::Build(stHead);
    Bytes vecHead(native.begin(), native.end());
    switch ((uSetup >> 1) & 0x03) {
    case 1:
        // A private head over a native stream: the first frame decides.
        vecHead = tolmtest::PrivateHead(40, "zent", 0xC200, 0xC001, 0, true);
        break;
    case 2:
        vecHead.clear();
        break;
    default:
        break;
    }
    if ((uSetup & 0x18) == 0x18) {
        (void)ZENT_FN(TPLAY_SetStreamOpenMode)(iHandle, ZPP_STREAM_FILE);
    }
    if (bBound && (uSetup & 0x20) != 0) {
        (void)ZENT_FN(TPLAY_SetDemuxModel)(iHandle, ZPP_DEMUX_NATIVE, 0);
    }
    const std::uint64_t uBufSize = uBuffer == 0 ? 0 : uBuffer * 512u;
    if (ZENT_FN(TPLAY_OpenStream)(iHandle, vecHead.empty() ? nullptr : vecHead.data(), static_cast<int>(vecHead.size()),
                                  uBufSize) != 0) {
        CZentHarness::Finish(iHandle);
        return 0;
    }
    CZentWatch watch;
    watch.Attach(iHandle);
    // One decoding thread unless the input asks for libavcodec's choice:
    // starting a thread per core for every execution would cost more than
    // decoding a few small pictures.
    (void)ZENT_FN(TPLAY_PlaySetDecodeThreadNum)(iHandle, (uSetup & 0x40) != 0 ? 0 : 1);
    if ((uControls & 0x10) != 0) {
        (void)ZENT_FN(TPLAY_SkipErrorData)(iHandle, 1);
    }
    if ((uControls & 0x20) != 0) {
        (void)ZENT_FN(TPLAY_SetDecodeFrameType)(iHandle, 1);
    }
    (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);

    const nativeprog::SStream st = nativeprog::Build(in, uSetup & 0x80 ? 0xFFFFFFF0u : 0u);
    // The stream in two halves, with the controls between them.
    const std::size_t uHalf = st.vecBytes.size() / 2;
    auto chunk = [&st, uFirstChunk](std::size_t uAt) {
        std::size_t uChunk = uFirstChunk;
        for (const auto& change : st.vecChunks) {
            if (change.first <= uAt) {
                uChunk = change.second;
            }
        }
        return uChunk;
    };
    const Bytes vecFirst(st.vecBytes.begin(), st.vecBytes.begin() + uHalf);
    const Bytes vecSecond(st.vecBytes.begin() + uHalf, st.vecBytes.end());
    const bool bFed = CZentHarness::Feed(iHandle, vecFirst, chunk, 50);
    if ((uControls & 0x01) != 0) {
        (void)ZENT_FN(TPLAY_Pause)(iHandle, 1);
    }
    if ((uControls & 0x02) != 0) {
        (void)ZENT_FN(TPLAY_OneByOne)(iHandle);
        watch.WaitShown(1, 20);
    }
    if ((uControls & 0x04) != 0) {
        (void)ZENT_FN(TPLAY_RefreshPlay)(iHandle);
    }
    if ((uControls & 0x08) != 0) {
        // Stopped and played again: the rest is a new start.
        (void)ZENT_FN(TPLAY_Stop)(iHandle);
        (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);
    }
    if ((uControls & 0x03) != 0) {
        (void)ZENT_FN(TPLAY_Pause)(iHandle, 0);
    }
    if (bFed) {
        (void)CZentHarness::Feed(
            iHandle, vecSecond, [&chunk, uHalf](std::size_t uAt) { return chunk(uHalf + uAt); }, 50);
    }
    (void)ZENT_FN(TPLAY_SetStreamNoPlayEnd)(iHandle);
    watch.WaitEnd(60);
    if ((uControls & 0x40) != 0) {
        CZentHarness::Snapshot(iHandle, (uControls & 0x80) != 0);
    }
    CZentHarness::Finish(iHandle);
    return 0;
}
