// Constants of the native stream format: head and frame layout, packet types,
// flags, codecs, system formats and encoding types. The parser, the writer and
// the tools share them; docs/native-stream-format.md describes each byte.
#ifndef PACKPARSE_NATIVE_FORMAT_H
#define PACKPARSE_NATIVE_FORMAT_H

#include <cstddef>
#include <cstdint>

namespace packparse {

// ---- Native stream head -------------------------------------------------
constexpr std::size_t kHeadSize = 40;
constexpr std::uint16_t kHeadVersion = 0x0102;     // written
constexpr std::uint16_t kHeadVersionMin = 0x0102;  // first version with framed packets
constexpr std::uint16_t kHeadVersionMax = 0x01FF;  // same major version: same frames
constexpr std::uint8_t kPackingFramed = 0x81;      // head byte 24
constexpr std::uint16_t kHeadLength = 40;          // head bytes 38..39

// Head byte offsets.
constexpr std::size_t kHeadOffVersion = 4;
constexpr std::size_t kHeadOffSystemFormat = 8;
constexpr std::size_t kHeadOffEncodeType = 10;
constexpr std::size_t kHeadOffWidth = 12;
constexpr std::size_t kHeadOffHeight = 14;
constexpr std::size_t kHeadOffFrameRate = 16;
constexpr std::size_t kHeadOffPacking = 24;
constexpr std::size_t kHeadOffHeadLength = 38;

// The flag as it stands in the first four bytes: written "IMTZ"; the older
// writers' "4HTZ" and "4MTZ" are read alike.
constexpr char kHeadFlag[4] = {'I', 'M', 'T', 'Z'};
constexpr char kHeadFlagH4[4] = {'4', 'H', 'T', 'Z'};
constexpr char kHeadFlagM4[4] = {'4', 'M', 'T', 'Z'};
// The system media head that a record file may end with.
constexpr char kSystemHeadFlag[4] = {'Q', 'T', 'L', 'M'};

// ---- Frames ---------------------------------------------------------------
// header (32) + payload + trailer (4, a copy of the header check)
constexpr std::size_t kFrameHeaderSize = 32;
constexpr std::size_t kFrameTrailerSize = 4;
constexpr std::size_t kFrameOverhead = kFrameHeaderSize + kFrameTrailerSize;
// A frame's length must fit a signed 32-bit length.
constexpr std::uint32_t kMaxPayload = 0x7FFFFFFFu - kFrameOverhead;

constexpr unsigned char kStartCode[4] = {0xB7, 'Z', 'F', 'R'};

// Frame header byte offsets.
constexpr std::size_t kFrameOffType = 4;
constexpr std::size_t kFrameOffFlags = 5;
constexpr std::size_t kFrameOffCodec = 6;
constexpr std::size_t kFrameOffPayloadLen = 8;
constexpr std::size_t kFrameOffSequence = 12;
constexpr std::size_t kFrameOffTimestamp = 16;
constexpr std::size_t kFrameOffDuration = 24;
constexpr std::size_t kFrameOffCheck = 28;  // CRC-32C of bytes 0..27

// ---- Packet types -----------------------------------------------------------
enum EPacketType : std::uint8_t {
    kTypePlain = 0,     // padding or private data
    kTypeHeader = 1,    // codec configuration
    kTypeAudio = 2,     // one audio frame
    kTypeVideo = 3,     // one video frame
    kTypeMetadata = 4,  // timed metadata
};

// ---- Frame flags ------------------------------------------------------------
constexpr std::uint8_t kFlagKeyFrame = 0x01;       // video: starts a group
constexpr std::uint8_t kFlagDiscontinuity = 0x02;  // timestamps do not continue
constexpr std::uint8_t kFlagEncrypted = 0x04;      // payload encrypted (packparse/FrameCipher.h)

// ---- Codecs (frame header bytes 6..7) -----------------------------------------
// Video codecs share their values with the head's encoding type.
enum ECodec : std::uint16_t {
    kCodecNone = 0x0000,  // padding, or not stated
    kCodecH264 = 0x0100,
    kCodecH265 = 0x0002,
    kCodecMpeg4 = 0x0003,  // MPEG-4 Visual (ISO/IEC 14496-2)
    kCodecMjpeg = 0x0004,
    kCodecAv1 = 0x0005,
    kCodecG711A = 0x1001,
    kCodecG711U = 0x1002,
    kCodecG726 = 0x1003,
    kCodecAacAdts = 0x1004,
    kCodecJson = 0x2001,     // UTF-8 JSON text
    kCodecPrivate = 0x3001,  // private data of the writer
};

// ---- Head values --------------------------------------------------------------
// Encoding type (head bytes 10..11): the stream's video codec.
enum EEncodeType : std::uint16_t {
    kEncodeNotStated = 0x0000,  // the header packet names the codec
    kEncodeH264 = kCodecH264,
    kEncodeH265 = kCodecH265,
    kEncodeMpeg4 = kCodecMpeg4,
    kEncodeMjpeg = kCodecMjpeg,
    kEncodeAv1 = kCodecAv1,
    kEncodeNoVideo = 0x0006,  // audio and metadata only
};

// System format (head bytes 8..9): how the stream travelled from its source.
enum ESystemFormat : std::uint16_t {
    kSystemNotStated = 0x0000,
    kSystemByteStream = 0x0002,  // frames back to back (TCP, file)
    kSystemDatagram = 0x0003,    // whole frames in each datagram (UDP)
    kSystemRtp = 0x0004,         // each block behind an RTP header
    kSystemMulticast = 0x0005,   // whole frames in each multicast datagram
    kSystemStored = 0x8001,      // read back from storage
};

}  // namespace packparse

#endif
