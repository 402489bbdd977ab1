// CParserHandle: one parser handle, fed as a caller feeds it, collecting the
// packets it hands out and checking every record's promises on the way.
#ifndef TOLM_TEST_PACKPARSE_PARSER_HANDLE_H
#define TOLM_TEST_PACKPARSE_PARSER_HANDLE_H

#include <cstddef>
#include <vector>

#include "Chunking.h"
#include "PackParse.h"
#include "TestStream.h"

namespace pptest {

// A packet as received, with a copy of its frame (the record's pointers are
// valid only until the next call).
struct SGot {
    ZENTANA_PACKET stPacket{};
    Bytes vecFrame;
    bool bInChunk = false;  // pData pointed into the chunk given
};

class CParserHandle {
public:
    // A parser for pHead (the writer's default head when null).
    explicit CParserHandle(int nBufSize = ZENTANA_DEFAULT_BUFFER_SIZE, const unsigned char* pHead = nullptr);
    ~CParserHandle();
    CParserHandle(const CParserHandle&) = delete;
    CParserHandle& operator=(const CParserHandle&) = delete;

    void* Handle() const { return m_hStream; }
    int LastError() const { return ZENTANA_GetLastErrorH(m_hStream); }

    // Feeds vecData in chunks, draining after each. Each chunk is copied into
    // one reused buffer, which is overwritten once the packets are drained:
    // the parser must keep nothing that points into it.
    std::vector<SGot> Feed(const Bytes& vecData, CChunking stChunking);
    // One chunk, then all packets it completes.
    std::vector<SGot> FeedChunk(const unsigned char* pData, std::size_t uLen);
    // The end of the input, then the packets it lets out.
    std::vector<SGot> End();

    // The span of the parser's own buffer seen so far: from the lowest to
    // the highest byte of packets that did not point into a chunk.
    std::size_t BufferSpanSeen() const;

private:
    // Every packet the parser hands out now; pData/uLen: the chunk it was last given.
    std::vector<SGot> Drain(const unsigned char* pData, std::size_t uLen);

    void* m_hStream = nullptr;
    int m_nBufSize;
    Bytes m_vecScratch;
    const unsigned char* m_pLow = nullptr;
    const unsigned char* m_pHigh = nullptr;
};

}  // namespace pptest

#endif
