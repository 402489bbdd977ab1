#include "packparse/NativeHead.h"

#include <cstring>

#include "ByteOrder.h"

namespace packparse {

std::array<unsigned char, kHeadSize> CNativeHead::Build(const SHeadInfo& stInfo) noexcept
{
    std::array<unsigned char, kHeadSize> aHead{};
    unsigned char* p = aHead.data();
    std::memcpy(p, kHeadFlag, sizeof(kHeadFlag));
    StoreLe16(p + kHeadOffVersion, stInfo.uVersion);
    StoreLe16(p + kHeadOffSystemFormat, stInfo.uSystemFormat);
    StoreLe16(p + kHeadOffEncodeType, stInfo.uEncodeType);
    StoreLe16(p + kHeadOffWidth, stInfo.uWidth);
    StoreLe16(p + kHeadOffHeight, stInfo.uHeight);
    StoreLe16(p + kHeadOffFrameRate, stInfo.uFrameRate);
    p[kHeadOffPacking] = stInfo.uPacking;
    StoreLe16(p + kHeadOffHeadLength, kHeadLength);
    return aHead;
}

bool CNativeHead::Read(const unsigned char* pHead, SHeadInfo& stInfo) noexcept
{
    if (!IsNativeFlag(pHead)) {
        return false;
    }
    stInfo.uVersion = LoadLe16(pHead + kHeadOffVersion);
    stInfo.uSystemFormat = LoadLe16(pHead + kHeadOffSystemFormat);
    stInfo.uEncodeType = LoadLe16(pHead + kHeadOffEncodeType);
    stInfo.uWidth = LoadLe16(pHead + kHeadOffWidth);
    stInfo.uHeight = LoadLe16(pHead + kHeadOffHeight);
    stInfo.uFrameRate = LoadLe16(pHead + kHeadOffFrameRate);
    stInfo.uPacking = pHead[kHeadOffPacking];
    return true;
}

bool CNativeHead::IsNativeFlag(const unsigned char* p) noexcept
{
    return std::memcmp(p, kHeadFlag, 4) == 0 || std::memcmp(p, kHeadFlagH4, 4) == 0 ||
           std::memcmp(p, kHeadFlagM4, 4) == 0;
}

bool CNativeHead::IsSystemFlag(const unsigned char* p) noexcept
{
    return std::memcmp(p, kSystemHeadFlag, 4) == 0;
}

bool CNativeHead::IsFramed(const unsigned char* pHead) noexcept
{
    SHeadInfo stInfo;
    return Read(pHead, stInfo) && stInfo.uVersion >= kHeadVersionMin && stInfo.uVersion <= kHeadVersionMax &&
           stInfo.uPacking == kPackingFramed;
}

}  // namespace packparse
