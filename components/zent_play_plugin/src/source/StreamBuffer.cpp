/*
 * Carries bytes from writers to a reader through a fixed-size ring, under one mutex with a
 * condition variable for each side. Write appends behind the stored bytes and wakes readers; Read
 * takes from the head and wakes waiting writers when enough room is free. Allocate has to come
 * first, since a ring of size zero refuses every non-empty block.
 */
#include "source/StreamBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace zpp {

bool CStreamBuffer::Allocate(std::size_t nCapacity)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    try {
        std::vector<std::uint8_t>(nCapacity).swap(m_vecRing);
    } catch (const std::bad_alloc&) {
        m_vecRing.clear();
        return false;
    }
    m_nHead = 0;
    m_nUsed = 0;
    m_bEnd = false;
    return true;
}

bool CStreamBuffer::Write(const std::uint8_t* pData, std::size_t nSize, unsigned nWaitMs)
{
    {
        std::unique_lock<std::mutex> lock(m_mtx);
        const std::size_t nCap = m_vecRing.size();
        if (nSize > nCap) {
            return false;
        }
        if (nSize > nCap - m_nUsed && nWaitMs > 0 && !m_bAbort) {
            // Writers waiting with 500 and 300 bytes leave 300 here; at that much room both are
            // woken, and the larger one goes back to waiting if its block still does not fit.
            m_nRoomWanted = m_nRoomWaiters == 0 ? nSize : std::min(m_nRoomWanted, nSize);
            ++m_nRoomWaiters;
            m_cvRoom.wait_for(lock, std::chrono::milliseconds(nWaitMs),
                              [&] { return m_bAbort || nSize <= nCap - m_nUsed; });
            --m_nRoomWaiters;
        }
        // An abort fails only calls that allow waiting; with nWaitMs at 0 a block that fits is
        // still stored.
        if (nSize > nCap - m_nUsed || (nWaitMs > 0 && m_bAbort)) {
            return false;
        }
        // With capacity 10, head 7 and 2 bytes used, the tail is 9: a block of 4 puts one byte
        // there and three at the start.
        std::size_t nTail = (m_nHead + m_nUsed) % (nCap ? nCap : 1);
        std::size_t nFirst = std::min(nSize, nCap - nTail);
        std::memcpy(m_vecRing.data() + nTail, pData, nFirst);
        std::memcpy(m_vecRing.data(), pData + nFirst, nSize - nFirst);
        m_nUsed += nSize;
        m_nBytesIn += nSize;
        // New data after an end mark means the application started again.
        m_bEnd = false;
    }
    m_cvData.notify_all();
    return true;
}

std::size_t CStreamBuffer::Read(std::uint8_t* pDst, std::size_t nMax)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    m_cvData.wait(lock, [&] { return m_bAbort || m_bEnd || m_nUsed > 0; });
    // Tested before the data, so an abort leaves the stored bytes in place for reading after
    // Resume.
    if (m_bAbort) {
        return 0;
    }
    if (m_nUsed == 0) {
        // The end is reported once; a reader that asks again waits for new data.
        m_bEnd = false;
        return 0;
    }
    const std::size_t nCap = m_vecRing.size();
    std::size_t nTake = std::min(nMax, m_nUsed);
    std::size_t nFirst = std::min(nTake, nCap - m_nHead);
    std::memcpy(pDst, m_vecRing.data() + m_nHead, nFirst);
    std::memcpy(pDst + nFirst, m_vecRing.data(), nTake - nFirst);
    m_nHead = (m_nHead + nTake) % nCap;
    m_nUsed -= nTake;
    // A waiting writer is woken once its block fits, not for every read.
    const bool bRoom = m_nRoomWaiters > 0 && nCap - m_nUsed >= m_nRoomWanted;
    lock.unlock();
    if (bRoom) {
        m_cvRoom.notify_all();
    }
    return nTake;
}

void CStreamBuffer::SetEnd()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bEnd = true;
    }
    m_cvData.notify_all();
}

void CStreamBuffer::Abort()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_bAbort = true;
    }
    m_cvData.notify_all();
    m_cvRoom.notify_all();
}

void CStreamBuffer::Resume()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // Nobody needs waking: clearing the flag cannot make either wait condition true.
    m_bAbort = false;
}

void CStreamBuffer::Clear()
{
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        m_nHead = 0;
        m_nUsed = 0;
    }
    m_cvRoom.notify_all();
}

std::size_t CStreamBuffer::Used() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nUsed;
}

std::uint64_t CStreamBuffer::BytesIn() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_nBytesIn;
}

}  // namespace zpp
