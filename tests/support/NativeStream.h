// CNativeStream: a native stream as a camera sends it, built for a test: the
// 40-byte head, then frames made by the packet writer. Each frame's bytes are
// kept on their own, so a test can name the frames it expects somewhere and
// join them.
//
//   tolmtest::CNativeStream st;
//   const std::size_t uHeader = st.Header();
//   const std::size_t uKey = st.KeyFrame(5000);
//   st.PFrame(800);
//   ... feed st.Head(), then st.All() ...
//   EXPECT_EQ(recorded, st.Join({uHeader, uKey}));
#ifndef TOLM_TEST_NATIVE_STREAM_H
#define TOLM_TEST_NATIVE_STREAM_H

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "MediaHeadBytes.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

namespace tolmtest {

class CNativeStream {
public:
    explicit CNativeStream(const packparse::SHeadInfo& stHead = packparse::SHeadInfo());

    const Bytes& Head() const { return m_vecHead; }

    // Each appends one frame and returns its index. Payloads are a pattern
    // of the frame's index, so no two frames are alike.
    std::size_t Header(std::size_t uConfigLen = 24);  // codec configuration (H.264 parameter sets)
    std::size_t KeyFrame(std::size_t uPayloadLen);
    std::size_t PFrame(std::size_t uPayloadLen);
    std::size_t Plain(std::size_t uPayloadLen);  // padding

    std::size_t Count() const { return m_vecFrames.size(); }
    const Bytes& Frame(std::size_t uIndex) const { return m_vecFrames.at(uIndex); }
    // The frames named, one after another.
    Bytes Join(std::initializer_list<std::size_t> listIndices) const;
    // Frames uFirst up to (not including) uEnd; uEnd past the last means all.
    Bytes Range(std::size_t uFirst, std::size_t uEnd = SIZE_MAX) const;
    Bytes All() const { return Range(0); }

private:
    std::size_t Append(std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec, std::size_t uPayloadLen);

    Bytes m_vecHead;
    packparse::CStreamWriter m_writer;
    std::uint64_t m_uNextTimestamp = 0;
    std::vector<Bytes> m_vecFrames;
};

// vecData cut into chunks of uSize bytes (the last one shorter).
std::vector<Bytes> Chunks(const Bytes& vecData, std::size_t uSize);

// Bytes one after another.
Bytes Concat(std::initializer_list<Bytes> listParts);

}  // namespace tolmtest

#endif
