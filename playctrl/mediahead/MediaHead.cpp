/*
 * Tells a media head's kind from its first four bytes and maps its format and encoding codes to
 * native values, keeping no state between calls.
 */
#include "MediaHead.h"

#include <cstring>

namespace mediahead {

namespace {

// Native flags as they read backwards from the first byte.
const char* const kNativeFlags[] = {"ZTMI", "ZTH4", "ZTM4"};

}  // namespace

bool IsPrivateFlag(const unsigned char* pHead)
{
    return std::memcmp(pHead, "QTLM", 4) == 0;
}

bool IsDahuaFlag(const unsigned char* pHead)
{
    return pHead[0] == 0x04 && pHead[1] == 0x04 && pHead[2] == 0x04 && pHead[3] == 0x04;
}

void ReversedFlagText(const unsigned char* pHead, char (&szText)[5])
{
    for (int i = 0; i < 4; ++i) {
        szText[i] = static_cast<char>(pHead[3 - i]);
    }
    szText[4] = '\0';
}

// Needs four readable bytes at pHead, as neither null nor length is checked; a flag that matches
// nothing gives Unknown, not an error.
EHeadKind ClassifyFlag(const unsigned char* pHead)
{
    if (IsPrivateFlag(pHead)) {
        return EHeadKind::Private;
    }
    if (IsDahuaFlag(pHead)) {
        return EHeadKind::Dahua;
    }
    // Head bytes 'I', 'M', 'T', 'Z' become "ZTMI" here and match the first table entry.
    char szReversed[5];
    ReversedFlagText(pHead, szReversed);
    for (const char* pszFlag : kNativeFlags) {
        if (std::memcmp(szReversed, pszFlag, 4) == 0) {
            return EHeadKind::Native;
        }
    }
    return EHeadKind::Unknown;
}

std::uint16_t NativeSystemFormat(std::uint16_t uSystemFormat)
{
    switch (uSystemFormat) {
    // Both codes give 2, so the result no longer tells them apart.
    case 0xC200:
    case 0xC400:
        return 2;
    case 0xC300:
        return 4;
    case 0xC500:
        return 3;
    case 0xC600:
        return 5;
    case 0x8001:
        return 0x8001;
    default:  // 0xC000, 0xC100 and every unknown code
        return 0;
    }
}

// Results do not follow input order: 0xC004 gives 4 but 0xC005 gives 2.
std::uint16_t NativeEncodeType(std::uint16_t uEncodeType)
{
    switch (uEncodeType) {
    case 0xC001:
        return 0x0100;
    case 0xC002:
        return 3;
    case 0xC003:
        return 5;
    case 0xC004:
        return 4;
    case 0xC005:
        return 2;
    case 0xC006:
        return 6;
    default:  // 0xC000 and every unknown code
        return 0;
    }
}

}  // namespace mediahead
