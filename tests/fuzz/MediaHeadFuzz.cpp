// libFuzzer target over media head analysis: the input is a media head,
// analysed by TPLAY_AnalyzeMediaHead and used to open a stream on an unbound
// handle (choice of decode id, native head built for the plugin). The first
// byte says how the length is given: as it is, shorter, or as a fuzzed
// value no longer than the head. The head lies in a buffer of its own size, so a read past it is
// caught. The probe's contract is checked after every input.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "FuzzHarness.h"

using namespace tolmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CFuzzHarness& h = CFuzzHarness::Get();
    CFuzzBytes in(pData, uSize);
    const std::uint8_t uMode = in.Byte();
    const std::int16_t iFuzzLen = static_cast<std::int16_t>(in.U16());
    const Bytes vecTaken = in.Take(uSize);
    std::vector<unsigned char> vecHead(vecTaken.begin(), vecTaken.end());
    int iLen = static_cast<int>(vecHead.size());
    if (uMode % 4 == 1 && iLen > 0) {
        iLen -= 1 + uMode / 4 % iLen;
    } else if (uMode % 4 == 2 && iFuzzLen <= iLen) {
        // Any shorter or negative length; a longer one would be the caller's fault.
        iLen = iFuzzLen;
    }
    unsigned char* pHead = vecHead.empty() ? nullptr : vecHead.data();
    TPLAY_MEDIA_ANALYZE_INFO stInfo{};
    (void)FUZZ_FN(TPLAY_AnalyzeMediaHead)(pHead, iLen, &stInfo);
    const int iHandle = FUZZ_FN(TPLAY_GetPlayHandle)(nullptr);
    (void)FUZZ_FN(TPLAY_OpenStream)(iHandle, pHead, iLen, 0);
    h.Finish({iHandle});
    return 0;
}
