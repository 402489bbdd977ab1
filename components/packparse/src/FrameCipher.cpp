/*
 * Encrypts and decrypts frame payloads by XORing them with AES-encrypted counter blocks. SetKey
 * must succeed first: it creates the AES context and derives the check value that key blocks
 * carry. Apply then builds each counter block from the frame's sequence number, timestamp and a
 * block count, so a reader needs only the key and the frame header to repeat the key stream.
 * AppendSealed joins these steps for writing and hands the finished payload to the stream writer.
 */
#include "packparse/FrameCipher.h"

#include <algorithm>
#include <cstring>

#include "ByteOrder.h"
#include "packparse/StreamWriter.h"

extern "C" {
#include <libavutil/aes.h>
#include <libavutil/mem.h>
}

namespace packparse {

namespace {

// Blocks of key stream made per call into the AES.
constexpr int kBatch = 64;
constexpr std::size_t kBlock = 16;

// A counter block whose counter part (bytes 12..15) no payload reaches: a
// payload of at most kMaxPayload bytes uses counters below 2^27. Its
// encryption is the key check value, so the check gives away no key stream.
constexpr std::uint8_t kCheckBlock[kBlock] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                              0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

void StoreBe64(std::uint8_t* p, std::uint64_t v)
{
    for (int i = 7; i >= 0; --i) {
        p[i] = static_cast<std::uint8_t>(v);
        v >>= 8;
    }
}

}  // namespace

void WipeBytes(void* p, std::size_t n) noexcept
{
    // Writes through a volatile pointer may not be optimised away, even when the buffer is never
    // read again.
    volatile std::uint8_t* q = static_cast<volatile std::uint8_t*>(p);
    while (n-- > 0) {
        *q++ = 0;
    }
}

CFrameCipher::~CFrameCipher()
{
    Clear();
}

std::size_t CFrameCipher::KeyLength(std::uint8_t uCipher) noexcept
{
    switch (uCipher) {
    case kCipherAes128Ctr:
        return 16;
    case kCipherAes256Ctr:
        return 32;
    default:
        return 0;
    }
}

void CFrameCipher::Clear() noexcept
{
    if (m_pAes != nullptr) {
        // The context's size is libavutil's; keying it again with zeros
        // overwrites every round key it holds before the memory is freed.
        const std::uint8_t arrZero[32] = {};
        av_aes_init(m_pAes, arrZero, 256, 0);
        // Also sets the pointer to null, so HasKey turns false and a second Clear skips this
        // branch.
        av_freep(&m_pAes);
    }
    m_uCipher = kCipherNone;
    m_stBlock = SKeyBlock{};
}

bool CFrameCipher::SetKey(std::uint8_t uCipher, const void* pKey, std::size_t nLen) noexcept
{
    // The old key goes before the new one is checked, so a failed call leaves no key at all.
    Clear();
    const std::size_t nNeed = KeyLength(uCipher);
    if (nNeed == 0 || nLen != nNeed || pKey == nullptr) {
        return false;
    }
    m_pAes = av_aes_alloc();
    if (m_pAes == nullptr) {
        return false;
    }
    // The length is passed in bits (16 bytes give 128). The final 0 selects encryption, which
    // counter mode uses in both directions.
    if (av_aes_init(m_pAes, static_cast<const std::uint8_t*>(pKey), static_cast<int>(nLen * 8), 0) != 0) {
        Clear();
        return false;
    }
    m_uCipher = uCipher;
    std::uint8_t arrCheck[kBlock];
    // Needs the context keyed just above. Only the first 8 of the 16 encrypted bytes are kept as
    // the check value.
    Blocks(arrCheck, kCheckBlock, 1);
    m_stBlock.uCipher = uCipher;
    std::memcpy(m_stBlock.arrCheck.data(), arrCheck, kKeyCheckSize);
    return true;
}

void CFrameCipher::Blocks(std::uint8_t* pOut, const std::uint8_t* pIn, int nCount) const noexcept
{
    // Electronic code book over counter blocks: counter mode's key stream.
    av_aes_crypt(m_pAes, pOut, pIn, nCount, nullptr, 0);
}

void CFrameCipher::Apply(std::uint32_t uSequence, std::uint64_t uTimestamp, std::uint8_t* p,
                         std::size_t n) const noexcept
{
    if (m_pAes == nullptr) {
        return;
    }
    std::uint8_t arrCounters[kBatch * kBlock];
    std::uint8_t arrStream[kBatch * kBlock];
    // Restarts at 0 on every call, so a payload has to be passed whole; a second call for its rest
    // would repeat the key stream from the start.
    std::uint32_t uCounter = 0;
    while (n > 0) {
        // Rounds up to whole blocks, at most 64 a pass: 1030 bytes take 64 blocks (1024 bytes),
        // then 1 block of which 6 bytes are used.
        const std::size_t nBlocks = std::min<std::size_t>(kBatch, (n + kBlock - 1) / kBlock);
        for (std::size_t i = 0; i < nBlocks; ++i) {
            std::uint8_t* pBlock = arrCounters + i * kBlock;
            StoreBe32(pBlock, uSequence);
            StoreBe64(pBlock + 4, uTimestamp);
            StoreBe32(pBlock + 12, uCounter++);
        }
        Blocks(arrStream, arrCounters, static_cast<int>(nBlocks));
        const std::size_t nBytes = std::min(n, nBlocks * kBlock);
        for (std::size_t i = 0; i < nBytes; ++i) {
            p[i] ^= arrStream[i];
        }
        p += nBytes;
        n -= nBytes;
    }
    WipeBytes(arrStream, sizeof(arrStream));
}

void CFrameCipher::WriteKeyBlock(std::uint8_t* p) const noexcept
{
    std::memset(p, 0, kKeyBlockSize);
    p[0] = m_stBlock.uCipher;
    std::memcpy(p + 8, m_stBlock.arrCheck.data(), kKeyCheckSize);
}

bool CFrameCipher::ReadKeyBlock(const std::uint8_t* p, std::size_t n, SKeyBlock& stBlock) noexcept
{
    if (p == nullptr || n < kKeyBlockSize || KeyLength(p[0]) == 0) {
        return false;
    }
    // WriteKeyBlock leaves bytes 1..7 zero, so any other value there means this is no key block.
    // stBlock is written only after this check.
    for (std::size_t i = 1; i < 8; ++i) {
        if (p[i] != 0) {
            return false;
        }
    }
    stBlock.uCipher = p[0];
    std::memcpy(stBlock.arrCheck.data(), p + 8, kKeyCheckSize);
    return true;
}

bool CFrameCipher::AppendSealed(CStreamWriter& writer, const SFrameInfo& stInfo, const void* pPayload, std::size_t nLen,
                                std::vector<unsigned char>& vecOut) const
{
    if (m_pAes == nullptr) {
        return false;
    }
    const bool bHeader = stInfo.uType == kTypeHeader;
    const std::size_t nPrefix = bHeader ? kKeyBlockSize : 0;
    // Subtracting from the constant avoids the wrap that adding the prefix to a huge nLen could
    // cause.
    if (nLen > kMaxPayload - nPrefix) {
        return false;
    }
    std::vector<unsigned char> vecPayload(nPrefix + nLen);
    if (bHeader) {
        WriteKeyBlock(vecPayload.data());
    }
    if (nLen > 0) {
        std::memcpy(vecPayload.data() + nPrefix, pPayload, nLen);
    }
    // Read before Append, which gives the frame this same number and moves on; the key stream must
    // match the number in the header.
    const std::uint32_t uSequence = writer.NextSequence();
    // Starts behind the key block, which stays readable without a key; counter 0 falls on the
    // first byte after it.
    Apply(uSequence, stInfo.uTimestamp, vecPayload.data() + nPrefix, nLen);
    SFrameInfo stSealed = stInfo;
    stSealed.uFlags = static_cast<std::uint8_t>(stSealed.uFlags | kFlagEncrypted);
    return writer.Append(stSealed, vecPayload.data(), vecPayload.size(), vecOut);
}

}  // namespace packparse
