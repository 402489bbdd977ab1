// Media head formats: the flags that tell a head's kind, the record an
// analysed head travels in, and the conversions to the plugin's native values.
#ifndef TOLM_MEDIAHEAD_MEDIA_HEAD_H
#define TOLM_MEDIAHEAD_MEDIA_HEAD_H

#include <cstddef>
#include <cstdint>

#include "tolm_playctrl.h"

static_assert(offsetof(TPLAY_MEDIA_HEAD, nSystemFormat) == 8, "layout");
static_assert(offsetof(TPLAY_MEDIA_HEAD, nEncodeType) == 10, "layout");
static_assert(offsetof(TPLAY_MEDIA_HEAD, chDecodeId) == 24, "layout");
static_assert(offsetof(TPLAY_MEDIA_HEAD, byReserved3) == 34, "layout");
static_assert(offsetof(TPLAY_MEDIA_HEAD, nStreamHeadLen) == 38, "layout");

namespace mediahead {

constexpr int kSysMediaHeadLen = 40;
constexpr int kNativeHeadLen = 40;
constexpr int kDecodeIdLen = 10;  // longest decode id a media head carries

constexpr std::uint16_t kSystemFormatC200 = 0xC200;
constexpr std::uint16_t kSystemFormatRtp = 0xC300;      // data blocks start with an RTP header
constexpr std::uint16_t kSystemFormatRtpC200 = 0xC400;  // RTP as 0xC300, handed on as 0xC200
constexpr std::uint16_t kEncodeTypeC000 = 0xC000;
constexpr std::uint16_t kDahuaVersion = 0x0101;

// The kind of a media head, told by its first four bytes.
enum class EHeadKind { Private, Dahua, Native, Unknown };

// "QTLM", four bytes 0x04, or (read backwards) "ZTMI", "ZTH4", "ZTM4".
EHeadKind ClassifyFlag(const unsigned char* pHead);
bool IsPrivateFlag(const unsigned char* pHead);
bool IsDahuaFlag(const unsigned char* pHead);
// The first four bytes in reverse order, as the text log lines show.
void ReversedFlagText(const unsigned char* pHead, char (&szText)[5]);

// The native stream format's values for a system format and an encoding type.
std::uint16_t NativeSystemFormat(std::uint16_t uSystemFormat);
std::uint16_t NativeEncodeType(std::uint16_t uEncodeType);

}  // namespace mediahead

// An analysed head as the controller hands it to the plugin instance.
struct STREAM_ANALYZE_INFO {
    TPLAY_MEDIA_HEAD stSysMediaHead;   // host form
    char szDecodeId[16];               // at most 10 characters
    const unsigned char* pStreamHead;  // inside the caller's buffer; valid during the call only
};

#endif
