// The byte sources the demuxers read: a live stream's source buffer and a
// file.
#ifndef ZPP_BYTE_SOURCES_H
#define ZPP_BYTE_SOURCES_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>
#include <memory>
#include <string>

#include "demux/Demuxer.h"
#include "platform/Platform.h"
#include "source/StreamBuffer.h"

namespace zpp {

class CBufferSource : public IByteSource {
public:
    // bEndIsFinal: after the end nothing more is read (libavformat asks
    // again after an end and must not block there).
    CBufferSource(std::shared_ptr<CStreamBuffer> pBuffer, bool bEndIsFinal)
        : m_pBuffer(std::move(pBuffer)), m_bEndIsFinal(bEndIsFinal)
    {
    }
    std::size_t Read(std::uint8_t* pDst, std::size_t nMax) override
    {
        if (m_bEnded) {
            return 0;
        }
        std::size_t n = m_pBuffer->Read(pDst, nMax);
        m_bEnded = n == 0 && m_bEndIsFinal;
        return n;
    }

private:
    std::shared_ptr<CStreamBuffer> m_pBuffer;
    bool m_bEndIsFinal;
    bool m_bEnded = false;
};

class CFileSource : public IByteSource {
public:
    explicit CFileSource(const std::string& strPath) : m_pFile(OpenFileUtf8(strPath.c_str(), "rb")) {}
    ~CFileSource() override
    {
        if (m_pFile != nullptr) {
            std::fclose(m_pFile);
        }
    }
    CFileSource(const CFileSource&) = delete;
    CFileSource& operator=(const CFileSource&) = delete;
    bool Ok() const { return m_pFile != nullptr; }
    std::size_t Read(std::uint8_t* pDst, std::size_t nMax) override
    {
        return m_pFile ? std::fread(pDst, 1, nMax, m_pFile) : 0;
    }
    bool Seek(std::int64_t nOffset) override { return m_pFile && SeekFile(m_pFile, nOffset); }

private:
    std::FILE* m_pFile;
};

// Bytes read ahead to tell what a stream is, handed out again before the
// rest of the source.
class CReplaySource : public IByteSource {
public:
    CReplaySource(std::vector<std::uint8_t> vecAhead, std::unique_ptr<IByteSource> pSource, bool bEndIsFinal)
        : m_vecAhead(std::move(vecAhead)), m_pSource(std::move(pSource)), m_bEndIsFinal(bEndIsFinal)
    {
    }
    std::size_t Read(std::uint8_t* pDst, std::size_t nMax) override
    {
        if (m_nOff < m_vecAhead.size()) {
            std::size_t n = std::min(nMax, m_vecAhead.size() - m_nOff);
            std::memcpy(pDst, m_vecAhead.data() + m_nOff, n);
            m_nOff += n;
            return n;
        }
        if (m_bEnded) {
            return 0;
        }
        std::size_t n = m_pSource->Read(pDst, nMax);
        m_bEnded = n == 0 && m_bEndIsFinal;
        return n;
    }

private:
    std::vector<std::uint8_t> m_vecAhead;
    std::size_t m_nOff = 0;
    std::unique_ptr<IByteSource> m_pSource;
    bool m_bEndIsFinal;
    bool m_bEnded = false;
};

}  // namespace zpp

#endif
