// libFuzzer target over file head analysis: the input's first byte chooses
// the handle (unbound, or bound to a decode id) and the rest is the file a
// handle opens; the handle then plays, stops and is freed. The probe's
// contract is checked after every input.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FuzzHarness.h"

using namespace tolmfuzz;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t uSize)
{
    CFuzzHarness& h = CFuzzHarness::Get();
    CFuzzBytes in(pData, uSize);
    const char* const aIds[] = {nullptr, nullptr, nullptr, "zent", "dahua"};
    const char* pszId = aIds[in.Pick(5)];
    const Bytes vecFile = in.Take(uSize);
    const std::string strPath = h.Path("head.file");
    if (std::FILE* pFile = std::fopen(strPath.c_str(), "wb")) {
        if (!vecFile.empty()) {
            (void)std::fwrite(vecFile.data(), 1, vecFile.size(), pFile);
        }
        std::fclose(pFile);
    }
    const int iHandle = FUZZ_FN(TPLAY_GetPlayHandle)(pszId);
    if (FUZZ_FN(TPLAY_OpenFile)(iHandle, strPath.c_str()) == 0) {
        (void)FUZZ_FN(TPLAY_Play)(iHandle, nullptr);
        (void)FUZZ_FN(TPLAY_Stop)(iHandle);
    }
    h.Finish({iHandle});
    return 0;
}
