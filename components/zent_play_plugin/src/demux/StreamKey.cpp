/*
 * Decrypts the native stream's encrypted packets with a key that may change while readers run.
 * CStreamKey holds the key, the callback and the first header behind one mutex, with a generation
 * number that rises at each SetKey or Wipe. A CDecryptGate keeps one reader's state without a lock
 * of its own, so one thread at a time may use it, and it looks for a new generation at the start
 * of Open. A header names its key through the key block in front of it, and the packets after it
 * are opened against that block.
 */
#include "demux/StreamKey.h"

#include <new>

#include "zent_play_plugin.h"

namespace zpp {

namespace {
typedef void (*ZPP_ENCRYPT_CB)(int nPort, int nCipher, int nReason, void* pUser);
}  // namespace

std::uint32_t CStreamKey::SetKey(int nType, const void* pKey, int nLen)
{
    std::lock_guard<std::mutex> lock(m_mtx);
    // The old key goes before the new one is checked, so a rejected call leaves no key in force,
    // and the raised generation makes the gates notice that too. The range test comes before the
    // cast, which would turn type 257 into 1.
    ++m_uGeneration;
    m_cipher.Clear();
    if (pKey == nullptr || nType < 0 || nType > 0xFF || nLen <= 0 ||
        packparse::CFrameCipher::KeyLength(static_cast<std::uint8_t>(nType)) != static_cast<std::size_t>(nLen)) {
        return ZPP_ERR_PARAM;
    }
    return m_cipher.SetKey(static_cast<std::uint8_t>(nType), pKey, static_cast<std::size_t>(nLen)) ? ZPP_OK
                                                                                                   : ZPP_ERR_ALLOC;
}

// Type 0 asks for reports on whatever cipher turns up; another type limits them to that one.
std::uint32_t CStreamKey::SetCallback(int nType, void* pFn, void* pUser)
{
    if (nType != 0 && packparse::CFrameCipher::KeyLength(static_cast<std::uint8_t>(nType)) == 0) {
        return ZPP_ERR_PARAM;
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    m_nCallbackType = nType;
    m_pFn = pFn;
    m_pUser = pUser;
    return ZPP_OK;
}

void CStreamKey::Wipe()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    ++m_uGeneration;
    m_cipher.Clear();
    m_pFn = nullptr;
    m_pUser = nullptr;
}

std::uint32_t CStreamKey::Generation() const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_uGeneration;
}

bool CStreamKey::Matches(const packparse::SKeyBlock& stBlock) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    return m_cipher.Matches(stBlock);
}

bool CStreamKey::Open(const packparse::SKeyBlock& stBlock, std::uint32_t uSequence, std::uint64_t uTimestamp,
                      std::uint8_t* p, std::size_t n) const
{
    // Match and decryption share one lock, so a SetKey between them cannot have the payload
    // decrypted with a different key.
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_cipher.Matches(stBlock)) {
        return false;
    }
    m_cipher.Apply(uSequence, uTimestamp, p, n);
    return true;
}

void CStreamKey::Notify(std::uint8_t uCipher) const
{
    void* pFn = nullptr;
    void* pUser = nullptr;
    int nReason = ZPP_KEY_MISSING;
    {
        std::lock_guard<std::mutex> lock(m_mtx);
        if (m_nCallbackType != 0 && m_nCallbackType != uCipher) {
            return;
        }
        pFn = m_pFn;
        pUser = m_pUser;
        nReason = m_cipher.HasKey() ? ZPP_KEY_WRONG : ZPP_KEY_MISSING;
    }
    // The callback runs after the lock is released: if it called SetKey with the lock held, it
    // would deadlock on this mutex.
    if (pFn != nullptr) {
        reinterpret_cast<ZPP_ENCRYPT_CB>(pFn)(m_nPort, uCipher, nReason, pUser);
    }
}

void CStreamKey::Remember(const SStreamHeader& stHeader) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bRemembered) {
        m_stHeader = stHeader;
        m_bRemembered = true;
    }
}

bool CStreamKey::Recall(SStreamHeader& stHeader) const
{
    std::lock_guard<std::mutex> lock(m_mtx);
    if (m_bRemembered) {
        stHeader = m_stHeader;
    }
    return m_bRemembered;
}

void CStreamKey::Forget()
{
    std::lock_guard<std::mutex> lock(m_mtx);
    m_bRemembered = false;
    m_stHeader = SStreamHeader{};
}

// ---- CDecryptGate ----------------------------------------------------------------

CDecryptGate::~CDecryptGate()
{
    // Clear payloads do not outlive the reader.
    packparse::WipeBytes(m_vecClear.data(), m_vecClear.size());
}

void CDecryptGate::Restart()
{
    m_bNeedKey = true;
    m_bHeaderSent = false;
}

void CDecryptGate::Refresh()
{
    // The generation is read before the match, so a key set between the two calls is caught at the
    // next packet.
    const std::uint32_t uGeneration = m_pKey->Generation();
    if (uGeneration == m_uGeneration) {
        return;
    }
    m_uGeneration = uGeneration;
    const bool bOpen = m_bKnown && m_pKey->Matches(m_stBlock);
    if (bOpen && !m_bOpen) {
        // The key came mid-stream: decoding starts at the next key frame,
        // behind the header it needs.
        m_bNeedKey = true;
        m_bHeaderSent = false;
    }
    m_bOpen = bOpen;
    // A new key that does not fit either is reported once more.
    m_bNotified = false;
}

bool CDecryptGate::Decrypt(std::uint32_t uSequence, std::uint64_t uTimestamp, const std::uint8_t* p, std::size_t n,
                           std::vector<std::uint8_t>& vecOut)
{
    // The old clear bytes are wiped first because assign may move to a new buffer and release them
    // as they are. The input is copied, not changed, so a kept header can be decrypted again after
    // a seek.
    packparse::WipeBytes(vecOut.data(), vecOut.size());
    vecOut.assign(p, p + n);
    return m_pKey->Open(m_stBlock, uSequence, uTimestamp, vecOut.data(), vecOut.size());
}

// Without a fitting key, a notifying reader reports once per key or key block and drops the
// packet. An indexing reader passes it with size 0, and CNativeDemuxer::Take still fills in its
// time, position and key flag.
CDecryptGate::EVerdict CDecryptGate::Locked(const std::uint8_t*& pData, int& nSize)
{
    if (m_bNotify) {
        if (!m_bNotified) {
            m_bNotified = true;
            m_pKey->Notify(m_bKnown ? m_stBlock.uCipher : std::uint8_t{packparse::kCipherNone});
        }
        return EVerdict::Drop;
    }
    // An index counts and places the frames it cannot read.
    pData = nullptr;
    nSize = 0;
    return EVerdict::Pass;
}

CDecryptGate::EVerdict CDecryptGate::Open(const ZENTANA_PACKET& rec, const std::uint8_t*& pData, int& nSize)
{
    Refresh();
    const std::uint8_t* pPayload = rec.pPayload;
    const std::size_t nPayload = rec.nPayloadLen > 0 ? static_cast<std::size_t>(rec.nPayloadLen) : 0;
    if (rec.nType == ZENTANA_TYPE_HEADER) {
        packparse::SKeyBlock stBlock;
        if (!packparse::CFrameCipher::ReadKeyBlock(pPayload, nPayload, stBlock)) {
            return EVerdict::Drop;  // damaged: no key block
        }
        // A header repeated with the same key block changes nothing here, so it causes neither a
        // second report nor a new wait for a key frame.
        if (!m_bKnown || stBlock != m_stBlock) {
            m_bKnown = true;
            m_stBlock = stBlock;
            m_bNotified = false;
            const bool bOpen = m_pKey->Matches(stBlock);
            if (bOpen && !m_bOpen) {
                m_bNeedKey = true;
            }
            m_bOpen = bOpen;
        }
        // Kept still encrypted, with the sequence number and timestamp its decryption needs, to be
        // replayed ahead of a later key frame.
        m_vecHeader.assign(pPayload + packparse::kKeyBlockSize, pPayload + nPayload);
        m_uHeaderSequence = rec.nSequence;
        m_uHeaderTimestamp = rec.nTimestamp;
        m_uHeaderCodec = rec.nCodec;
        m_bHeaderSent = false;
        if (!m_bNotify) {
            m_pKey->Remember(SStreamHeader{stBlock, m_vecHeader, rec.nSequence, rec.nTimestamp, rec.nCodec});
        }
        if (!m_bOpen) {
            return Locked(pData, nSize);
        }
        if (!Decrypt(rec.nSequence, rec.nTimestamp, m_vecHeader.data(), m_vecHeader.size(), m_vecClear)) {
            m_bOpen = false;  // the key changed meanwhile
            return Locked(pData, nSize);
        }
        m_bHeaderSent = true;
        pData = m_vecClear.data();
        nSize = static_cast<int>(m_vecClear.size());
        return EVerdict::Pass;
    }
    SStreamHeader stHeader;
    if (!m_bKnown && m_pKey->Recall(stHeader)) {
        // Read from inside a file: its first header names the key.
        m_bKnown = true;
        m_stBlock = stHeader.stBlock;
        m_vecHeader.swap(stHeader.vecPayload);
        m_uHeaderSequence = stHeader.uSequence;
        m_uHeaderTimestamp = stHeader.uTimestamp;
        m_uHeaderCodec = stHeader.uCodec;
        m_bHeaderSent = false;
        m_bNeedKey = true;
        m_bNotified = false;
        m_bOpen = m_pKey->Matches(m_stBlock);
    }
    if (!m_bOpen) {
        return Locked(pData, nSize);
    }
    if (rec.nType == ZENTANA_TYPE_VIDEO && m_bNeedKey && m_bNotify) {
        if (rec.bKeyFrame == 0) {
            return EVerdict::Drop;
        }
        if (!m_bHeaderSent && m_bKnown) {
            m_bHeaderSent = true;
            if (!Decrypt(m_uHeaderSequence, m_uHeaderTimestamp, m_vecHeader.data(), m_vecHeader.size(), m_vecClear)) {
                m_bOpen = false;
                return Locked(pData, nSize);
            }
            pData = m_vecClear.data();
            nSize = static_cast<int>(m_vecClear.size());
            return EVerdict::HeaderFirst;
        }
        m_bNeedKey = false;
    }
    if (!Decrypt(rec.nSequence, rec.nTimestamp, pPayload, nPayload, m_vecClear)) {
        m_bOpen = false;
        return Locked(pData, nSize);
    }
    pData = m_vecClear.data();
    nSize = static_cast<int>(m_vecClear.size());
    return EVerdict::Pass;
}

}  // namespace zpp
