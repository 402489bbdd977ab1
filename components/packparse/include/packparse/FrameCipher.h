// CFrameCipher: payload encryption of the native stream format, AES-128 or
// AES-256 in counter mode (docs/native-stream-format.md, "Encrypted
// payloads"). The block cipher is libavutil's; this class only lays out the
// counter blocks, so it lives in its own static library (packparse_cipher)
// and the parser and the writer's shared library stay free of FFmpeg.
//
// The key is held only in the AES context (no copy is kept) and is
// overwritten when the key changes, on Clear and in the destructor.
#ifndef PACKPARSE_FRAME_CIPHER_H
#define PACKPARSE_FRAME_CIPHER_H

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "packparse/FrameHeader.h"

struct AVAES;

namespace packparse {

class CStreamWriter;

// Cipher values (the key block's byte 0, and the plugin's key types).
enum ECipher : std::uint8_t {
    kCipherNone = 0,
    kCipherAes128Ctr = 1,  // 16-byte key
    kCipherAes256Ctr = 2,  // 32-byte key
};

// The clear block in front of an encrypted header packet's payload: the
// cipher and the key check value, so that a reader tells a wrong key from a
// damaged stream.
constexpr std::size_t kKeyBlockSize = 16;
constexpr std::size_t kKeyCheckSize = 8;

struct SKeyBlock {
    std::uint8_t uCipher = kCipherNone;
    std::array<std::uint8_t, kKeyCheckSize> arrCheck{};
    bool operator==(const SKeyBlock& o) const { return uCipher == o.uCipher && arrCheck == o.arrCheck; }
    bool operator!=(const SKeyBlock& o) const { return !(*this == o); }
};

// Overwrites n bytes at p in a way the compiler keeps.
void WipeBytes(void* p, std::size_t n) noexcept;

class CFrameCipher {
public:
    CFrameCipher() = default;
    ~CFrameCipher();
    CFrameCipher(const CFrameCipher&) = delete;
    CFrameCipher& operator=(const CFrameCipher&) = delete;

    // Key bytes of a cipher; 0 for an unknown one.
    static std::size_t KeyLength(std::uint8_t uCipher) noexcept;
    // False (and no key) for an unknown cipher, a length that does not fit
    // it, or no memory.
    bool SetKey(std::uint8_t uCipher, const void* pKey, std::size_t nLen) noexcept;
    void Clear() noexcept;
    bool HasKey() const noexcept { return m_pAes != nullptr; }
    std::uint8_t Cipher() const noexcept { return m_uCipher; }
    // The key block this key writes, and whether a block read from a stream
    // names this key.
    const SKeyBlock& KeyBlock() const noexcept { return m_stBlock; }
    bool Matches(const SKeyBlock& stBlock) const noexcept { return HasKey() && stBlock == m_stBlock; }

    // XORs the key stream of the frame numbered uSequence at uTimestamp over
    // n bytes at p: encrypts and decrypts alike. Needs a key.
    void Apply(std::uint32_t uSequence, std::uint64_t uTimestamp, std::uint8_t* p, std::size_t n) const noexcept;

    // The 16 bytes of a key block at p.
    void WriteKeyBlock(std::uint8_t* p) const noexcept;
    // Reads the key block at the start of an encrypted header packet's
    // payload; false when it is too short or not a key block (damage).
    static bool ReadKeyBlock(const std::uint8_t* p, std::size_t n, SKeyBlock& stBlock) noexcept;

    // Appends the frame of an encrypted packet to vecOut through writer:
    // the flag set, a header packet's payload behind the key block, the
    // payload encrypted. False as CStreamWriter::Append.
    bool AppendSealed(CStreamWriter& writer, const SFrameInfo& stInfo, const void* pPayload, std::size_t nLen,
                      std::vector<unsigned char>& vecOut) const;

private:
    // Encrypts count 16-byte blocks from pIn to pOut with the key.
    void Blocks(std::uint8_t* pOut, const std::uint8_t* pIn, int nCount) const noexcept;

    AVAES* m_pAes = nullptr;
    std::uint8_t m_uCipher = kCipherNone;
    SKeyBlock m_stBlock;
};

}  // namespace packparse

#endif
