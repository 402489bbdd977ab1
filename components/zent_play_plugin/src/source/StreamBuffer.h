// CStreamBuffer: the source buffer of a live stream. The application's input
// thread writes whole blocks or nothing; the player's decode thread reads
// (through its demuxer's byte source). A
// block that does not fit is refused, so the application can retry it, or
// waited for: the reader wakes a waiting writer once the block fits.
#ifndef ZPP_STREAM_BUFFER_H
#define ZPP_STREAM_BUFFER_H

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <chrono>
#include <vector>

namespace zpp {

class CStreamBuffer {
public:
    // Allocates the ring; false when memory runs out.
    bool Allocate(std::size_t nCapacity);
    std::size_t Capacity() const { return m_vecRing.size(); }

    // Takes the whole block, or nothing when it does not fit (false). With
    // nWaitMs, waits up to that long for room first; an abort ends the wait.
    bool Write(const std::uint8_t* pData, std::size_t nSize, unsigned nWaitMs = 0);
    // Blocks until data, the end of the stream or an abort; returns the bytes
    // read, 0 at the end (once) or after an abort.
    std::size_t Read(std::uint8_t* pDst, std::size_t nMax);

    // No more data will come: readers get the rest, then 0.
    void SetEnd();
    // Wakes readers and makes them return 0 until Resume.
    void Abort();
    void Resume();
    // Drops what is stored (not the end mark).
    void Clear();

    std::size_t Used() const;
    std::uint64_t BytesIn() const;

private:
    mutable std::mutex m_mtx;
    std::condition_variable m_cvData;
    std::condition_variable m_cvRoom;
    std::size_t m_nRoomWaiters = 0;
    std::size_t m_nRoomWanted = 0;  // the smallest block a writer waits to place
    std::vector<std::uint8_t> m_vecRing;
    std::size_t m_nHead = 0;  // next byte to read
    std::size_t m_nUsed = 0;
    std::uint64_t m_nBytesIn = 0;
    bool m_bEnd = false;
    bool m_bAbort = false;
};

}  // namespace zpp

#endif
