/*
 * Builds RTP packets around chunks of payload. The constructor trims the options once, and
 * HeaderSize and Wrap then rely on those limits to size and fill the packet. Each Wrap call uses
 * up one sequence number, so calls must follow sending order.
 */
#include "packparse/RtpWrapper.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "ByteOrder.h"

namespace packparse {

CRtpWrapper::CRtpWrapper(SRtpOptions stOptions)
    : m_stOptions(std::move(stOptions)), m_uNextSequence(m_stOptions.uFirstSequence)
{
    // The count shares the first header byte and has four bits; a 16th entry would set the
    // extension bit 0x10.
    if (m_stOptions.vecCsrc.size() > 15) {
        m_stOptions.vecCsrc.resize(15);
    }
    // The extension length is sent as a 16-bit count of words.
    if (m_stOptions.vecExtension.size() > 0xFFFF) {
        m_stOptions.vecExtension.resize(0xFFFF);
    }
}

std::size_t CRtpWrapper::HeaderSize() const noexcept
{
    // With two CSRCs and three extension words: 12 + 8 + 4 + 12 = 36 bytes.
    std::size_t uSize = 12 + 4 * m_stOptions.vecCsrc.size();
    if (m_stOptions.bExtension) {
        uSize += 4 + 4 * m_stOptions.vecExtension.size();
    }
    return uSize;
}

std::vector<unsigned char> CRtpWrapper::Wrap(const void* pChunk, std::size_t uLen, std::uint32_t uTimestamp,
                                             bool bMarker)
{
    const SRtpOptions& st = m_stOptions;
    // The vector starts zeroed, so only the last padding byte needs writing later.
    std::vector<unsigned char> vecOut(HeaderSize() + uLen + st.uPadding);
    unsigned char* p = vecOut.data();
    p[0] = static_cast<unsigned char>(0x80 | (st.uPadding > 0 ? 0x20 : 0) | (st.bExtension ? 0x10 : 0) |
                                      st.vecCsrc.size());
    p[1] = static_cast<unsigned char>((bMarker ? 0x80 : 0) | (st.uPayloadType & 0x7F));
    StoreBe16(p + 2, m_uNextSequence++);
    StoreBe32(p + 4, uTimestamp);
    StoreBe32(p + 8, st.uSsrc);
    p += 12;
    for (std::uint32_t uCsrc : st.vecCsrc) {
        StoreBe32(p, uCsrc);
        p += 4;
    }
    if (st.bExtension) {
        StoreBe16(p, st.uExtensionProfile);
        StoreBe16(p + 2, static_cast<std::uint16_t>(st.vecExtension.size()));
        p += 4;
        for (std::uint32_t uWord : st.vecExtension) {
            StoreBe32(p, uWord);
            p += 4;
        }
    }
    if (uLen > 0) {
        std::memcpy(p, pChunk, uLen);
        p += uLen;
    }
    if (st.uPadding > 0) {
        // Zeros, the last byte counting them all.
        p[st.uPadding - 1] = st.uPadding;
    }
    return vecOut;
}

}  // namespace packparse
