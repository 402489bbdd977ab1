// CStreamKey: a port's key for encrypted native streams and the callback
// that tells the application a stream needs one. Shared by the port (which
// sets it from application threads) and its native demuxers (which decrypt
// on the decoding and indexing threads).
//
// CDecryptGate: one demuxer's view of an encrypted stream: which key the
// stream's header packets name, whether the port's key opens it, and from
// where decoding may start again (the next key frame, behind its header).
#ifndef ZPP_STREAM_KEY_H
#define ZPP_STREAM_KEY_H

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "PackParse.h"
#include "packparse/FrameCipher.h"

namespace zpp {

// The first encrypted header packet of a file, still encrypted: what a
// reader that starts inside the file (a seek) needs to check the key and
// to start decoding. Read by the file's index, which reads the file first.
struct SStreamHeader {
    packparse::SKeyBlock stBlock;
    std::vector<std::uint8_t> vecPayload;  // behind the key block
    std::uint32_t uSequence = 0;
    std::uint64_t uTimestamp = 0;
    std::uint16_t uCodec = 0;
};

class CStreamKey {
public:
    explicit CStreamKey(int nPort) : m_nPort(nPort) {}

    // ZPP_OK, ZPP_ERR_PARAM (unknown type, wrong length, null key) or
    // ZPP_ERR_ALLOC. A refused key leaves the port without one.
    std::uint32_t SetKey(int nType, const void* pKey, int nLen);
    std::uint32_t SetCallback(int nType, void* pFn, void* pUser);
    // Overwrites the key; the port is being freed.
    void Wipe();

    // Changes with every key set, so that demuxers check the key again.
    std::uint32_t Generation() const;
    bool Matches(const packparse::SKeyBlock& stBlock) const;
    // Decrypts n bytes at p of the frame (uSequence, uTimestamp) when the
    // key matches stBlock; false (p unchanged) when it does not.
    bool Open(const packparse::SKeyBlock& stBlock, std::uint32_t uSequence, std::uint64_t uTimestamp, std::uint8_t* p,
              std::size_t n) const;
    // Calls the application's callback (no lock held meanwhile).
    void Notify(std::uint8_t uCipher) const;

    // The file's first header (the first one remembered is kept); Forget
    // when another stream or file opens.
    void Remember(const SStreamHeader& stHeader) const;
    bool Recall(SStreamHeader& stHeader) const;
    void Forget();

private:
    const int m_nPort;
    mutable std::mutex m_mtx;
    packparse::CFrameCipher m_cipher;
    std::uint32_t m_uGeneration = 0;
    mutable bool m_bRemembered = false;
    mutable SStreamHeader m_stHeader;
    int m_nCallbackType = 0;
    void* m_pFn = nullptr;
    void* m_pUser = nullptr;
};

class CDecryptGate {
public:
    enum class EVerdict {
        Pass,        // pData/nSize: the clear payload, valid until the next call
        Drop,        // nothing of this packet may be handed on
        HeaderFirst  // hand on the stream's header (pData/nSize) first, then offer this packet again
    };

    // bNotify false: an indexing reader, which never calls the application
    // and hands on packets it cannot open without their payload.
    CDecryptGate(std::shared_ptr<const CStreamKey> pKey, bool bNotify) : m_pKey(std::move(pKey)), m_bNotify(bNotify) {}
    ~CDecryptGate();

    // rec: a packet whose encrypted flag is set.
    EVerdict Open(const ZENTANA_PACKET& rec, const std::uint8_t*& pData, int& nSize);
    // After a seek: decoding starts again at a key frame, behind the
    // stream's header.
    void Restart();
    // The codec field of the header HeaderFirst hands on.
    std::uint16_t HeaderCodec() const { return m_uHeaderCodec; }

private:
    void Refresh();
    EVerdict Locked(const std::uint8_t*& pData, int& nSize);
    bool Decrypt(std::uint32_t uSequence, std::uint64_t uTimestamp, const std::uint8_t* p, std::size_t n,
                 std::vector<std::uint8_t>& vecOut);

    std::shared_ptr<const CStreamKey> m_pKey;
    const bool m_bNotify;
    std::uint32_t m_uGeneration = 0;
    bool m_bKnown = false;  // a header packet named the stream's key
    packparse::SKeyBlock m_stBlock;
    bool m_bOpen = false;      // the port's key is the stream's
    bool m_bNotified = false;  // the application was told about this key and stream
    bool m_bNeedKey = true;    // video waits for a key frame
    // The last header packet, still encrypted, for a key that comes later.
    std::vector<std::uint8_t> m_vecHeader;
    std::uint32_t m_uHeaderSequence = 0;
    std::uint64_t m_uHeaderTimestamp = 0;
    std::uint16_t m_uHeaderCodec = 0;
    bool m_bHeaderSent = false;
    std::vector<std::uint8_t> m_vecClear;
};

}  // namespace zpp

#endif
