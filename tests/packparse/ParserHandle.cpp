/*
 * Runs one parser handle through its life and collects the packets it hands out. Feed cuts the
 * data into chunks for FeedChunk; FeedChunk and End both finish in Drain, which empties the parser
 * before more input goes in. Drain checks each record and widens the address range that
 * BufferSpanSeen reports.
 */
#include "ParserHandle.h"

#include <algorithm>

#include <gtest/gtest.h>

using namespace packparse;

namespace pptest {

CParserHandle::CParserHandle(int nBufSize, const unsigned char* pHead) : m_nBufSize(nBufSize)
{
    const auto aHead = DefaultHead();
    m_hStream = ZENTANA_CreateStreamEx(nBufSize, pHead != nullptr ? pHead : aHead.data());
    // A failed creation is recorded but doesn't stop the test, so the destructor has to allow for
    // a null handle.
    EXPECT_NE(m_hStream, nullptr);
}

CParserHandle::~CParserHandle()
{
    if (m_hStream != nullptr) {
        EXPECT_EQ(ZENTANA_Destroy(m_hStream), 0);
    }
}

std::vector<SGot> CParserHandle::FeedChunk(const unsigned char* pData, std::size_t uLen)
{
    EXPECT_EQ(ZENTANA_InputData(m_hStream, pData, static_cast<unsigned int>(uLen)), 1);
    return Drain(pData, uLen);
}

// With no chunk to compare against, Drain counts these packets as lying outside one, so they widen
// the span seen.
std::vector<SGot> CParserHandle::End()
{
    EXPECT_EQ(ZENTANA_InputEnd(m_hStream), 1);
    return Drain(nullptr, 0);
}

std::vector<SGot> CParserHandle::Drain(const unsigned char* pData, std::size_t uLen)
{
    std::vector<SGot> vecGot;
    ZENTANA_PACKET stPacket{};
    int iResult;
    while ((iResult = ZENTANA_GetOnePacketEx(m_hStream, &stPacket)) == 0) {
        SGot stGot;
        stGot.stPacket = stPacket;
        // The record's promises, for every packet.
        EXPECT_GE(stPacket.nLength, static_cast<int>(kFrameOverhead));
        EXPECT_LE(stPacket.nLength, m_nBufSize);
        EXPECT_EQ(stPacket.pPayload, stPacket.pData + kFrameHeaderSize);
        EXPECT_EQ(stPacket.nPayloadLen, stPacket.nLength - static_cast<int>(kFrameOverhead));
        // Leaves before the copy below, which needs a real pointer and a positive length. It also
        // keeps a parser that repeats an empty record from looping here.
        if (stPacket.nLength <= 0 || stPacket.pData == nullptr) {
            ADD_FAILURE() << "empty packet record";
            break;
        }
        stGot.vecFrame.assign(stPacket.pData, stPacket.pData + stPacket.nLength);
        stGot.bInChunk =
            pData != nullptr && stPacket.pData >= pData && stPacket.pData + stPacket.nLength <= pData + uLen;
        if (!stGot.bInChunk) {
            // The range only grows over the life of the handle, with pEnd one past the last byte.
            const unsigned char* pEnd = stPacket.pData + stPacket.nLength;
            m_pLow = m_pLow == nullptr ? stPacket.pData : std::min(m_pLow, stPacket.pData);
            m_pHigh = m_pHigh == nullptr ? pEnd : std::max(m_pHigh, pEnd);
        }
        vecGot.push_back(std::move(stGot));
    }
    EXPECT_EQ(iResult, 1);
    return vecGot;
}

// Sizes from stChunking are cut to what is left: 10 bytes in chunks of 4 go in as 4, 4 and 2.
std::vector<SGot> CParserHandle::Feed(const Bytes& vecData, CChunking stChunking)
{
    std::vector<SGot> vecAll;
    std::size_t uPos = 0;
    while (uPos < vecData.size()) {
        const std::size_t uLen = std::min(stChunking.Next(), vecData.size() - uPos);
        m_vecScratch.assign(vecData.begin() + uPos, vecData.begin() + uPos + uLen);
        auto vecGot = FeedChunk(m_vecScratch.data(), uLen);
        std::fill(m_vecScratch.begin(), m_vecScratch.end(), 0xB7);
        for (auto& st : vecGot) {
            vecAll.push_back(std::move(st));
        }
        uPos += uLen;
    }
    return vecAll;
}

std::size_t CParserHandle::BufferSpanSeen() const
{
    return m_pLow == nullptr ? 0 : static_cast<std::size_t>(m_pHigh - m_pLow);
}

}  // namespace pptest
