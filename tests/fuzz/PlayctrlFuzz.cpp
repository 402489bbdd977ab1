// libFuzzer target over the public interface with the probe plugin staged:
// the input is a program of calls on a few handles (create, free, open with
// generated heads, feed generated or raw streams with and without RTP,
// transform input, parsing settings, recording, callbacks set and fired by
// the plugin, playback, files, a shut-down and start-up). Besides the
// sanitizers, the probe's contract is the oracle: no call with a released
// port, every port returned once the handles are freed.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"

using namespace tolmfuzz;

namespace {

const char* const kHandleIds[] = {nullptr, "", "zent", "dahua", "db33", "abc"};
const char* const kCallbackEntries[] = {"Play_SetDrawCallback", "Play_SetDecodeDataCallBack",
                                        "Play_SetEncTypeChangeCallBack"};
volatile unsigned int g_uSink = 0;

void OnDraw(int, void*, void*) {}
void OnDecode(int, void* pBuf, int nSize, void*, void*)
{
    if (pBuf != nullptr && nSize > 0) {
        g_uSink += static_cast<unsigned char*>(pBuf)[nSize - 1];
    }
}
void OnEncChange(int, void*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CFuzzHarness& h = CFuzzHarness::Get();
    CFuzzBytes in(pData, uSize);
    std::vector<int> vecCreated;
    int aSlots[4] = {-1, -1, -1, -1};
    // Fed to the plugin's decode callback: a buffer that lives past the call.
    static unsigned char s_byFrame[64];

    for (int iStep = 0; iStep < 64 && !in.Empty(); ++iStep) {
        const std::uint8_t uOp = in.Byte();
        int& iSlot = aSlots[in.Pick(4)];
        const int iHandle = iSlot;
        switch (uOp % 16) {
        case 0:
            iSlot = FUZZ_FN(TPLAY_GetPlayHandle)(kHandleIds[in.Pick(6)]);
            if (iSlot >= 0) {
                vecCreated.push_back(iSlot);
            }
            break;
        case 1:
            (void)FUZZ_FN(TPLAY_FreePlayHandle)(iHandle);
            break;
        case 2: {
            // The head in a buffer of its own size, so a read past it is caught.
            const Bytes vecHead = CFuzzHarness::MakeHead(in);
            std::vector<unsigned char> vecExact(vecHead.begin(), vecHead.end());
            int iLen = static_cast<int>(vecExact.size());
            if (in.Pick(8) == 0) {
                // Negative, or beyond what the length field holds; a length the
                // buffer does not have would be the caller's own fault.
                const int iFuzzed = static_cast<int>(static_cast<std::int16_t>(in.U16())) * (in.Bit() ? 1 : 4);
                iLen = iFuzzed <= iLen || iFuzzed > 0xFFFF ? iFuzzed : iLen;
            }
            (void)FUZZ_FN(TPLAY_OpenStream)(iHandle, vecExact.empty() ? nullptr : vecExact.data(), iLen, in.U16());
            break;
        }
        case 3: {
            const bool bRtp = in.Bit();
            Bytes vecStream = CFuzzHarness::MakeStream(in, bRtp);
            // Fed in pieces, or as one block for an RTP packet.
            const std::size_t uPiece = bRtp ? vecStream.size() : 1 + in.Byte() * 16u;
            for (std::size_t uAt = 0; uAt < vecStream.size(); uAt += uPiece) {
                std::vector<unsigned char> vecBlock(vecStream.begin() + uAt,
                                                    vecStream.begin() + std::min(vecStream.size(), uAt + uPiece));
                (void)FUZZ_FN(TPLAY_InputStreamData)(iHandle, vecBlock.data(), vecBlock.size());
            }
            break;
        }
        case 4: {
            // Raw bytes, or a missing block with a size.
            std::vector<unsigned char> vecRaw = in.Take(in.Pick(200));
            const bool bMissing = vecRaw.empty() || in.Pick(16) == 0;
            (void)FUZZ_FN(TPLAY_InputStreamData)(iHandle, bMissing ? nullptr : vecRaw.data(),
                                                 bMissing ? 8 : vecRaw.size());
            break;
        }
        case 5: {
            const bool bHead = in.Bit();
            Bytes vec = bHead ? CFuzzHarness::MakeHead(in) : CFuzzHarness::MakeStream(in, false);
            std::vector<unsigned char> vecExact(vec.begin(), vec.end());
            (void)FUZZ_FN(TPLAY_InputTransformData)(iHandle, bHead ? 1 : 2,
                                                    vecExact.empty() ? nullptr : vecExact.data(), vecExact.size());
            break;
        }
        case 6: {
            // Small buffers, so packets overflow them; zero and negative keep the old size.
            auto size = [&in] { return static_cast<int>(static_cast<std::int8_t>(in.Byte())) * 64; };
            const int iParser = size();
            const int iHeader = size();
            const int iCache = size();
            (void)FUZZ_FN(TPLAY_SetFrameAnalyzeParam)(iHandle, iParser, iHeader, iCache, in.Pick(4),
                                                      static_cast<std::int8_t>(in.Byte()), in.Pick(4) != 0);
            break;
        }
        case 7:
            (void)FUZZ_FN(TPLAY_SaveFile)(iHandle, h.Path(in.Bit() ? "a.rec" : "b.rec").c_str());
            break;
        case 8:
            (void)FUZZ_FN(TPLAY_CloseSaveFile)(iHandle);
            break;
        case 9:
            (void)FUZZ_FN(TPLAY_SetTransFormatCallback)(iHandle, in.Bit() ? &ReadAllTrans : nullptr,
                                                        const_cast<unsigned int*>(&g_uSink));
            break;
        case 10:
            switch (in.Pick(3)) {
            case 0:
                (void)FUZZ_FN(TPLAY_SetDrawCallback)(iHandle, in.Bit() ? &OnDraw : nullptr, nullptr);
                break;
            case 1:
                (void)FUZZ_FN(TPLAY_SetDecodeDataCallBack)(iHandle, in.Bit() ? &OnDecode : nullptr, nullptr);
                break;
            default:
                (void)FUZZ_FN(TPLAY_SetEncTypeChangeCallBack)(iHandle, in.Bit() ? &OnEncChange : nullptr, nullptr);
                break;
            }
            break;
        case 11: {
            // The plugin calls back on a port it gave out.
            const std::vector<std::uint64_t> vecLive = h.Probe().LivePorts();
            if (!vecLive.empty()) {
                const std::uint64_t uPort = vecLive[in.Pick(vecLive.size())];
                (void)h.Probe().Fire(uPort, kCallbackEntries[in.Pick(3)], reinterpret_cast<std::uint64_t>(s_byFrame),
                                     in.Pick(sizeof s_byFrame + 1), 0);
            }
            break;
        }
        case 12:
            (void)(in.Bit() ? FUZZ_FN(TPLAY_Play)(iHandle, nullptr) : FUZZ_FN(TPLAY_Stop)(iHandle));
            break;
        case 13:
            (void)FUZZ_FN(TPLAY_OpenFile)(iHandle, h.Path(in.Bit() ? "a.rec" : "b.rec").c_str());
            break;
        case 14: {
            int iWidth = 0;
            int iHeight = 0;
            (void)FUZZ_FN(TPLAY_GetPictureSize)(iHandle, &iWidth, &iHeight);
            (void)FUZZ_FN(TPLAY_Pause)(iHandle, in.Bit());
            break;
        }
        default:
            if (in.Pick(4) == 0) {
                // A shut-down releases every handle; the next start-up begins afresh.
                (void)FUZZ_FN(TPLAY_Fini)();
                (void)FUZZ_FN(TPLAY_Init)();
            }
            break;
        }
    }
    h.Finish(vecCreated);
    return 0;
}
