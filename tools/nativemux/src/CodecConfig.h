// Byte-level work on codec data that libavformat hands over: finding NAL
// units, OBUs and MPEG-4 start codes, collecting the codec configuration a
// header packet carries, and building ADTS headers. Pure functions, no
// libav calls, so they behave the same whatever the container was.
#ifndef NATIVEMUX_CODEC_CONFIG_H
#define NATIVEMUX_CODEC_CONFIG_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace nativemux {
namespace detail {

using Bytes = std::vector<unsigned char>;

// ---- Annex B (H.264, H.265) -------------------------------------------------

struct SNal {
    const unsigned char* p = nullptr;  // the NAL unit, without start code
    std::size_t n = 0;
};

// True when the data begins with a start code (00 00 01 or 00 00 00 01).
bool StartsWithStartCode(const unsigned char* p, std::size_t n);

// The NAL units of an Annex B byte stream; zero bytes in front of a start
// code belong to it, not to the NAL unit before.
std::vector<SNal> SplitAnnexB(const unsigned char* p, std::size_t n);

enum class EVideoKind { H264, H265, Mpeg4, Mjpeg, Av1 };

// The parameter sets a decoder needs to start (H.264: SPS, PPS; H.265: VPS,
// SPS, PPS), kept per NAL type. An access unit that carries some types
// replaces what was known of those types and leaves the others.
class CParameterSets {
public:
    explicit CParameterSets(EVideoKind eKind) : m_eKind(eKind) {}

    // Takes the parameter sets of Annex B data (an access unit or Annex B
    // extradata); true when it held any.
    bool Update(const unsigned char* p, std::size_t n);

    // The sets in decoding order, each behind 00 00 00 01.
    Bytes AnnexB() const;
    bool Empty() const;

private:
    EVideoKind m_eKind;
    std::vector<Bytes> m_vecByType[3];  // H.264: -, SPS, PPS; H.265: VPS, SPS, PPS
};

// True when the access unit starts a group a decoder can join at: an IDR
// picture (H.264), an IRAP picture (H.265).
bool HasRandomAccessNal(EVideoKind eKind, const unsigned char* p, std::size_t n);

// ---- MPEG-4 Visual ------------------------------------------------------------

// The configuration headers (visual object sequence, visual object, VOL,
// user data) in front of the first GOV or VOP of the data; empty when no VOL
// header is among them.
Bytes Mpeg4Headers(const unsigned char* p, std::size_t n);

// ---- AV1 ------------------------------------------------------------------------

// The sequence header OBU among low-overhead OBUs (or behind the 4-byte av1C
// record of MP4 and Matroska extradata), written with its size field; empty
// when there is none or the OBUs are malformed.
Bytes Av1SequenceHeader(const unsigned char* p, std::size_t n);

// A temporal unit as the low-overhead bitstream format has it, so that units
// can be joined: a temporal delimiter first (MP4 and Matroska drop it), every
// OBU with its size field (MP4 may leave it off the last). False when the
// OBUs do not add up.
bool Av1NormalizeTemporalUnit(const unsigned char* p, std::size_t n, Bytes& vecOut);

// ---- AAC --------------------------------------------------------------------------

// What an ADTS header needs, read from an AudioSpecificConfig.
struct SAdtsConfig {
    unsigned uProfile = 0;  // object type - 1
    unsigned uFrequencyIndex = 0;
    unsigned uChannelConfig = 0;
};

// Reads an AudioSpecificConfig. False, with the reason, for one ADTS cannot
// describe (object types beyond AAC LTP, an explicit sampling rate outside
// the table, channels given by a program config element).
bool ReadAudioSpecificConfig(const unsigned char* p, std::size_t n, SAdtsConfig& stOut, std::string& strWhy);

// The 7-byte ADTS header (no CRC) for a raw frame of uPayload bytes; false
// when the frame is too long for ADTS's 13-bit length.
bool BuildAdtsHeader(const SAdtsConfig& stConfig, std::size_t uPayload, unsigned char* pOut);

// True when the data begins with an ADTS header whose frame fits the data.
bool StartsWithAdts(const unsigned char* p, std::size_t n);

}  // namespace detail
}  // namespace nativemux

#endif
