// RTP (RFC 3550) for the native stream: the sender cuts each frame into
// packets, the receiver checks each packet and finds its payload.
#ifndef TPLAY_RTP_H
#define TPLAY_RTP_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace tplay {

constexpr std::size_t kRtpHeaderLen = 12;
constexpr std::size_t kRtpMaxPayload = 1400;  // with IP and UDP headers well inside a 1500-byte MTU
constexpr std::uint8_t kRtpPayloadType = 96;  // dynamic: the stream is no registered RTP format
constexpr std::uint32_t kRtpClockRate = 90000;

// Packets of one RTP stream: version 2, payload type 96, a random SSRC, a
// sequence number one up per packet from a random start, timestamps in
// 90 kHz units from the unit's microseconds plus a random offset, the marker
// bit on the last packet of each unit (a frame, or the stream head).
class CRtpPacketiser {
public:
    CRtpPacketiser();

    // Calls fnSend(packet, length) for each packet of the unit, in order;
    // false as soon as fnSend returns false. A unit of 0 bytes gives no
    // packet.
    bool Packetise(const unsigned char* pUnit, std::size_t nLen, std::uint64_t uTimestampUs,
                   const std::function<bool(const unsigned char*, std::size_t)>& fnSend);

    std::uint32_t Ssrc() const { return m_uSsrc; }

private:
    std::uint32_t m_uSsrc = 0;
    std::uint16_t m_uSequence = 0;
    std::uint32_t m_uTimestampOffset = 0;
    std::vector<unsigned char> m_vecPacket;
};

// The 90 kHz RTP time of a time in microseconds (modulo 2^32).
std::uint32_t RtpTime(std::uint64_t uTimestampUs);

struct SRtpPacket {
    std::uint8_t uPayloadType = 0;
    bool bMarker = false;
    std::uint16_t uSequence = 0;
    std::uint32_t uTimestamp = 0;
    std::uint32_t uSsrc = 0;
    const unsigned char* pPayload = nullptr;  // inside the datagram
    std::size_t nPayloadLen = 0;
};

// Reads one datagram as an RTP packet. false unless it is version 2 and its
// CSRC list, header extension and padding all lie inside the datagram with
// at least one byte of payload left; nothing outside the datagram is read.
bool ParseRtp(const unsigned char* pData, std::size_t nLen, SRtpPacket& stPacket);

}  // namespace tplay

#endif
