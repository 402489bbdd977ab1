// CStreamWriter: frames payloads as packets of the native stream format. A
// stream is the head (CNativeHead::Build) followed by the frames this writer
// makes; the writer numbers them in order, so one writer serves one stream.
#ifndef PACKPARSE_STREAM_WRITER_H
#define PACKPARSE_STREAM_WRITER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "packparse/FrameHeader.h"
#include "packparse/NativeFormat.h"

namespace packparse {

class CStreamWriter {
public:
    explicit CStreamWriter(std::uint32_t uFirstSequence = 0) noexcept : m_uNextSequence(uFirstSequence) {}

    // Bytes of the frame for a payload of uPayloadLen bytes.
    static constexpr std::size_t FrameSize(std::size_t uPayloadLen) noexcept { return kFrameOverhead + uPayloadLen; }

    // Writes one frame (header, payload, trailer) into pDst, which has room
    // for uCap bytes, with the next sequence number (stInfo.uSequence is not
    // used). Returns the frame's length, or 0 when the payload is longer
    // than kMaxPayload or the frame does not fit; then nothing is numbered.
    std::size_t Write(const SFrameInfo& stInfo, const void* pPayload, std::size_t uPayloadLen, unsigned char* pDst,
                      std::size_t uCap) noexcept;

    // Appends one frame to vecOut as Write does; false when the payload is
    // longer than kMaxPayload.
    bool Append(const SFrameInfo& stInfo, const void* pPayload, std::size_t uPayloadLen,
                std::vector<unsigned char>& vecOut);

    std::uint32_t NextSequence() const noexcept { return m_uNextSequence; }

private:
    std::uint32_t m_uNextSequence;
};

}  // namespace packparse

#endif
