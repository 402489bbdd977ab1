// libFuzzer target over the bundled plugin's probed live path: the input's
// first bytes set up a handle (bound with no head, or unbound behind a
// private head naming the stream's form), the demux model and its probe
// size, the block size and a few controls; the rest is the stream (MPEG TS
// or PS, raw H.264 or H.265) the plugin probes with libavformat, fed while
// the port plays, marked ended, played out and snapshot. Waits are bounded
// in milliseconds.
#include <cstddef>
#include <cstdint>

#include "MediaHeadBytes.h"
#include "ZentHarness.h"

using namespace tolmfuzz;

namespace {

// Library system formats and encoding types a private head may name.
const std::uint16_t kSystemFormats[] = {0xC200, 0xC000, 0xC500, 0x8001};
const std::uint16_t kEncodeTypes[] = {0xC001, 0xC005, 0xC000, 0xC004};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CZentHarness::Get();
    CFuzzBytes in(pData, uSize);
    const std::uint8_t uSetup = in.Byte();
    const std::size_t uChunk = 1 + in.Byte() * 32u;
    const std::uint8_t uControls = in.Byte();

    const bool bBound = (uSetup & 0x01) != 0;
    const int iHandle = ZENT_FN(TPLAY_GetPlayHandle)(bBound ? "zent" : nullptr);
    tolmtest::Bytes vecHead;
    if (!bBound || (uSetup & 0x02) != 0) {
        vecHead = tolmtest::PrivateHead(40, "zent", kSystemFormats[(uSetup >> 2) & 0x03],
                                        kEncodeTypes[(uSetup >> 4) & 0x03], 0, true);
    }
    if (bBound && (uSetup & 0x40) != 0) {
        // Probed whatever the first bytes say, from little data: a small
        // probe size also keeps each run short.
        (void)ZENT_FN(TPLAY_SetDemuxModel)(iHandle, ZPP_DEMUX_PROBE, (uSetup & 0x80) != 0 ? 4096 : 0);
    }
    if (ZENT_FN(TPLAY_OpenStream)(iHandle, vecHead.empty() ? nullptr : vecHead.data(), static_cast<int>(vecHead.size()),
                                  0) != 0) {
        CZentHarness::Finish(iHandle);
        return 0;
    }
    CZentWatch watch;
    watch.Attach(iHandle);
    // One decoding thread unless the input asks for libavcodec's choice.
    (void)ZENT_FN(TPLAY_PlaySetDecodeThreadNum)(iHandle, (uControls & 0x01) != 0 ? 0 : 1);
    if ((uControls & 0x02) != 0) {
        (void)ZENT_FN(TPLAY_SkipErrorData)(iHandle, 1);
    }
    (void)ZENT_FN(TPLAY_Play)(iHandle, nullptr);
    const Bytes vecStream = in.Take(uSize);
    (void)CZentHarness::Feed(
        iHandle, vecStream, [uChunk](std::size_t) { return uChunk; }, 50);
    if ((uControls & 0x04) != 0) {
        (void)ZENT_FN(TPLAY_OneByOne)(iHandle);
        watch.WaitShown(1, 20);
        (void)ZENT_FN(TPLAY_Pause)(iHandle, 0);
    }
    (void)ZENT_FN(TPLAY_SetStreamNoPlayEnd)(iHandle);
    watch.WaitEnd(60);
    if ((uControls & 0x08) != 0) {
        int nFormat = 0;
        (void)ZENT_FN(TPLAY_GetSystemFormat)(iHandle, &nFormat);
    }
    if ((uControls & 0x10) != 0) {
        CZentHarness::Snapshot(iHandle, (uControls & 0x20) != 0);
    }
    CZentHarness::Finish(iHandle);
    return 0;
}
