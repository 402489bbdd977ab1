// The C interface of the native stream writer: CNativeHead and CStreamWriter
// behind flat functions, with every argument checked before it reaches them.
#include "PackParseWriter.h"

#include <cstring>
#include <new>

#include "packparse/Metadata.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace packparse;

static_assert(ZENTANA_FRAME_OVERHEAD == kFrameOverhead, "frame overhead");
static_assert(ZENTANA_MAX_PAYLOAD == kMaxPayload, "largest payload");
static_assert(ZENTANA_HEAD_SIZE == kHeadSize, "head size");
static_assert(ZENTANA_MAX_METADATA == kMaxMetadataBytes, "largest metadata");

extern "C" {

ZENTANA_WRITER_API int ZENTANA_WriteHead(const ZENTANA_HEAD_INFO* pInfo, unsigned char* pHead)
{
    if (pInfo == nullptr || pHead == nullptr) {
        return -1;
    }
    SHeadInfo stInfo;
    stInfo.uSystemFormat = pInfo->nSystemFormat;
    stInfo.uEncodeType = pInfo->nEncodeType;
    stInfo.uWidth = pInfo->nWidth;
    stInfo.uHeight = pInfo->nHeight;
    stInfo.uFrameRate = pInfo->nFrameRate;
    const auto aHead = CNativeHead::Build(stInfo);
    std::memcpy(pHead, aHead.data(), aHead.size());
    return 0;
}

ZENTANA_WRITER_API uint64_t ZENTANA_FrameSize(uint64_t nPayloadLen)
{
    return nPayloadLen + kFrameOverhead;
}

ZENTANA_WRITER_API void* ZENTANA_CreateWriter(uint32_t nFirstSequence)
{
    return new (std::nothrow) CStreamWriter(nFirstSequence);
}

ZENTANA_WRITER_API uint64_t ZENTANA_WriteFrame(void* hWriter, const ZENTANA_FRAME_INFO* pInfo, const void* pPayload,
                                               uint64_t nPayloadLen, unsigned char* pDst, uint64_t nCap)
{
    if (hWriter == nullptr || pInfo == nullptr || pDst == nullptr || (pPayload == nullptr && nPayloadLen > 0) ||
        pInfo->nType > 0xFF || pInfo->nFlags > 0xFF || pInfo->nCodec > 0xFFFF || nPayloadLen > kMaxPayload ||
        nCap < nPayloadLen + kFrameOverhead) {
        return 0;
    }
    SFrameInfo stInfo;
    stInfo.uType = static_cast<std::uint8_t>(pInfo->nType);
    stInfo.uFlags = static_cast<std::uint8_t>(pInfo->nFlags);
    stInfo.uCodec = static_cast<std::uint16_t>(pInfo->nCodec);
    stInfo.uTimestamp = pInfo->nTimestamp;
    stInfo.uDuration = pInfo->nDuration;
    return static_cast<CStreamWriter*>(hWriter)->Write(stInfo, pPayload, static_cast<std::size_t>(nPayloadLen), pDst,
                                                       static_cast<std::size_t>(nCap));
}

ZENTANA_WRITER_API uint64_t ZENTANA_WriteMetadata(void* hWriter, uint64_t nTimestamp, const char* pJson,
                                                  uint64_t nJsonLen, unsigned char* pDst, uint64_t nCap)
{
    if (pJson == nullptr || nJsonLen > kMaxMetadataBytes) {
        return 0;
    }
    try {
        SMetadata st;
        std::string strWhy;
        if (!CMetadata::Parse(pJson, static_cast<std::size_t>(nJsonLen), st, strWhy)) {
            return 0;
        }
    } catch (const std::exception&) {
        return 0;
    }
    const ZENTANA_FRAME_INFO stInfo{ZENTANA_TYPE_METADATA, 0, ZENTANA_CODEC_JSON, 0, nTimestamp};
    return ZENTANA_WriteFrame(hWriter, &stInfo, pJson, nJsonLen, pDst, nCap);
}

ZENTANA_WRITER_API uint32_t ZENTANA_WriterNextSequence(void* hWriter)
{
    return hWriter == nullptr ? 0 : static_cast<CStreamWriter*>(hWriter)->NextSequence();
}

ZENTANA_WRITER_API int ZENTANA_DestroyWriter(void* hWriter)
{
    if (hWriter == nullptr) {
        return -1;
    }
    delete static_cast<CStreamWriter*>(hWriter);
    return 0;
}

}  // extern "C"
