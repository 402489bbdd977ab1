/*
 * Turns fuzz input into a native stream, and real frames into such input. AppendFrame writes one
 * frame record in the byte order Build reads, so a field changed in one must change in the other.
 * Build runs the records in turn against a growing buffer, which later damage records can alter
 * after the frames' checks were computed.
 */
#include "NativeProgram.h"

#include <algorithm>

#include "packparse/FrameHeader.h"

namespace tolmfuzz {

namespace nativeprog {

namespace {

// Low byte first; bits above nBytes are dropped.
void Put(Bytes& v, std::uint64_t uValue, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        v.push_back(static_cast<std::uint8_t>(uValue >> (8 * i)));
    }
}

}  // namespace

void AppendFrame(Bytes& vecProgram, std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec,
                 std::uint32_t uTimestampUs, std::uint32_t uDurationUs, const std::uint8_t* pPayload, std::size_t uLen)
{
    const bool bLarge = uLen > 0xFFFF;
    // Rounds up, so 70000 bytes give 274 units.
    const std::size_t uUnits = bLarge ? (uLen + 255) / 256 : uLen;
    vecProgram.push_back(static_cast<std::uint8_t>(kFrame | (bLarge ? 0x80 : 0)));
    vecProgram.push_back(uType);
    vecProgram.push_back(uFlags);
    Put(vecProgram, uCodec, 2);
    // Sequence step of one; Build reads but ignores it for the first frame.
    vecProgram.push_back(1);
    Put(vecProgram, uTimestampUs, 4);
    Put(vecProgram, uDurationUs / 100, 2);
    Put(vecProgram, std::min<std::size_t>(uUnits, 0xFFFF), 2);
    vecProgram.insert(vecProgram.end(), pPayload, pPayload + uLen);
}

SStream Build(CFuzzBytes& in, std::uint32_t uFirstSequence)
{
    SStream st;
    std::uint32_t uSequence = uFirstSequence;
    bool bFirst = true;
    while (!in.Empty() && st.vecBytes.size() < kMaxStream) {
        const std::uint8_t uOp = in.Byte();
        // 0x80 is a multiple of four, so the large-length bit leaves the record kind unchanged.
        switch (uOp % kRecordKinds) {
        case kFrame: {
            packparse::SFrameInfo stInfo;
            stInfo.uType = in.Byte();
            stInfo.uFlags = in.Byte();
            stInfo.uCodec = in.U16();
            const auto nStep = static_cast<std::int8_t>(in.Byte());
            // Sign extension makes a step of -1 add 0xFFFFFFFF, which wraps to one less.
            uSequence = bFirst ? uSequence : uSequence + static_cast<std::uint32_t>(static_cast<std::int32_t>(nStep));
            bFirst = false;
            stInfo.uSequence = uSequence;
            stInfo.uTimestamp = in.U32();
            stInfo.uDuration = static_cast<std::uint32_t>(in.U16()) * 100;
            const std::size_t uUnits = in.U16();
            // The inner min stops the subtraction wrapping; with no room left, a frame with an
            // empty payload is still written.
            const std::size_t uRoom = kMaxStream - std::min(kMaxStream, st.vecBytes.size() + packparse::kFrameOverhead);
            const std::size_t uLen = std::min((uOp & 0x80) != 0 ? uUnits * 256 : uUnits, uRoom);
            Bytes vecPayload = in.Take(uLen);
            // Zero-fills when the input runs short, so the payload matches the encoded length.
            vecPayload.resize(uLen);
            const std::size_t uAt = st.vecBytes.size();
            st.vecBytes.resize(uAt + packparse::kFrameOverhead + uLen);
            const std::uint32_t uCheck =
                packparse::CFrameHeader::Encode(stInfo, static_cast<std::uint32_t>(uLen), &st.vecBytes[uAt]);
            std::copy(vecPayload.begin(), vecPayload.end(), st.vecBytes.begin() + uAt + packparse::kFrameHeaderSize);
            unsigned char* pTrailer = &st.vecBytes[uAt + packparse::kFrameHeaderSize + uLen];
            for (int i = 0; i < 4; ++i) {
                pTrailer[i] = static_cast<unsigned char>(uCheck >> (8 * i));
            }
            break;
        }
        case kJunk: {
            const Bytes vec = in.Take(in.Byte());
            st.vecBytes.insert(st.vecBytes.end(), vec.begin(), vec.end());
            break;
        }
        case kChunk:
            // Adding one keeps the block size above zero.
            st.vecChunks.emplace_back(st.vecBytes.size(), 1 + in.U16());
            break;
        default:
            if (!st.vecBytes.empty()) {
                // The mask is 1 to 255, so the byte always changes; the 16-bit index reaches only
                // the first 65536 bytes.
                st.vecBytes[in.U16() % st.vecBytes.size()] ^= static_cast<std::uint8_t>(1 + in.Byte() % 255);
            }
            break;
        }
    }
    return st;
}

}  // namespace nativeprog

}  // namespace tolmfuzz
