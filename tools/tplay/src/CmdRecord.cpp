// tplay record --listen udp://HOST:PORT [--rtp] -o OUT [--duration S]
// [--head FILE] [--pre S --post S --event-at T]: receives a native stream
// over UDP, plays it live and records it with the library, or (--pre) has
// the plugin write an event clip of the seconds around stream time T.
//
// The stream head comes from the stream (the first datagram, or RTP
// payload, that is a 40-byte native stream head; later ones are repeats and
// are not fed) or from --head FILE. The recording starts at the first header
// packet: the library cuts the stream into packets for that.
//
// --rtp: tplay checks each RTP packet and gives the library its payload,
// with the native head. The library would remove RTP headers itself, but
// only behind a private media head (QTLM, system format 0xC300), and behind
// one it neither cuts the stream into packets (the recording would start
// anywhere) nor has the plugin read it as native (nothing is decoded).
#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "Commands.h"
#include "Common.h"
#include "EventClip.h"
#include "Media.h"
#include "PackParse.h"
#include "Progress.h"
#include "Rtp.h"
#include "Udp.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

using Clock = std::chrono::steady_clock;

// Large enough that a real-time stream never fills it: a block the plugin
// refuses is still recorded, so a retried block would be recorded twice.
constexpr std::uint64_t kSourceBufSize = 32u * 1024u * 1024u;
// Every frame the plugin plays fits the packet parser, so none is missing
// from the recording.
constexpr int kParserBufSize = static_cast<int>(ZPP_MAX_NATIVE_FRAME) + 64;
constexpr auto kPollInterval = std::chrono::milliseconds(200);
constexpr int kPlayOutMs = 2000;
// A record file holds the media head and a trailing head besides the stream.
constexpr std::uintmax_t kEmptyRecordSize = 2 * ZENTANA_HEAD_SIZE;

struct SRecordOptions {
    std::string strListen;
    std::string strOut;
    std::string strDuration;
    std::string strHead;
    bool bRtp = false;
    int nPre = 0;  // > 0: an event clip instead of the whole stream
    int nPost = 0;
    std::string strEventAt;
};

// What the plugin's callbacks report, from its threads.
struct SLiveState {
    std::atomic<std::uint64_t> nFrames{0};
    std::mutex mtx;
    std::condition_variable cv;
    bool bEnd = false;
};

void OnDecode(int, void*, int, void* pFrameInfo, void* pUser)
{
    const auto* pInfo = static_cast<const ZPP_FRAME_INFO*>(pFrameInfo);
    if (pInfo != nullptr && pInfo->nType == ZPP_FRAME_VIDEO) {
        ++static_cast<SLiveState*>(pUser)->nFrames;
    }
}

void OnEnd(int, void* pUser)
{
    auto* pState = static_cast<SLiveState*>(pUser);
    std::lock_guard<std::mutex> lock(pState->mtx);
    pState->bEnd = true;
    pState->cv.notify_all();
}

bool IsNativeHead(const unsigned char* p, std::size_t n)
{
    if (n != ZENTANA_HEAD_SIZE) {
        return false;
    }
    // The parser is the judge of what a framed native head is.
    void* h = ZENTANA_CreateStreamEx(ZENTANA_MIN_BUFFER_SIZE, p);
    if (h == nullptr) {
        return false;
    }
    (void)ZENTANA_Destroy(h);
    return true;
}

// Whether, how long and when last written: enough to tell that a call
// opened the file.
struct SFileState {
    bool bExists = false;
    std::uintmax_t nSize = 0;
    std::filesystem::file_time_type tWritten{};

    bool operator==(const SFileState& o) const
    {
        return bExists == o.bExists && nSize == o.nSize && tWritten == o.tWritten;
    }
};

SFileState FileState(const std::string& strPath)
{
    SFileState st;
    std::error_code ec;
    st.bExists = std::filesystem::exists(Utf8Path(strPath), ec);
    if (st.bExists) {
        st.nSize = std::filesystem::file_size(Utf8Path(strPath), ec);
        st.tWritten = std::filesystem::last_write_time(Utf8Path(strPath), ec);
    }
    return st;
}

// A record file the disk stopped taking: a write may have ended inside a
// frame, so the file is cut behind its last whole packet, which leaves a
// native file that plays; one without a whole video frame is removed.
void KeepWholeFrames(const std::string& strPath, const std::string& strName, const std::string& strWhat,
                     std::uint32_t uCode)
{
    std::uint64_t nEnd = 0;
    std::uint64_t nVideoFrames = 0;
    const bool bNative = ForEachNativePacket(strPath, [&](const ZENTANA_PACKET& stPacket, std::uint64_t nPacketEnd) {
        nEnd = nPacketEnd;
        nVideoFrames += stPacket.nType == ZENTANA_TYPE_VIDEO ? 1 : 0;
    });
    std::error_code ec;
    if (!bNative || nVideoFrames == 0) {
        const bool bRemoved = std::filesystem::remove(Utf8Path(strPath), ec);
        PrintError(strName, strWhat + (bRemoved ? "; no whole frame was recorded, the file is removed" : ""), uCode);
        return;
    }
    std::filesystem::resize_file(Utf8Path(strPath), nEnd, ec);
    if (ec) {
        PrintError(strName, strWhat + "; it ends inside a frame and cannot be cut: " + ec.message(), uCode);
        return;
    }
    PrintError(strName,
               strWhat + "; the recording is kept up to its last whole frame (" + std::to_string(nVideoFrames) +
                   " video frames)",
               uCode);
}

// The play handle of the stream: opened, playing and recording, or nothing.
class CLiveStream {
public:
    ~CLiveStream() { Close(); }

    // strOut is the path given to the library, strOutName the one the user wrote.
    bool Open(const unsigned char* pHead, const std::string& strUrl, const std::string& strOut,
              const std::string& strOutName, SLiveState& state, CEventClip* pClip)
    {
        m_iHandle = TPLAY_GetPlayHandle(nullptr);
        if (m_iHandle < 0) {
            PrintError(strUrl, "no play handle", LastError());
            return false;
        }
        std::vector<unsigned char> vecHead(pHead, pHead + ZENTANA_HEAD_SIZE);
        if (TPLAY_SetFrameAnalyzeParam(m_iHandle, kParserBufSize, 0, 0, 0, 0, 1) != 0 ||
            // A block the source buffer cannot take yet is waited for, so a
            // burst is played rather than skipped.
            TPLAY_SetStreamOpenMode(m_iHandle, ZPP_STREAM_REALTIME | ZPP_STREAM_WAIT_FOR_ROOM) != 0) {
            PrintError(strUrl, "the play handle cannot be set up", LastError());
            return false;
        }
        if (TPLAY_OpenStream(m_iHandle, vecHead.data(), static_cast<int>(vecHead.size()), kSourceBufSize) != 0) {
            PrintError(strUrl, "the stream head is refused", LastError());
            return false;
        }
        // Registered after the open: the file-end callback of a stream only
        // reaches the plugin then.
        if (TPLAY_SetDecodeDataCallBack(m_iHandle, OnDecode, &state) != 0 ||
            TPLAY_SetFileEndCallback(m_iHandle, OnEnd, &state) != 0) {
            PrintError(strUrl, "the callbacks cannot be registered", LastError());
            return false;
        }
        if (TPLAY_Play(m_iHandle, nullptr) != 0) {
            PrintError(strUrl, "the stream does not play", LastError());
            return false;
        }
        m_bPlaying = true;
        if (pClip != nullptr) {
            return pClip->Arm(m_iHandle, pHead, strOut, strOutName);
        }
        const SFileState stBefore = FileState(strOut);
        if (TPLAY_SaveFile(m_iHandle, strOut.c_str()) != 0) {
            const std::uint32_t uCode = LastError();
            // The library empties the file when it opens it: one it opened
            // and could not write its head to is removed, one it could not
            // open is as it was.
            std::error_code ec;
            if (!(FileState(strOut) == stBefore) && std::filesystem::remove(Utf8Path(strOut), ec)) {
                PrintError(strOutName, "cannot be written (is the disk full?); the file begun is removed", uCode);
            } else {
                PrintError(strOutName, "cannot be created", uCode);
            }
            return false;
        }
        m_bSaving = true;
        return true;
    }

    int Handle() const { return m_iHandle; }

    // Ends the record file with its trailing head; the library's code when
    // that failed, else 0.
    std::uint32_t CloseRecord()
    {
        if (!m_bSaving) {
            return 0;
        }
        m_bSaving = false;
        return TPLAY_CloseSaveFile(m_iHandle) != 0 ? LastError() : 0;
    }

    // Marks the end of the stream and waits a little for what is buffered to
    // be decoded, so that the frame count is complete.
    void PlayOut(SLiveState& state)
    {
        if (!m_bPlaying || TPLAY_SetStreamNoPlayEnd(m_iHandle) != 0) {
            return;
        }
        std::unique_lock<std::mutex> lock(state.mtx);
        state.cv.wait_for(lock, std::chrono::milliseconds(kPlayOutMs), [&] { return state.bEnd; });
    }

    void Close()
    {
        if (m_iHandle < 0) {
            return;
        }
        if (m_bSaving) {
            (void)TPLAY_CloseSaveFile(m_iHandle);
            m_bSaving = false;
        }
        // Stopped first: after TPLAY_Stop no callback comes, so the free
        // cannot wait on one.
        if (m_bPlaying) {
            (void)TPLAY_Stop(m_iHandle);
            m_bPlaying = false;
        }
        (void)TPLAY_FreePlayHandle(m_iHandle);
        m_iHandle = -1;
    }

private:
    int m_iHandle = -1;
    bool m_bPlaying = false;
    bool m_bSaving = false;
};

struct SCounts {
    std::uint64_t nDatagrams = 0;   // all that came
    std::uint64_t nFed = 0;         // datagrams whose stream data went to the library
    std::uint64_t nBytes = 0;       // stream bytes given to the library
    std::uint64_t nInvalid = 0;     // not RTP packets
    std::uint64_t nForeign = 0;     // from another sender or RTP stream
    std::uint64_t nBeforeHead = 0;  // came before the stream head
    std::uint64_t nLost = 0;        // RTP sequence numbers missing
    std::uint64_t nNotPlayed = 0;   // refused by the plugin (recorded all the same)
};

std::string Mib(std::uint64_t n)
{
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%.2f MiB", n / 1048576.0);
    return sz;
}

// What the options give a recording, checked before anything is opened.
struct SRecordSetup {
    SUdpAddress stListen;
    std::uint64_t nDurationMs = 0;  // 0: until interrupted
    std::unique_ptr<CEventClip> pClip;
    // Absolute: the library changes the current directory when it starts.
    std::string strOut;
    std::vector<unsigned char> vecHead;  // from --head; empty: from the stream
};

// False when an option is wrong (its error line printed).
bool ReadRecordOptions(const SRecordOptions& opt, SRecordSetup& st)
{
    std::string strWhy;
    if (!ParseUdpUrl(opt.strListen, st.stListen, strWhy)) {
        PrintError(opt.strListen, strWhy);
        return false;
    }
    if (IsMulticast(st.stListen)) {
        PrintError(opt.strListen, "multicast groups are not joined: give an address of this machine");
        return false;
    }
    if (!opt.strDuration.empty() && (!ParseTime(opt.strDuration, st.nDurationMs) || st.nDurationMs == 0)) {
        PrintError(opt.strDuration, "not a duration (seconds, M:SS or H:MM:SS, above 0)");
        return false;
    }
    if (opt.nPre > 0) {
        std::uint64_t nEventAtMs = 0;
        if (!ParseTime(opt.strEventAt, nEventAtMs)) {
            PrintError(opt.strEventAt, "not a stream time for --event-at (seconds, M:SS or H:MM:SS)");
            return false;
        }
        st.pClip = std::make_unique<CEventClip>(opt.nPre, opt.nPost, nEventAtMs);
    }
    st.strOut = AbsolutePath(opt.strOut);
    if (!opt.strHead.empty()) {
        std::string strData;
        if (!ReadFile(opt.strHead, strData)) {
            PrintError(opt.strHead, "cannot be read");
            return false;
        }
        const auto* p = reinterpret_cast<const unsigned char*>(strData.data());
        if (strData.size() < ZENTANA_HEAD_SIZE || !IsNativeHead(p, ZENTANA_HEAD_SIZE)) {
            PrintError(opt.strHead, "does not start with a native stream head of framed packets");
            return false;
        }
        st.vecHead.assign(p, p + ZENTANA_HEAD_SIZE);
    }
    return true;
}

// One recording: the datagrams received, checked and fed to the play
// handle until the duration ends, a stop is asked for, the event clip is
// done or something fails; then the file closed and the run reported.
class CRecording {
public:
    CRecording(const SRecordOptions& opt, SRecordSetup& setup) : m_opt(opt), m_setup(setup) {}

    void Run(CUdpSocket& sock)
    {
        CEventClip* pClip = m_setup.pClip.get();
        m_tStart = Clock::now();
        const Clock::time_point tEnd = m_tStart + std::chrono::milliseconds(m_setup.nDurationMs);
        m_progress.Start(m_tStart);
        if (!m_setup.vecHead.empty()) {
            OpenStream(m_setup.vecHead.data());
        }
        std::vector<unsigned char> vecBuf(kMaxDatagram);
        std::string strWhy;
        while (!m_bFailed && !StopRequested() && !(pClip && pClip->Done())) {
            const Clock::time_point tNow = Clock::now();
            if (m_setup.nDurationMs != 0 && tNow >= tEnd) {
                break;
            }
            ShowProgress(tNow);
            Clock::duration tWait = kPollInterval;
            if (m_setup.nDurationMs != 0) {
                tWait = std::min<Clock::duration>(tWait, tEnd - tNow);
            }
            const int nWaitMs =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(tWait).count()) + 1;
            SUdpAddress stFrom;
            const long nGot = sock.Receive(vecBuf.data(), vecBuf.size(), nWaitMs, stFrom, strWhy);
            if (nGot == -2) {
                PrintError(m_opt.strListen, strWhy);
                m_bFailed = true;
                break;
            }
            if (nGot >= 0) {
                Take(vecBuf.data(), static_cast<std::size_t>(nGot), stFrom);
            }
        }
    }

    // Closes the record file and reports the run; the exit status.
    int Finish()
    {
        m_progress.End();
        const auto nElapsedMs = static_cast<std::uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - m_tStart).count());
        if (!m_bOpen) {
            if (!m_bFailed) {
                ReportNoStream(nElapsedMs);
            }
            return 1;
        }
        CEventClip* pClip = m_setup.pClip.get();
        const std::uint32_t uCloseFailure = m_live.CloseRecord();
        if (m_uWriteFailure != 0 || uCloseFailure != 0) {
            m_bFailed = true;
            KeepWholeFrames(m_setup.strOut, m_opt.strOut,
                            m_uWriteFailure != 0 ? "cannot be written" : "cannot be completed",
                            m_uWriteFailure != 0 ? m_uWriteFailure : uCloseFailure);
        }
        if (!m_bFailed && m_c.nFed > 0 && !pClip) {
            m_live.PlayOut(m_state);
        }
        const int nClipStatus = pClip ? pClip->Finish() : 0;
        m_live.Close();
        if (m_uFirstFailure != 0) {
            PrintError(m_opt.strListen,
                       std::to_string(m_c.nNotPlayed) + " blocks were recorded but not played; the first refusal",
                       m_uFirstFailure);
        }
        std::error_code ec;
        const std::uintmax_t nFileSize = std::filesystem::file_size(Utf8Path(m_setup.strOut), ec);
        PrintSummary(ec ? "removed" : std::to_string(nFileSize) + " bytes", nElapsedMs);
        if (m_bFailed || nClipStatus != 0) {
            return 1;
        }
        if (pClip) {
            return 0;
        }
        if (ec || nFileSize <= kEmptyRecordSize) {
            PrintError(m_opt.strOut, "nothing was recorded: no header packet of the stream came");
            return 1;
        }
        return 0;
    }

private:
    void OpenStream(const unsigned char* pHead)
    {
        m_bOpen = m_live.Open(pHead, m_opt.strListen, m_setup.strOut, m_opt.strOut, m_state, m_setup.pClip.get());
        m_bFailed = !m_bOpen;
    }

    void ShowProgress(Clock::time_point tNow)
    {
        if (!m_progress.Due(tNow)) {
            return;
        }
        std::fprintf(stderr, "\rrecord: %s  datagrams %llu  %s  frames %llu   ", m_progress.Elapsed(tNow).c_str(),
                     static_cast<unsigned long long>(m_c.nDatagrams), Mib(m_c.nBytes).c_str(),
                     static_cast<unsigned long long>(m_state.nFrames.load()));
        std::fflush(stderr);
    }

    // One datagram: its stream data, from the one sender, to the play
    // handle; the first stream head opens it.
    void Take(const unsigned char* pPayload, std::size_t nPayload, const SUdpAddress& stFrom)
    {
        ++m_c.nDatagrams;
        SRtpPacket stRtp;
        if (m_opt.bRtp) {
            if (!ParseRtp(pPayload, nPayload, stRtp)) {
                ++m_c.nInvalid;
                return;
            }
            pPayload = stRtp.pPayload;
            nPayload = stRtp.nPayloadLen;
        } else if (nPayload == 0) {
            return;
        } else if (!m_bOpen && ParseRtp(pPayload, nPayload, stRtp) && IsNativeHead(stRtp.pPayload, stRtp.nPayloadLen)) {
            m_bRtpSeen = true;  // for the hint when no head comes
        }
        if (m_bSourceKnown && !FromTheSource(stFrom, stRtp)) {
            ++m_c.nForeign;
            return;
        }
        const bool bHead = IsNativeHead(pPayload, nPayload);
        if (!m_bOpen && !bHead) {
            ++m_c.nBeforeHead;
            return;
        }
        if (!m_bSourceKnown) {
            m_bSourceKnown = true;
            m_stSource = stFrom;
            m_uSsrc = stRtp.uSsrc;
            m_uLastSequence = stRtp.uSequence;
        }
        if (bHead) {
            // The first head opens the stream; the repeats are the sender's
            // way of reaching late receivers, not part of the stream.
            if (!m_bOpen) {
                OpenStream(pPayload);
            }
            return;
        }
        Feed(pPayload, nPayload);
    }

    // One sender (and one RTP stream) only: the first that sent the head,
    // or the first at all when the head was given. Counts RTP losses.
    bool FromTheSource(const SUdpAddress& stFrom, const SRtpPacket& stRtp)
    {
        if (!SameAddress(stFrom, m_stSource) || (m_opt.bRtp && stRtp.uSsrc != m_uSsrc)) {
            return false;
        }
        if (m_opt.bRtp) {
            const std::uint16_t uGap = static_cast<std::uint16_t>(stRtp.uSequence - m_uLastSequence - 1u);
            if (uGap < 0x8000u) {  // a step back is a late or repeated packet, not a loss
                m_c.nLost += uGap;
            }
            m_uLastSequence = stRtp.uSequence;
        }
        return true;
    }

    void Feed(const unsigned char* pPayload, std::size_t nPayload)
    {
        ++m_c.nFed;
        m_c.nBytes += nPayload;
        // Not retried: the plugin has waited for room already, and the
        // library records a block the plugin refuses, so a retry would put
        // it in the file twice; the live picture skips it.
        if (TPLAY_InputStreamData(m_live.Handle(), const_cast<unsigned char*>(pPayload), nPayload) != 0) {
            const std::uint32_t uCode = LastError();
            if (uCode == TPLAY_ERR_FILE) {
                m_uWriteFailure = uCode;
                m_bFailed = true;
                return;
            }
            ++m_c.nNotPlayed;
            if (m_uFirstFailure == 0) {
                m_uFirstFailure = uCode;
            }
        } else if (m_setup.pClip && !m_setup.pClip->Fed(pPayload, nPayload)) {
            m_bFailed = true;
        }
    }

    // Why no stream was opened.
    void ReportNoStream(std::uint64_t nElapsedMs) const
    {
        std::string strWhat;
        if (m_c.nDatagrams == 0) {
            strWhat = "nothing came in " + FormatTime(nElapsedMs);
        } else if (m_bRtpSeen) {
            strWhat = "the datagrams are RTP packets: record them with --rtp";
        } else if (m_c.nInvalid == m_c.nDatagrams) {
            strWhat = std::to_string(m_c.nDatagrams) + " datagrams came, none of them an RTP packet";
        } else {
            strWhat = std::to_string(m_c.nDatagrams) +
                      " datagrams came but no native stream head: a sender that does not send one needs "
                      "--head FILE";
        }
        PrintError(m_opt.strListen, strWhat);
    }

    void PrintSummary(const std::string& strKept, std::uint64_t nElapsedMs)
    {
        std::printf(
            "recorded %s: %s; from udp://%s%s in %s: %llu datagrams, %llu bytes of stream, %llu frames "
            "decoded",
            m_opt.strOut.c_str(), strKept.c_str(), AddressText(m_setup.stListen).c_str(), m_opt.bRtp ? " (RTP)" : "",
            FormatTime(nElapsedMs).c_str(), static_cast<unsigned long long>(m_c.nDatagrams),
            static_cast<unsigned long long>(m_c.nBytes), static_cast<unsigned long long>(m_state.nFrames.load()));
        for (const auto& [nCount, pszWhat] :
             {std::pair{m_c.nLost, "lost"}, std::pair{m_c.nInvalid, "not RTP"},
              std::pair{m_c.nForeign, "from other senders"}, std::pair{m_c.nBeforeHead, "before the head"}}) {
            if (nCount > 0) {
                std::printf(", %llu %s", static_cast<unsigned long long>(nCount), pszWhat);
            }
        }
        std::printf("\n");
    }

    const SRecordOptions& m_opt;
    SRecordSetup& m_setup;
    // The state the plugin's callbacks write to outlives the play handle.
    SLiveState m_state;
    CLiveStream m_live;
    SCounts m_c;
    CProgressLine m_progress;
    bool m_bFailed = false;
    bool m_bOpen = false;
    bool m_bSourceKnown = false;
    bool m_bRtpSeen = false;
    SUdpAddress m_stSource;
    std::uint32_t m_uSsrc = 0;
    std::uint16_t m_uLastSequence = 0;
    std::uint32_t m_uFirstFailure = 0;
    std::uint32_t m_uWriteFailure = 0;  // the record file stopped taking data
    Clock::time_point m_tStart;
};

int RunRecord(const SRecordOptions& opt)
{
    SRecordSetup setup;
    if (!ReadRecordOptions(opt, setup)) {
        return 1;
    }
    CUdpSocket sock;
    std::string strWhy;
    if (!sock.Listen(setup.stListen, strWhy)) {
        PrintError(opt.strListen, strWhy);
        return 1;
    }
    CatchStopSignals();
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    CRecording recording(opt, setup);
    recording.Run(sock);
    return recording.Finish();
}

}  // namespace

void AddRecordCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SRecordOptions>();
    CLI::App* cmd = app.add_subcommand("record",
                                       "Receive a native stream over UDP and record it to a file that "
                                       "plays back; the recording starts at a header packet");
    cmd->add_option("--listen", opt->strListen,
                    "where to receive: udp://HOST:PORT, HOST an IPv4 address of this machine or localhost")
        ->required();
    cmd->add_flag("--rtp", opt->bRtp, "the datagrams are RTP packets carrying the stream");
    cmd->add_option("-o,--output", opt->strOut, "the record file to write")->required();
    cmd->add_option("--duration", opt->strDuration,
                    "how long to record: seconds, M:SS or H:MM:SS; without it, until interrupted");
    cmd->add_option("--head", opt->strHead,
                    "take the stream head from this file (a native file) instead of waiting for it in the stream");
    auto* pPre =
        cmd->add_option("--pre", opt->nPre, "an event clip: the seconds of stream before the event it holds (1 to 300)")
            ->check(CLI::Range(1, ZPP_PRERECORD_MAX_SECONDS));
    cmd->add_option("--post", opt->nPost, "the seconds after the event (0 to 300)")
        ->check(CLI::Range(0, ZPP_PRERECORD_MAX_SECONDS))
        ->needs(pPre);
    cmd->add_option("--event-at", opt->strEventAt,
                    "when the event comes, in stream time from the first picture: seconds, M:SS or H:MM:SS")
        ->needs(pPre);
    pPre->needs("--event-at");
    cmd->callback([opt, &nStatus] {
        try {
            nStatus = RunRecord(*opt);
        } catch (const std::exception& e) {
            PrintError(opt->strOut, e.what());
            nStatus = 1;
        } catch (...) {
            PrintError(opt->strOut, "unexpected failure");
            nStatus = 1;
        }
    });
}

}  // namespace tplay
