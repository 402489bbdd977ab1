// CEventClip: tplay record's event clip (--pre, --post, --event-at): the
// plugin keeps the stream's last seconds and, at the event, writes them and
// the seconds after it into the output file. tplay reads the stream time
// from what it feeds, so the event comes at that second of the stream
// however fast the sender sends.
#ifndef TPLAY_EVENT_CLIP_H
#define TPLAY_EVENT_CLIP_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace tplay {

class CEventClip {
public:
    CEventClip(int nPreSeconds, int nPostSeconds, std::uint64_t nEventAtMs);
    ~CEventClip();
    CEventClip(const CEventClip&) = delete;
    CEventClip& operator=(const CEventClip&) = delete;

    // Arms the playing handle; strOut is the clip's path. False (reported)
    // when the plugin refuses.
    bool Arm(int iHandle, const unsigned char* pHead, const std::string& strOut, const std::string& strOutName);
    // Stream bytes just fed to the handle: the event goes out once they
    // reach its second. False (reported) when the event failed.
    bool Fed(const unsigned char* pData, std::size_t nSize);
    // True once the clip is written (or failed).
    bool Done() const { return m_bDone.load(); }
    // Disarms (ending a clip still open) and prints the outcome; the exit
    // status.
    int Finish();

private:
    static void OnClip(int, void* pData, void* pUser);

    const int m_nPre;
    const int m_nPost;
    const std::uint64_t m_nEventAtUs;
    int m_iHandle = -1;
    std::string m_strOut;
    std::string m_strOutName;
    void* m_hParser = nullptr;
    bool m_bStarted = false;
    std::uint64_t m_nFirstUs = 0;
    bool m_bEventSent = false;
    bool m_bFailed = false;

    std::atomic<bool> m_bDone{false};
    std::mutex m_mtx;  // what the callback reports
    std::uint32_t m_uError = 0;
    bool m_bEnded = false;
    unsigned long long m_nFrames = 0;
    unsigned long long m_nDurationMs = 0;
    long long m_nFirstPictureUs = -1;
};

}  // namespace tplay

#endif
