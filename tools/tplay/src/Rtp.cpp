/*
 * Cuts a unit of bytes into RTP packets and checks received datagrams back into header fields and
 * a payload. Packetise builds each packet in one buffer the object reuses, so the pointer given to
 * fnSend holds that packet only until the next one is built. ParseRtp copies no payload: its
 * pointer leads into the caller's datagram, which must outlive it.
 */
#include "Rtp.h"

#include <algorithm>
#include <chrono>
#include <random>

namespace tplay {

namespace {

void PutBe16(unsigned char* p, std::uint16_t u)
{
    p[0] = static_cast<unsigned char>(u >> 8);
    p[1] = static_cast<unsigned char>(u);
}

void PutBe32(unsigned char* p, std::uint32_t u)
{
    p[0] = static_cast<unsigned char>(u >> 24);
    p[1] = static_cast<unsigned char>(u >> 16);
    p[2] = static_cast<unsigned char>(u >> 8);
    p[3] = static_cast<unsigned char>(u);
}

std::uint16_t GetBe16(const unsigned char* p)
{
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}

std::uint32_t GetBe32(const unsigned char* p)
{
    // The top byte is widened before the shift, since as a plain int a value of 128 or more would
    // reach the sign bit.
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

// RFC 3550 asks for random starting values, so that two streams of one
// source do not collide and the values give nothing away.
std::uint32_t RandomWord(std::mt19937& gen)
{
    return static_cast<std::uint32_t>(gen());
}

std::mt19937 SeededGenerator()
{
    std::uint32_t uSeed = 0;
    try {
        std::random_device rd;
        uSeed = rd();
    } catch (...) {
        // No entropy source: the clock still varies from run to run.
    }
    uSeed ^= static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    return std::mt19937(uSeed);
}

}  // namespace

// Whole seconds and the remainder are scaled apart: 1500000 microseconds give 90000 + 45000 =
// 135000 ticks. The cast to 32 bits makes the result wrap after about 13 hours.
std::uint32_t RtpTime(std::uint64_t uTimestampUs)
{
    // Split so that the product cannot overflow for any timestamp.
    const std::uint64_t uTicks =
        (uTimestampUs / 1000000u) * kRtpClockRate + (uTimestampUs % 1000000u) * kRtpClockRate / 1000000u;
    return static_cast<std::uint32_t>(uTicks);
}

CRtpPacketiser::CRtpPacketiser()
{
    std::mt19937 gen = SeededGenerator();
    m_uSsrc = RandomWord(gen);
    m_uSequence = static_cast<std::uint16_t>(RandomWord(gen));
    m_uTimestampOffset = RandomWord(gen);
    m_vecPacket.resize(kRtpHeaderLen + kRtpMaxPayload);
}

bool CRtpPacketiser::Packetise(const unsigned char* pUnit, std::size_t nLen, std::uint64_t uTimestampUs,
                               const std::function<bool(const unsigned char*, std::size_t)>& fnSend)
{
    const std::uint32_t uTimestamp = m_uTimestampOffset + RtpTime(uTimestampUs);
    for (std::size_t nAt = 0; nAt < nLen;) {
        // A unit of 3000 bytes goes out as 1400, 1400 and 200, with the marker on the third.
        const std::size_t nPiece = std::min(kRtpMaxPayload, nLen - nAt);
        const bool bLast = nAt + nPiece == nLen;
        unsigned char* p = m_vecPacket.data();
        p[0] = 0x80;  // version 2, no padding, no extension, no CSRC
        p[1] = static_cast<unsigned char>((bLast ? 0x80 : 0x00) | kRtpPayloadType);
        // Moves on even when fnSend then fails, and wraps from 65535 to 0.
        PutBe16(p + 2, m_uSequence++);
        PutBe32(p + 4, uTimestamp);
        PutBe32(p + 8, m_uSsrc);
        std::copy(pUnit + nAt, pUnit + nAt + nPiece, p + kRtpHeaderLen);
        if (!fnSend(p, kRtpHeaderLen + nPiece)) {
            return false;
        }
        nAt += nPiece;
    }
    return true;
}

bool ParseRtp(const unsigned char* pData, std::size_t nLen, SRtpPacket& stPacket)
{
    if (pData == nullptr || nLen <= kRtpHeaderLen || (pData[0] >> 6) != 2) {
        return false;
    }
    // The low four bits count 4-byte CSRC entries: a first byte of 0x82 gives 12 + 8 = 20.
    std::size_t nHeaders = kRtpHeaderLen + 4u * (pData[0] & 0x0Fu);
    if (nHeaders >= nLen) {
        return false;
    }
    if ((pData[0] & 0x10u) != 0) {
        // The extension's own 4 bytes must be inside before its length is read.
        if (nHeaders + 4 > nLen) {
            return false;
        }
        // The length field counts 4-byte words after the extension's first 4 bytes, so a value of
        // 2 adds 12.
        nHeaders += 4 + 4u * GetBe16(pData + nHeaders + 2);
        if (nHeaders >= nLen) {
            return false;
        }
    }
    std::size_t nPadding = 0;
    if ((pData[0] & 0x20u) != 0) {
        // The last byte counts the padding, itself included.
        nPadding = pData[nLen - 1];
        // With 8 bytes after the headers, a padding of 7 leaves one payload byte and 8 is refused.
        if (nPadding == 0 || nPadding >= nLen - nHeaders) {
            return false;
        }
    }
    // stPacket is written only from here on, so a refused datagram leaves it untouched.
    stPacket.uPayloadType = static_cast<std::uint8_t>(pData[1] & 0x7Fu);
    stPacket.bMarker = (pData[1] & 0x80u) != 0;
    stPacket.uSequence = GetBe16(pData + 2);
    stPacket.uTimestamp = GetBe32(pData + 4);
    stPacket.uSsrc = GetBe32(pData + 8);
    stPacket.pPayload = pData + nHeaders;
    stPacket.nPayloadLen = nLen - nHeaders - nPadding;
    return true;
}

}  // namespace tplay
