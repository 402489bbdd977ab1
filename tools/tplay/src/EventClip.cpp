/*
 * Turns a moment of the stream into an event for the plugin's pre-recording and reports how the
 * clip came out. Arm hands the plugin the times to keep, Fed parses the same bytes the player gets
 * to find the event's second, and Finish disarms and prints the result. The plugin answers through
 * OnClip, whose fields are guarded by m_mtx, while m_bDone is atomic so that Done can be polled
 * without the lock. Arm must succeed before Fed has any effect.
 */
#include "EventClip.h"

#include <cstdio>
#include <cstring>

#include "Common.h"
#include "PackParse.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

TPLAY_PRERECORD_INFO Info(int nEnable, int nPre, int nPost, const std::string& strPath)
{
    // Zeroed first, so the copied path ends in a NUL: Arm refuses paths that would fill the whole
    // array.
    TPLAY_PRERECORD_INFO st{};
    st.bEnable = nEnable;
    st.nPreRecordSeconds = nPre;
    st.nPostRecordSeconds = nPost;
    std::memcpy(st.szSavePath, strPath.data(), strPath.size());  // the caller checked the length
    return st;
}

}  // namespace

// The event time is kept in microseconds, the unit Fed compares packet timestamps in: 5000 ms
// becomes 5000000.
CEventClip::CEventClip(int nPreSeconds, int nPostSeconds, std::uint64_t nEventAtMs)
    : m_nPre(nPreSeconds), m_nPost(nPostSeconds), m_nEventAtUs(nEventAtMs * 1000)
{
}

CEventClip::~CEventClip()
{
    if (m_hParser != nullptr) {
        (void)ZENTANA_Destroy(m_hParser);
    }
}

bool CEventClip::Arm(int iHandle, const unsigned char* pHead, const std::string& strOut, const std::string& strOutName)
{
    m_iHandle = iHandle;
    m_strOut = strOut;
    m_strOutName = strOutName;
    // Checked with >= because the array must also hold the closing NUL.
    if (strOut.size() >= sizeof(TPLAY_PRERECORD_INFO{}.szSavePath)) {
        PrintError(strOutName, "the path is too long for an event clip (at most " +
                                   std::to_string(sizeof(TPLAY_PRERECORD_INFO{}.szSavePath) - 1) +
                                   " bytes as an absolute path)");
        return false;
    }
    m_hParser = ZENTANA_CreateStreamEx(static_cast<int>(ZPP_MAX_NATIVE_FRAME) + 64, pHead);
    if (m_hParser == nullptr) {
        PrintError(strOutName, "out of memory");
        return false;
    }
    // The callback is set before arming, so a report that follows at once finds its receiver.
    if (TPlay_SetPreRecordCallBack(iHandle, &CEventClip::OnClip, this) != 0 ||
        TPlay_SetPreRecordInfo(iHandle, Info(ZPP_PRERECORD_ARM, m_nPre, m_nPost, std::string())) != 0) {
        PrintError(strOutName, "the player does not keep the stream for an event clip", LastError());
        return false;
    }
    return true;
}

// Once the event is sent, further bytes are ignored here and the call returns true. The same holds
// if Arm never made a parser.
bool CEventClip::Fed(const unsigned char* pData, std::size_t nSize)
{
    if (m_bEventSent || m_hParser == nullptr) {
        return true;
    }
    (void)ZENTANA_InputData(m_hParser, pData, static_cast<unsigned int>(nSize));
    ZENTANA_PACKET stPacket;
    bool bDue = false;
    // Drains the parser even after the event is found due, so no complete packet is left waiting
    // in it.
    while (ZENTANA_GetOnePacketEx(m_hParser, &stPacket) == 0) {
        if (stPacket.nType != ZENTANA_TYPE_VIDEO) {
            continue;
        }
        // The first video packet's timestamp is the stream's zero, since timestamps need not start
        // at 0. With a first one of 2000000 and an event at 5 s, a packet stamped 7000000 or later
        // makes it due.
        if (!m_bStarted) {
            m_bStarted = true;
            m_nFirstUs = stPacket.nTimestamp;
        }
        bDue = bDue || stPacket.nTimestamp - m_nFirstUs >= m_nEventAtUs;
    }
    if (!bDue) {
        return true;
    }
    // Set before the call, so the event goes out once even if the plugin refuses it.
    m_bEventSent = true;
    std::printf("event at %s of the stream\n", FormatTime(m_nEventAtUs / 1000).c_str());
    std::fflush(stdout);
    if (TPlay_SetPreRecordInfo(m_iHandle, Info(ZPP_PRERECORD_EVENT, m_nPre, m_nPost, m_strOut)) != 0) {
        // Marked done here as well, so a caller polling Done does not wait for an end report after
        // a failure.
        m_bFailed = true;
        m_bDone = true;
        const std::uint32_t uCode = LastError();
        PrintError(m_strOutName,
                   uCode == ZPP_ERR_DISK_FULL ? "the disk is full; the clip is cut short"
                                              : "the clip cannot be written",
                   uCode);
        // A full disk returns true because a shortened clip exists, and Finish settles the exit
        // status. Other errors return false.
        return uCode == ZPP_ERR_DISK_FULL;  // the plugin ended it with what it wrote
    }
    return true;
}

// The first error is kept and later ones are ignored. An end report fills in the clip's figures
// before m_bDone is set, so whoever sees Done finds them complete.
void CEventClip::OnClip(int, void* pData, void* pUser)
{
    auto* p = static_cast<CEventClip*>(pUser);
    const auto* pRec = static_cast<const ZPP_PRERECORD_DATA*>(pData);
    std::lock_guard<std::mutex> lock(p->m_mtx);
    if (pRec->nKind == ZPP_PRERECORD_KIND_ERROR && p->m_uError == 0) {
        p->m_uError = pRec->nErrorCode;
    } else if (pRec->nKind == ZPP_PRERECORD_KIND_END) {
        p->m_bEnded = true;
        p->m_nFrames = pRec->nFrames;
        p->m_nDurationMs = pRec->nDurationMs;
        p->m_nFirstPictureUs = pRec->nFirstPictureUs;
        p->m_bDone = true;
    }
}

// Disarms before taking m_mtx: OnClip locks the same mutex, and an end report made from within the
// disarming call would otherwise deadlock. The callback is removed after that, so the end of a
// clip still open can be recorded.
int CEventClip::Finish()
{
    if (m_iHandle >= 0) {
        (void)TPlay_SetPreRecordInfo(m_iHandle, Info(ZPP_PRERECORD_OFF, 0, 0, std::string()));
        (void)TPlay_SetPreRecordCallBack(m_iHandle, nullptr, nullptr);
    }
    std::lock_guard<std::mutex> lock(m_mtx);
    if (!m_bEventSent) {
        PrintError(m_strOutName, "no clip: the stream ended before " + FormatTime(m_nEventAtUs / 1000));
        return 1;
    }
    // m_bFailed means Fed has already printed the failure, so it is not reported twice.
    if (m_uError != 0 && !m_bFailed) {
        PrintError(m_strOutName, "the disk stopped taking the clip; it is cut behind its last whole frame", m_uError);
    }
    if (!m_bEnded) {
        return 1;
    }
    // Where the clip begins, relative to the first video packet: a first picture at 9000000 in a
    // stream starting at 2000000 gives 7000 ms. A negative picture time means none was reported
    // and gives 0.
    const long long nFromMs =
        m_nFirstPictureUs < 0 ? 0 : (m_nFirstPictureUs - static_cast<long long>(m_nFirstUs)) / 1000;
    std::printf("clip %s: %llu frames, %s, from %s of the stream\n", m_strOutName.c_str(), m_nFrames,
                FormatTime(m_nDurationMs).c_str(),
                FormatTime(static_cast<std::uint64_t>(nFromMs < 0 ? 0 : nFromMs)).c_str());
    // A clip cut short by an error, or one without frames, is still printed but counts as failure.
    return m_uError != 0 || m_nFrames == 0 ? 1 : 0;
}

}  // namespace tplay
