// Test harness for the packet parser: varied streams made with the writer,
// chunkings, and a handle wrapper that feeds chunks as a caller does and
// collects the packets it gets back.
#ifndef TOLM_TEST_PACKPARSE_UTIL_H
#define TOLM_TEST_PACKPARSE_UTIL_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "PackParse.h"
#include "packparse/FrameHeader.h"
#include "packparse/NativeHead.h"

namespace pptest {

using Bytes = std::vector<unsigned char>;

// One frame as written: what its header says, and where it lies in the data.
struct SWritten {
    packparse::SFrameInfo stInfo;
    std::size_t uOffset = 0;
    std::size_t uLen = 0;
};

// A stream as the writer makes it: the head, then the frames.
struct SStream {
    std::array<unsigned char, packparse::kHeadSize> aHead{};
    Bytes vecData;  // the frames, without the head
    std::vector<SWritten> vecFrames;

    Bytes Frame(std::size_t i) const;
    // The data without frame i (a packet lost whole).
    Bytes Without(std::size_t i) const;
};

// Groups of a header packet, a key frame and P-frames, with audio, metadata
// and padding among them. Payloads are random and hold start codes and
// whole valid frame headers, which must not disturb the packet boundaries.
SStream MakeStream(std::uint32_t uSeed, std::size_t uGroups, std::size_t uMaxKeyFrame = 70000);

// Frames one payload of uLen random bytes at the end of stStream.
void AppendFrame(SStream& stStream, std::uint32_t uSequence, const packparse::SFrameInfo& stInfo, std::size_t uLen,
                 std::mt19937& rng);

// The sizes of successive chunks.
class CChunking {
public:
    static CChunking Fixed(std::size_t uSize);
    static CChunking Random(std::uint32_t uSeed, std::size_t uMax);
    static CChunking Whole() { return Fixed(SIZE_MAX); }
    std::size_t Next();
    std::string Name() const { return m_strName; }

private:
    std::size_t m_uFixed = 0;
    std::size_t m_uMax = 0;
    std::mt19937 m_rng;
    std::string m_strName;
};

// Test names and failure messages show a chunking by its name.
inline void PrintTo(const CChunking& stChunking, std::ostream* pOut)
{
    *pOut << stChunking.Name();
}

// A packet as received, with a copy of its frame (the record's pointers are
// valid only until the next call).
struct SGot {
    ZENTANA_PACKET stPacket{};
    Bytes vecFrame;
    bool bInChunk = false;  // pData pointed into the chunk given
};

// One parser handle, fed as a caller feeds it.
class CParser {
public:
    explicit CParser(int nBufSize = ZENTANA_DEFAULT_BUFFER_SIZE, const unsigned char* pHead = nullptr);
    ~CParser();
    CParser(const CParser&) = delete;
    CParser& operator=(const CParser&) = delete;

    void* Handle() const { return m_hStream; }
    int LastError() const { return ZENTANA_GetLastErrorH(m_hStream); }

    // Feeds vecData in chunks, draining after each. Each chunk is copied into
    // one reused buffer, which is overwritten once the packets are drained:
    // the parser must keep nothing that points into it.
    std::vector<SGot> Feed(const Bytes& vecData, CChunking stChunking);
    // One chunk, then all packets it completes.
    std::vector<SGot> FeedChunk(const unsigned char* pData, std::size_t uLen);

    // The span of the parser's own buffer seen so far: from the lowest to
    // the highest byte of packets that did not point into a chunk.
    std::size_t BufferSpanSeen() const;

private:
    void* m_hStream = nullptr;
    int m_nBufSize;
    Bytes m_vecScratch;
    const unsigned char* m_pLow = nullptr;
    const unsigned char* m_pHigh = nullptr;
};

// The default head of the writer.
std::array<unsigned char, packparse::kHeadSize> DefaultHead();

// Every packet of vecGot matches, in order, the frames of stStream listed in
// vecIndices (all frames when empty): frame bytes and header fields.
void ExpectFrames(const std::vector<SGot>& vecGot, const SStream& stStream, std::vector<std::size_t> vecIndices = {});

}  // namespace pptest

#endif
