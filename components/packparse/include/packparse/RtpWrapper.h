// CRtpWrapper: puts an RTP fixed header (RFC 3550, version 2) in front of
// each chunk, with a CSRC list, a header extension and padding when the
// options ask for them, as a device sending the stream over RTP would.
#ifndef PACKPARSE_RTP_WRAPPER_H
#define PACKPARSE_RTP_WRAPPER_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace packparse {

struct SRtpOptions {
    std::uint8_t uPayloadType = 96;  // 7 bits
    std::uint32_t uSsrc = 0x5A454E54;
    std::uint16_t uFirstSequence = 0;
    std::vector<std::uint32_t> vecCsrc;  // at most 15 are written
    bool bExtension = false;
    std::uint16_t uExtensionProfile = 0;
    std::vector<std::uint32_t> vecExtension;  // the extension's 32-bit words, at most 65,535
    std::uint8_t uPadding = 0;                // padding bytes behind the payload, the count byte included; 0 = none
};

class CRtpWrapper {
public:
    explicit CRtpWrapper(SRtpOptions stOptions);

    // Bytes in front of each payload: 12 + 4 per CSRC + the extension.
    std::size_t HeaderSize() const noexcept;

    // One RTP packet carrying the chunk; sequence numbers count up from
    // uFirstSequence.
    std::vector<unsigned char> Wrap(const void* pChunk, std::size_t uLen, std::uint32_t uTimestamp,
                                    bool bMarker = false);

private:
    SRtpOptions m_stOptions;
    std::uint16_t m_uNextSequence;
};

}  // namespace packparse

#endif
