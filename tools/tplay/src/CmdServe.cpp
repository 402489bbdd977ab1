// tplay serve FILE --to udp://HOST:PORT [--rtp] [--loop]: sends a native
// stream over UDP in real time, each frame when its timestamp comes due.
//
// How a receiver learns the stream head: the 40-byte native head goes first,
// as a datagram of its own (bare) or as an RTP packet whose payload is the
// head alone (--rtp), and again once a second, always between two frames. A
// receiver that starts late has the head within a second; a reader passes
// over the repeats as heads between frames.
//
// Bare: one frame per datagram, a frame above 65,000 bytes cut into pieces
// of that size. --rtp: each frame (and the head) cut into RTP packets of at
// most 1,400 bytes of payload, the marker bit on the last; a frame always
// starts a packet.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "Commands.h"
#include "Common.h"
#include "PackParse.h"
#include "Progress.h"
#include "Rtp.h"
#include "Udp.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxBareDatagram = 65000;
// Frames the play plugin would pass over are not worth sending.
constexpr int kParserBufSize = static_cast<int>(ZPP_MAX_NATIVE_FRAME) + 64;
constexpr std::size_t kParseChunk = 64u * 1024u * 1024u;
constexpr std::uint64_t kMaxGapUs = 5000000;  // a longer jump in time is a break, not a wait
constexpr std::uint64_t kDefaultFrameUs = 40000;
constexpr auto kHeadInterval = std::chrono::seconds(1);
constexpr auto kMaxLate = std::chrono::seconds(1);

// Native frame header fields rewritten when a loop starts again.
constexpr std::size_t kSequenceAt = 12;
constexpr std::size_t kTimestampAt = 16;
constexpr std::size_t kCheckAt = 28;
constexpr std::size_t kFrameOverhead = 36;

struct SServeOptions {
    std::string strFile;
    std::string strTo;
    bool bRtp = false;
    bool bLoop = false;
};

struct SFrame {
    std::size_t nOffset = 0;  // in the file
    std::uint32_t nLength = 0;
    std::uint64_t uTimestamp = 0;
    std::uint32_t uSequence = 0;
    int nType = 0;
    bool bBreak = false;          // the timestamps do not go on from the frame before
    std::uint64_t uSendAtUs = 0;  // from the start of a pass
};

struct SStream {
    std::string strData;  // the whole file
    std::vector<SFrame> vecFrames;
    std::uint64_t uPassUs = 0;         // how long one pass lasts
    std::uint64_t uTimestampSpan = 0;  // added to the timestamps at each new pass
    std::uint32_t uSequenceSpan = 0;   // added to the sequence numbers at each new pass
    bool bTooLarge = false;
};

// CRC-32C (Castagnoli, reflected 0x82F63B78), the check of a frame header.
std::uint32_t Crc32c(const unsigned char* p, std::size_t n)
{
    static const auto kTable = [] {
        std::vector<std::uint32_t> vec(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) {
                c = (c & 1u) != 0 ? (c >> 1) ^ 0x82F63B78u : c >> 1;
            }
            vec[i] = c;
        }
        return vec;
    }();
    std::uint32_t uCrc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < n; ++i) {
        uCrc = kTable[(uCrc ^ p[i]) & 0xFFu] ^ (uCrc >> 8);
    }
    return uCrc ^ 0xFFFFFFFFu;
}

void PutLe(unsigned char* p, std::uint64_t u, int nBytes)
{
    for (int i = 0; i < nBytes; ++i) {
        p[i] = static_cast<unsigned char>(u >> (8 * i));
    }
}

// Frames in file order with the time each is due, measured by the
// timestamps: a frame earlier than one before it (B frames, frames written
// in decoding order) goes at once. A break waits one frame interval and the
// timestamps after it count from there: a marked discontinuity, a head
// or other bytes between frames (files joined), a sequence number stepping
// back (a writer restarted), a jump of more than 5 s either way.
void Schedule(SStream& st)
{
    std::vector<SFrame>& vec = st.vecFrames;
    std::uint64_t uLatest = vec[0].uTimestamp;
    std::uint64_t uEarliest = vec[0].uTimestamp;
    std::uint64_t uMaxTimestamp = vec[0].uTimestamp;
    std::uint64_t uAt = 0;
    std::uint64_t uLastStep = 0;  // a break waits as long as the last step did
    std::uint64_t uLastVideoAt = 0;
    std::uint64_t nVideo = 0;
    for (SFrame& f : vec) {
        const std::uint64_t uForward = f.uTimestamp > uLatest ? f.uTimestamp - uLatest : 0;
        const std::uint64_t uBack = f.uTimestamp < uLatest ? uLatest - f.uTimestamp : 0;
        if (f.bBreak || uForward > kMaxGapUs || uBack > kMaxGapUs) {
            uAt += uLastStep;
            uLatest = f.uTimestamp;
        } else if (uForward > 0) {
            uAt += uForward;
            uLastStep = uForward;
            uLatest = f.uTimestamp;
        }
        uEarliest = std::min(uEarliest, f.uTimestamp);
        uMaxTimestamp = std::max(uMaxTimestamp, f.uTimestamp);
        f.uSendAtUs = uAt;
        if (f.nType == ZENTANA_TYPE_VIDEO) {
            ++nVideo;
            uLastVideoAt = uAt;
        }
    }
    // One frame interval after the last frame, the next pass begins.
    const std::uint64_t uInterval =
        nVideo > 1 ? std::max<std::uint64_t>(uLastVideoAt / (nVideo - 1), 1) : kDefaultFrameUs;
    st.uPassUs = uAt + uInterval;
    st.uTimestampSpan = uMaxTimestamp - uEarliest + uInterval;
    st.uSequenceSpan = vec.back().uSequence - vec.front().uSequence + 1u;
}

bool LoadStream(const std::string& strFile, SStream& st)
{
    if (!ReadFile(strFile, st.strData)) {
        PrintError(strFile, "cannot be read");
        return false;
    }
    const auto* pData = reinterpret_cast<const unsigned char*>(st.strData.data());
    const std::size_t nSize = st.strData.size();
    void* hParser = nSize >= ZENTANA_HEAD_SIZE ? ZENTANA_CreateStreamEx(kParserBufSize, pData) : nullptr;
    if (hParser == nullptr) {
        PrintError(strFile, "not a native stream: it does not start with a native stream head of framed packets");
        return false;
    }
    ZENTANA_PACKET stPacket;
    // One pass more than the chunks: the end of the file, after which a
    // header still waiting for its claimed length is no frame.
    for (std::size_t nAt = ZENTANA_HEAD_SIZE, nChunk = 1; nChunk > 0; nAt += nChunk) {
        nChunk = std::min(kParseChunk, nSize - nAt);
        if (nChunk > 0) {
            (void)ZENTANA_InputData(hParser, pData + nAt, static_cast<unsigned int>(nChunk));
        } else {
            (void)ZENTANA_InputEnd(hParser);
        }
        std::memset(&stPacket, 0, sizeof(stPacket));
        while (ZENTANA_GetOnePacketEx(hParser, &stPacket) == 0) {
            const std::uint64_t uOffset = ZENTANA_HEAD_SIZE + stPacket.nStreamOffset;
            // The parser names the frame's place; the bytes are sent from the file itself.
            if (stPacket.nLength < static_cast<int>(kFrameOverhead) || uOffset > nSize ||
                static_cast<std::uint64_t>(stPacket.nLength) > nSize - uOffset) {
                continue;
            }
            SFrame f;
            f.nOffset = static_cast<std::size_t>(uOffset);
            f.nLength = static_cast<std::uint32_t>(stPacket.nLength);
            f.uTimestamp = stPacket.nTimestamp;
            f.uSequence = stPacket.nSequence;
            f.nType = stPacket.nType;
            if (!st.vecFrames.empty()) {
                const std::uint32_t uStep = f.uSequence - st.vecFrames.back().uSequence;
                f.bBreak = (stPacket.byFrameFlags & ZENTANA_PACKET_DISCONTINUITY) != 0 || stPacket.nSkippedBytes > 0 ||
                           uStep == 0 || uStep >= 0x80000000u;
            }
            st.vecFrames.push_back(f);
        }
        if (ZENTANA_GetLastErrorH(hParser) == ZENTANA_ERR_TOO_LARGE) {
            st.bTooLarge = true;
        }
    }
    (void)ZENTANA_Destroy(hParser);
    if (st.vecFrames.empty()) {
        PrintError(strFile, "holds no frames to send");
        return false;
    }
    Schedule(st);
    return true;
}

class CSender {
public:
    CSender(CUdpSocket& sock, bool bRtp) : m_sock(sock), m_bRtp(bRtp) {}

    bool SendUnit(const unsigned char* p, std::size_t n, std::uint64_t uTimestampUs)
    {
        if (m_bRtp) {
            return m_rtp.Packetise(p, n, uTimestampUs, [this](const unsigned char* pPacket, std::size_t nPacket) {
                return SendDatagram(pPacket, nPacket);
            });
        }
        for (std::size_t nAt = 0; nAt < n; nAt += kMaxBareDatagram) {
            if (!SendDatagram(p + nAt, std::min(kMaxBareDatagram, n - nAt))) {
                return false;
            }
        }
        return true;
    }

    const std::string& Why() const { return m_strWhy; }
    std::uint64_t nDatagrams = 0;
    std::uint64_t nBytes = 0;

private:
    bool SendDatagram(const unsigned char* p, std::size_t n)
    {
        if (!m_sock.Send(p, n, m_strWhy)) {
            return false;
        }
        ++nDatagrams;
        nBytes += n;
        return true;
    }

    CUdpSocket& m_sock;
    bool m_bRtp;
    CRtpPacketiser m_rtp;
    std::string m_strWhy;
};

// Sleeps until the time comes; false when a stop was asked for first.
bool WaitUntil(Clock::time_point tTarget)
{
    for (;;) {
        if (StopRequested()) {
            return false;
        }
        const Clock::time_point tNow = Clock::now();
        if (tNow >= tTarget) {
            return true;
        }
        std::this_thread::sleep_for(std::min<Clock::duration>(tTarget - tNow, std::chrono::milliseconds(50)));
    }
}

// False when the address, the file or the socket will not do (the error
// line printed).
bool PrepareServe(const SServeOptions& opt, SUdpAddress& stTo, SStream& st, CUdpSocket& sock)
{
    std::string strWhy;
    if (!ParseUdpUrl(opt.strTo, stTo, strWhy)) {
        PrintError(opt.strTo, strWhy);
        return false;
    }
    if (!LoadStream(opt.strFile, st)) {
        return false;
    }
    if (st.bTooLarge) {
        PrintError(opt.strFile, "frames larger than the play plugin takes (16 MiB) are left out");
    }
    if (!sock.Connect(stTo, strWhy)) {
        PrintError(opt.strTo, strWhy);
        return false;
    }
    return true;
}

// One run of serve: pass after pass over the stream (one without --loop),
// each frame sent when it is due, the head in front of it once a second.
class CServing {
public:
    CServing(const SServeOptions& opt, const SStream& st, CUdpSocket& sock)
        : m_opt(opt),
          m_st(st),
          m_pFile(reinterpret_cast<const unsigned char*>(st.strData.data())),
          m_sender(sock, opt.bRtp)
    {
    }

    // Until the end, a stop or a failure.
    void Run()
    {
        m_tStart = Clock::now();
        m_tBase = m_tStart;
        m_progress.Start(m_tStart);
        while (Pass() && m_opt.bLoop) {
            m_uPassBaseUs += m_st.uPassUs;
        }
    }

    // The exit status, with the report of the run.
    int Report(const SUdpAddress& stTo) const
    {
        m_progress.End();
        if (m_bFailed) {
            PrintError(m_opt.strTo, m_sender.Why());
            return 1;
        }
        std::printf("served %s to udp://%s%s: %llu frames in %llu datagrams, %llu bytes, %llu pass%s%s\n",
                    m_opt.strFile.c_str(), AddressText(stTo).c_str(), m_opt.bRtp ? " (RTP)" : "",
                    static_cast<unsigned long long>(m_nFrames), static_cast<unsigned long long>(m_sender.nDatagrams),
                    static_cast<unsigned long long>(m_sender.nBytes), static_cast<unsigned long long>(m_nPasses),
                    m_nPasses == 1 ? "" : "es", m_bStopped ? " (stopped)" : "");
        return 0;
    }

private:
    // False when it was stopped or failed.
    bool Pass()
    {
        const std::uint64_t uTimestampAdd = m_nPasses * m_st.uTimestampSpan;
        const std::uint32_t uSequenceAdd = static_cast<std::uint32_t>(m_nPasses) * m_st.uSequenceSpan;
        ++m_nPasses;
        for (const SFrame& f : m_st.vecFrames) {
            if (!SendFrame(f, uTimestampAdd, uSequenceAdd)) {
                return false;
            }
        }
        return true;
    }

    // The frame once due; false when a stop came first or sending failed.
    bool SendFrame(const SFrame& f, std::uint64_t uTimestampAdd, std::uint32_t uSequenceAdd)
    {
        const Clock::time_point tDue = m_tBase + std::chrono::microseconds(m_uPassBaseUs + f.uSendAtUs);
        if (!WaitUntil(tDue)) {
            m_bStopped = true;
            return false;
        }
        // After a stall, the clock starts again rather than sending a burst
        // to catch up.
        const Clock::time_point tNow = Clock::now();
        if (tNow - tDue > kMaxLate) {
            m_tBase += tNow - tDue;
        }
        const std::uint64_t uTimestamp = f.uTimestamp + uTimestampAdd;
        if (!m_bHeadSent || tNow - m_tLastHead >= kHeadInterval) {
            if (!m_sender.SendUnit(m_pFile, ZENTANA_HEAD_SIZE, uTimestamp)) {
                m_bFailed = true;
                return false;
            }
            m_bHeadSent = true;
            m_tLastHead = tNow;
        }
        const unsigned char* pFrame = m_pFile + f.nOffset;
        if (uTimestampAdd != 0 || uSequenceAdd != 0) {
            pFrame = Renumbered(f, uTimestamp, f.uSequence + uSequenceAdd);
        }
        if (!m_sender.SendUnit(pFrame, f.nLength, uTimestamp)) {
            m_bFailed = true;
            return false;
        }
        ++m_nFrames;
        ShowProgress(tNow);
        return true;
    }

    // A frame of a later pass: the timestamps and sequence numbers go on
    // from the last pass, so a receiver sees one continuing stream.
    const unsigned char* Renumbered(const SFrame& f, std::uint64_t uTimestamp, std::uint32_t uSequence)
    {
        const unsigned char* pFrame = m_pFile + f.nOffset;
        m_vecFrame.assign(pFrame, pFrame + f.nLength);
        unsigned char* p = m_vecFrame.data();
        PutLe(p + kSequenceAt, uSequence, 4);
        PutLe(p + kTimestampAt, uTimestamp, 8);
        const std::uint32_t uCheck = Crc32c(p, kCheckAt);
        PutLe(p + kCheckAt, uCheck, 4);
        PutLe(p + f.nLength - 4, uCheck, 4);
        return p;
    }

    void ShowProgress(Clock::time_point tNow)
    {
        if (!m_progress.Due(tNow)) {
            return;
        }
        std::fprintf(stderr, "\rserve: %s  pass %llu  frames %llu  datagrams %llu  %.2f MiB   ",
                     m_progress.Elapsed(tNow).c_str(), static_cast<unsigned long long>(m_nPasses),
                     static_cast<unsigned long long>(m_nFrames), static_cast<unsigned long long>(m_sender.nDatagrams),
                     m_sender.nBytes / 1048576.0);
        std::fflush(stderr);
    }

    const SServeOptions& m_opt;
    const SStream& m_st;
    const unsigned char* m_pFile;
    CSender m_sender;
    CProgressLine m_progress;
    std::vector<unsigned char> m_vecFrame;
    std::uint64_t m_nFrames = 0;
    std::uint64_t m_nPasses = 0;
    bool m_bStopped = false;
    bool m_bFailed = false;
    bool m_bHeadSent = false;
    Clock::time_point m_tStart;
    Clock::time_point m_tBase;
    Clock::time_point m_tLastHead;
    std::uint64_t m_uPassBaseUs = 0;
};

int RunServe(const SServeOptions& opt)
{
    SUdpAddress stTo;
    SStream st;
    CUdpSocket sock;
    if (!PrepareServe(opt, stTo, st, sock)) {
        return 1;
    }
    CatchStopSignals();
    CServing serving(opt, st, sock);
    serving.Run();
    return serving.Report(stTo);
}

}  // namespace

void AddServeCommand(CLI::App& app, int& nStatus)
{
    auto opt = std::make_shared<SServeOptions>();
    CLI::App* cmd = app.add_subcommand("serve",
                                       "Send a native stream file over UDP in real time, paced by its "
                                       "timestamps; the stream head goes first and again every second");
    cmd->add_option("FILE", opt->strFile, "a native stream or record file")->required();
    cmd->add_option("--to", opt->strTo, "where to send: udp://HOST:PORT, HOST an IPv4 address or localhost")
        ->required();
    cmd->add_flag("--rtp", opt->bRtp, "send RTP packets (payload type 96, at most 1400 bytes of payload each)");
    cmd->add_flag("--loop", opt->bLoop, "start again at the end, the timestamps going on; until interrupted");
    cmd->callback([opt, &nStatus] {
        try {
            nStatus = RunServe(*opt);
        } catch (const std::exception& e) {
            PrintError(opt->strFile, e.what());
            nStatus = 1;
        } catch (...) {
            PrintError(opt->strFile, "unexpected failure");
            nStatus = 1;
        }
    });
}

}  // namespace tplay
