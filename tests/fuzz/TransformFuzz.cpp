// libFuzzer target over transform input: a handle given small parsing
// buffers, a media head (generated or raw) and then blocks of generated or
// raw stream data, with the trans-format callback set early, late or
// cleared; the callback reads every byte it is handed. The plugin is never
// to be called on this path; the probe's contract is checked after every
// input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"

using namespace tolmfuzz;

namespace {
unsigned int g_uSum = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CFuzzHarness& h = CFuzzHarness::Get();
    CFuzzBytes in(pData, uSize);
    const int iHandle = FUZZ_FN(TPLAY_GetPlayHandle)(nullptr);
    auto size = [&in] { return static_cast<int>(static_cast<std::int8_t>(in.Byte())) * 32; };
    const int iParser = size();
    const int iHeader = size();
    const int iCache = size();
    (void)FUZZ_FN(TPLAY_SetFrameAnalyzeParam)(iHandle, iParser, iHeader, iCache, in.Pick(4),
                                              static_cast<std::int8_t>(in.Byte()), in.Pick(4) != 0);
    auto setTrans = FUZZ_FN(TPLAY_SetTransFormatCallback);
    auto input = FUZZ_FN(TPLAY_InputTransformData);
    for (int iStep = 0; iStep < 32 && !in.Empty(); ++iStep) {
        switch (in.Pick(6)) {
        case 0: {
            std::vector<unsigned char> vecHead;
            const Bytes vec = in.Bit() ? CFuzzHarness::MakeHead(in) : in.Take(in.Pick(80));
            vecHead.assign(vec.begin(), vec.end());
            (void)input(iHandle, 1, vecHead.empty() ? nullptr : vecHead.data(), vecHead.size());
            break;
        }
        case 1:
            (void)setTrans(iHandle, in.Bit() ? &ReadAllTrans : nullptr, &g_uSum);
            break;
        case 2: {
            const Bytes vec = in.Take(in.Pick(160));
            std::vector<unsigned char> vecRaw(vec.begin(), vec.end());
            (void)input(iHandle, 2 + in.Pick(3), vecRaw.empty() ? nullptr : vecRaw.data(), vecRaw.size());
            break;
        }
        default: {
            const Bytes vec = CFuzzHarness::MakeStream(in, false);
            const std::size_t uPiece = 1 + in.Byte() * 8u;
            for (std::size_t uAt = 0; uAt < vec.size(); uAt += uPiece) {
                std::vector<unsigned char> vecBlock(vec.begin() + uAt,
                                                    vec.begin() + std::min(vec.size(), uAt + uPiece));
                (void)input(iHandle, 2, vecBlock.data(), vecBlock.size());
            }
            break;
        }
        }
    }
    h.Finish({iHandle});
    return 0;
}
