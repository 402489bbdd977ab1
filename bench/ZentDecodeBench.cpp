// zent_decode_bench: the library and the play plugin it ships with decoding a
// native stream, loaded the way an application loads them (linked; the
// library finds the plugin beside itself).
//
//   zent_decode_bench [--threads N] [--ports P] [--paced] [--bufsize BYTES] FILE.native
//     Each of P ports is fed the file's bytes behind the head in 64 KiB
//     chunks, as fast as its source buffer takes them (a full buffer is
//     retried after a short sleep), from a thread of its own. Real-time open
//     mode shows each picture as soon as it is decoded; --paced opens the
//     stream in file mode, so pictures are shown at their timestamps (1x).
//     Every port must show every video frame of the file.
//
//     --wait-room opens the streams with ZPP_STREAM_WAIT_FOR_ROOM: the
//     input call waits for room itself (a full buffer after its wait is
//     still retried, and counted).
//     --decode-cb also registers a decode-data callback on each port; it
//     checks each picture's size and reads one byte of every 4 KiB of it (so
//     the buffer is real, without adding a copy of its own), and every video
//     frame must reach it.
//
//   zent_decode_bench --latency [--threads N] [--interval-us US] FILE.native
//     One port in real-time mode, fed frame by frame at the stream's frame
//     rate as a live source would send it. A frame's latency runs from the
//     input call that completes it to the decode-data callback that hands
//     out its picture. Then the same access units on the same schedule go to
//     libavcodec directly, single-threaded and with N threads.
//
// N is the decoder's thread count (0: libavcodec chooses). Figures go to
// standard output; the exit status is non-zero when a frame is missing.
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
}

#include "ByteSum.h"
#include "PackParse.h"
#include "mediahelp/LibAv.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kHeadSize = ZENTANA_HEAD_SIZE;
// A port that takes no data for this long is stuck, not slow.
constexpr auto kStuck = std::chrono::seconds(30);

struct SOptions {
    int nThreads = 0;
    int nPorts = 1;
    bool bPaced = false;
    bool bLatency = false;
    bool bDecodeCb = false;
    bool bWaitRoom = false;
    std::uint64_t nBufSize = 0;    // 0: the plugin's default
    std::int64_t nIntervalUs = 0;  // 0: the stream's frame rate
    std::string strFile;
};

// One packet of the file, as the packet parser cut it.
struct SPacket {
    std::size_t nOffset = 0;  // the whole frame, in the file
    std::size_t nLength = 0;
    std::size_t nPayload = 0;  // the codec data, in the file
    std::size_t nPayloadLen = 0;
    int nType = 0;
    std::uint16_t uCodec = 0;
    bool bKey = false;
    std::int64_t nPtsUs = 0;
};

struct SNativeFile {
    std::vector<unsigned char> vecBytes;  // head, then frames
    std::vector<SPacket> vecPackets;
    std::size_t nVideo = 0;
    std::int64_t nIntervalUs = 40000;
    // Video frame index by timestamp: pictures come back in presentation
    // order and are matched to their input by it.
    std::unordered_map<std::int64_t, std::size_t> mapIndexOfPts;
};

bool LoadNative(const std::string& strPath, SNativeFile& f, std::string& strError)
{
    std::ifstream in(strPath, std::ios::binary);
    if (!in) {
        strError = "cannot open " + strPath;
        return false;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff nSize = in.tellg();
    in.seekg(0, std::ios::beg);
    f.vecBytes.resize(nSize > 0 ? static_cast<std::size_t>(nSize) : 0);
    if (!in.read(reinterpret_cast<char*>(f.vecBytes.data()), static_cast<std::streamsize>(f.vecBytes.size()))) {
        strError = "cannot read " + strPath;
        return false;
    }
    if (f.vecBytes.size() < kHeadSize || f.vecBytes.size() - kHeadSize > UINT_MAX) {
        strError = "not a native stream (size)";
        return false;
    }
    void* hParser = ZENTANA_CreateStreamEx(static_cast<int>(ZPP_MAX_NATIVE_FRAME), f.vecBytes.data());
    if (hParser == nullptr) {
        strError = "not a native stream of framed packets";
        return false;
    }
    // One chunk: every packet lies inside it, so offsets locate it in the file.
    ZENTANA_InputData(hParser, f.vecBytes.data() + kHeadSize, static_cast<unsigned int>(f.vecBytes.size() - kHeadSize));
    ZENTANA_PACKET rec{};
    std::vector<std::int64_t> vecDurations;
    bool bLoss = false;
    while (ZENTANA_GetOnePacketEx(hParser, &rec) == 0) {
        bLoss = bLoss || (rec.nFlags & ZENTANA_PACKET_LOSS) != 0;
        SPacket p;
        p.nOffset = kHeadSize + rec.nStreamOffset;
        p.nLength = static_cast<std::size_t>(rec.nLength);
        p.nPayload = p.nOffset + static_cast<std::size_t>(rec.pPayload - rec.pData);
        p.nPayloadLen = static_cast<std::size_t>(rec.nPayloadLen);
        p.nType = rec.nType;
        p.uCodec = rec.nCodec;
        p.bKey = rec.bKeyFrame != 0;
        p.nPtsUs = static_cast<std::int64_t>(rec.nTimestamp);
        if (p.nType == ZENTANA_TYPE_VIDEO) {
            if (!f.mapIndexOfPts.emplace(p.nPtsUs, f.nVideo).second) {
                strError = "two video frames share the timestamp " + std::to_string(p.nPtsUs);
                ZENTANA_Destroy(hParser);
                return false;
            }
            ++f.nVideo;
            if (rec.nDuration > 0) {
                vecDurations.push_back(rec.nDuration);
            }
        }
        f.vecPackets.push_back(p);
    }
    ZENTANA_Destroy(hParser);
    if (bLoss) {
        strError = "the file is damaged (the parser lost packets)";
        return false;
    }
    if (f.nVideo == 0) {
        strError = "the file holds no video";
        return false;
    }
    const unsigned nRate = f.vecBytes[16] | (f.vecBytes[17] << 8);  // frames per 100 s
    if (nRate > 0) {
        f.nIntervalUs = 100000000 / nRate;
    } else if (!vecDurations.empty()) {
        std::nth_element(vecDurations.begin(), vecDurations.begin() + vecDurations.size() / 2, vecDurations.end());
        f.nIntervalUs = vecDurations[vecDurations.size() / 2];
    }
    return true;
}

double CpuSeconds(const rusage& ru)
{
    return static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
           static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::int64_t NowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

using tolmbench::Sum;

// ---- Ports -----------------------------------------------------------------

struct SPortRun {
    int iIndex = 0;
    int iHandle = -1;
    std::atomic<std::uint64_t> nShown{0};
    std::mutex mtx;
    std::condition_variable cv;
    bool bEnded = false;
    Clock::time_point tStart;
    Clock::time_point tEnd;
    std::uint64_t nRetries = 0;
    std::string strError;
    // Latency mode: when each video frame's picture came out.
    const SNativeFile* pFile = nullptr;
    std::unique_ptr<std::atomic<std::int64_t>[]> pOutNs;
    std::atomic<std::uint64_t> nPictures{0};
    std::atomic<std::uint64_t> nUnmatched{0};
    std::atomic<std::uint64_t> nBadSize{0};
    std::atomic<std::uint64_t> uSum{0};
};

void OnDraw(int, void*, void* pUser)
{
    static_cast<SPortRun*>(pUser)->nShown.fetch_add(1, std::memory_order_relaxed);
}

void OnFileEnd(int, void* pUser)
{
    auto* p = static_cast<SPortRun*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    p->tEnd = Clock::now();
    p->bEnded = true;
    p->cv.notify_all();
}

// True when pBuf holds one tightly packed I420 picture of the frame's size.
bool IsPackedPicture(const void* pBuf, int nSize, const ZPP_FRAME_INFO& stInfo)
{
    const std::size_t nW = static_cast<std::size_t>(stInfo.nWidth);
    const std::size_t nH = static_cast<std::size_t>(stInfo.nHeight);
    return pBuf != nullptr && nSize >= 0 &&
           static_cast<std::size_t>(nSize) == nW * nH + 2 * ((nW + 1) / 2) * ((nH + 1) / 2);
}

void OnDecodeData(int, void* pBuf, int nSize, void* pFrameInfo, void* pUser)
{
    const std::int64_t nNow = NowNs();
    auto* p = static_cast<SPortRun*>(pUser);
    const auto* pInfo = static_cast<const ZPP_FRAME_INFO*>(pFrameInfo);
    if (pInfo == nullptr || pInfo->nType != ZPP_FRAME_VIDEO) {
        return;
    }
    p->nPictures.fetch_add(1, std::memory_order_relaxed);
    auto it = p->pFile->mapIndexOfPts.find(pInfo->nTimestamp);
    std::int64_t nUnset = 0;
    if (it == p->pFile->mapIndexOfPts.end() || !p->pOutNs[it->second].compare_exchange_strong(nUnset, nNow)) {
        p->nUnmatched.fetch_add(1, std::memory_order_relaxed);
    }
    if (!IsPackedPicture(pBuf, nSize, *pInfo)) {
        p->nBadSize.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    p->uSum.fetch_add(Sum(static_cast<const unsigned char*>(pBuf), static_cast<std::size_t>(nSize)),
                      std::memory_order_relaxed);
}

// Throughput with the decode-data callback: counts and checks the pictures.
void OnDecodeCount(int, void* pBuf, int nSize, void* pFrameInfo, void* pUser)
{
    auto* p = static_cast<SPortRun*>(pUser);
    const auto* pInfo = static_cast<const ZPP_FRAME_INFO*>(pFrameInfo);
    if (pInfo == nullptr || pInfo->nType != ZPP_FRAME_VIDEO) {
        return;
    }
    p->nPictures.fetch_add(1, std::memory_order_relaxed);
    if (!IsPackedPicture(pBuf, nSize, *pInfo)) {
        p->nBadSize.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const auto* pBytes = static_cast<const unsigned char*>(pBuf);
    std::uint64_t uSum = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(nSize); i += 4096) {
        uSum += pBytes[i];
    }
    p->uSum.fetch_add(uSum, std::memory_order_relaxed);
}

bool Fail(SPortRun& run, const char* pszWhat)
{
    char sz[160];
    std::snprintf(sz, sizeof(sz), "%s failed, last error 0x%08X", pszWhat, TPLAY_GetLastError());
    run.strError = sz;
    return false;
}

bool OpenPort(SPortRun& run, const SNativeFile& f, const SOptions& opt)
{
    run.iHandle = TPLAY_GetPlayHandle(nullptr);
    if (run.iHandle < 0) {
        return Fail(run, "TPLAY_GetPlayHandle");
    }
    const int h = run.iHandle;
    const unsigned nMode =
        (opt.bPaced ? ZPP_STREAM_FILE : ZPP_STREAM_REALTIME) | (opt.bWaitRoom ? ZPP_STREAM_WAIT_FOR_ROOM : 0u);
    if (TPLAY_SetStreamOpenMode(h, nMode) != 0) {
        return Fail(run, "TPLAY_SetStreamOpenMode");
    }
    std::array<unsigned char, kHeadSize> arrHead{};
    std::memcpy(arrHead.data(), f.vecBytes.data(), kHeadSize);
    if (TPLAY_OpenStream(h, arrHead.data(), static_cast<int>(kHeadSize), opt.nBufSize) != 0) {
        return Fail(run, "TPLAY_OpenStream");
    }
    // The thread count needs the plugin's port, which the open binds; the
    // plugin applies it when playing starts.
    if (TPLAY_PlaySetDecodeThreadNum(h, opt.nThreads) != 0) {
        return Fail(run, "TPLAY_PlaySetDecodeThreadNum");
    }
    if (TPLAY_SetDrawCallback(h, &OnDraw, &run) != 0) {
        return Fail(run, "TPLAY_SetDrawCallback");
    }
    if (TPLAY_SetFileEndCallback(h, &OnFileEnd, &run) != 0) {
        return Fail(run, "TPLAY_SetFileEndCallback");
    }
    if (opt.bLatency && TPLAY_SetDecodeDataCallBack(h, &OnDecodeData, &run) != 0) {
        return Fail(run, "TPLAY_SetDecodeDataCallBack");
    }
    if (opt.bDecodeCb && TPLAY_SetDecodeDataCallBack(h, &OnDecodeCount, &run) != 0) {
        return Fail(run, "TPLAY_SetDecodeDataCallBack");
    }
    if (TPLAY_Play(h, nullptr) != 0) {
        return Fail(run, "TPLAY_Play");
    }
    return true;
}

// Hands one block to the port, waiting while its source buffer is full.
bool Input(SPortRun& run, const unsigned char* pData, std::size_t nSize)
{
    Clock::time_point tGiveUp = Clock::now() + kStuck;
    for (;;) {
        if (TPLAY_InputStreamData(run.iHandle, const_cast<unsigned char*>(pData), nSize) == 0) {
            return true;
        }
        const std::uint32_t uError = TPLAY_GetLastError();
        if (uError != ZPP_ERR_BUF_FULL) {
            char sz[96];
            std::snprintf(sz, sizeof(sz), "TPLAY_InputStreamData failed, last error 0x%08X", uError);
            run.strError = sz;
            return false;
        }
        if (Clock::now() > tGiveUp) {
            run.strError = "the source buffer stayed full";
            return false;
        }
        ++run.nRetries;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

bool EndAndWait(SPortRun& run, std::chrono::seconds tTimeout)
{
    if (TPLAY_SetStreamNoPlayEnd(run.iHandle) != 0) {
        return Fail(run, "TPLAY_SetStreamNoPlayEnd");
    }
    std::unique_lock<std::mutex> lock(run.mtx);
    if (!run.cv.wait_for(lock, tTimeout, [&] { return run.bEnded; })) {
        run.strError = "no file-end callback in time";
        return false;
    }
    return true;
}

// Frees the handle at once: a port left open after its end keeps its threads.
void ClosePort(SPortRun& run)
{
    if (run.iHandle >= 0) {
        TPLAY_FreePlayHandle(run.iHandle);
        run.iHandle = -1;
    }
}

std::chrono::seconds EndTimeout(const SNativeFile& f)
{
    const auto nFileS = static_cast<long long>(f.nVideo) * f.nIntervalUs / 1000000;
    return std::chrono::seconds(30 + 3 * nFileS);
}

void FeedWhole(SPortRun& run, const SNativeFile& f)
{
    run.tStart = Clock::now();
    for (std::size_t uAt = kHeadSize; uAt < f.vecBytes.size(); uAt += kChunk) {
        if (!Input(run, f.vecBytes.data() + uAt, std::min(kChunk, f.vecBytes.size() - uAt))) {
            return;
        }
    }
    EndAndWait(run, EndTimeout(f));
}

int RunThroughput(const SNativeFile& f, const SOptions& opt, const rusage& ruStart, Clock::time_point tProcess)
{
    std::vector<std::unique_ptr<SPortRun>> vecRuns;
    for (int i = 0; i < opt.nPorts; ++i) {
        vecRuns.push_back(std::make_unique<SPortRun>());
        vecRuns.back()->iIndex = i;
        if (!OpenPort(*vecRuns.back(), f, opt)) {
            std::fprintf(stderr, "port %d: %s\n", i, vecRuns.back()->strError.c_str());
            return 1;
        }
    }
    std::vector<std::thread> vecThreads;
    for (auto& pRun : vecRuns) {
        SPortRun* p = pRun.get();
        vecThreads.emplace_back([p, &f] {
            FeedWhole(*p, f);
            ClosePort(*p);
        });
    }
    for (auto& th : vecThreads) {
        th.join();
    }
    rusage ruEnd{};
    getrusage(RUSAGE_SELF, &ruEnd);
    const double dCpu = CpuSeconds(ruEnd) - CpuSeconds(ruStart);
    const double dProcessWall = Seconds(Clock::now() - tProcess);

    int nBad = 0;
    std::uint64_t nAllShown = 0;
    std::uint64_t nAllRetries = 0;
    Clock::time_point tFirst = Clock::time_point::max();
    Clock::time_point tLast = Clock::time_point::min();
    for (auto& pRun : vecRuns) {
        SPortRun& r = *pRun;
        const std::uint64_t nShown = r.nShown.load();
        nAllShown += nShown;
        nAllRetries += r.nRetries;
        const bool bOk = r.strError.empty() && nShown == f.nVideo &&
                         (!opt.bDecodeCb || (r.nPictures.load() == f.nVideo && r.nBadSize.load() == 0));
        nBad += bOk ? 0 : 1;
        const double dWall = r.bEnded ? Seconds(r.tEnd - r.tStart) : 0.0;
        if (r.bEnded) {
            tFirst = std::min(tFirst, r.tStart);
            tLast = std::max(tLast, r.tEnd);
        }
        std::printf("port %2d: %llu/%zu frames shown, wall %.3f s, %.1f frames/s, %llu full-buffer waits%s%s\n",
                    r.iIndex, static_cast<unsigned long long>(nShown), f.nVideo, dWall,
                    dWall > 0 ? static_cast<double>(nShown) / dWall : 0.0, static_cast<unsigned long long>(r.nRetries),
                    bOk ? "" : "  MISMATCH ", r.strError.c_str());
    }
    const double dWall = tLast > tFirst ? Seconds(tLast - tFirst) : 0.0;
    std::printf(
        "summary: ports=%d threads=%d mode=%s%s frames_per_port=%zu shown=%llu bad_ports=%d "
        "wall_s=%.3f fps=%.1f cpu_s=%.3f cpu_per_port_s=%.3f cpu_ms_per_frame=%.3f process_wall_s=%.3f "
        "full_buffer_retries=%llu\n",
        opt.nPorts, opt.nThreads, opt.bPaced ? "paced" : "realtime", opt.bDecodeCb ? "+decode-cb" : "", f.nVideo,
        static_cast<unsigned long long>(nAllShown), nBad, dWall,
        dWall > 0 ? static_cast<double>(nAllShown) / dWall : 0.0, dCpu, dCpu / opt.nPorts,
        nAllShown ? dCpu * 1000.0 / static_cast<double>(nAllShown) : 0.0, dProcessWall,
        static_cast<unsigned long long>(nAllRetries));
    return nBad == 0 ? 0 : 1;
}

// ---- Latency ---------------------------------------------------------------

struct SLatency {
    std::vector<double> vecMs;  // one per video frame that came out
    std::size_t nMissing = 0;
};

SLatency Latencies(const std::vector<std::int64_t>& vecIn, const std::vector<std::int64_t>& vecOut)
{
    SLatency st;
    for (std::size_t i = 0; i < vecIn.size(); ++i) {
        if (vecOut[i] == 0 || vecIn[i] == 0) {
            ++st.nMissing;
        } else {
            st.vecMs.push_back(static_cast<double>(vecOut[i] - vecIn[i]) / 1e6);
        }
    }
    std::sort(st.vecMs.begin(), st.vecMs.end());
    return st;
}

double ProcessCpu()
{
    rusage ru{};
    getrusage(RUSAGE_SELF, &ru);
    return CpuSeconds(ru);
}

void PrintLatency(const char* pszWhat, const SLatency& st, std::size_t nExpected, double dCpu)
{
    if (st.vecMs.empty()) {
        std::printf("%-28s no frame came out\n", pszWhat);
        return;
    }
    auto at = [&](double q) {
        std::size_t i = static_cast<std::size_t>(q * static_cast<double>(st.vecMs.size()));
        return st.vecMs[std::min(i, st.vecMs.size() - 1)];
    };
    double dSum = 0;
    for (double d : st.vecMs) {
        dSum += d;
    }
    std::printf(
        "%-28s frames=%zu/%zu median_ms=%.2f p99_ms=%.2f max_ms=%.2f mean_ms=%.2f min_ms=%.2f "
        "cpu_ms_per_frame=%.3f\n",
        pszWhat, st.vecMs.size(), nExpected, at(0.5), at(0.99), st.vecMs.back(),
        dSum / static_cast<double>(st.vecMs.size()), st.vecMs.front(), dCpu * 1000.0 / static_cast<double>(nExpected));
}

// Calls fnFrame(videoIndex, packet) for each video frame at its slot of the
// schedule, after fnOther for the packets in front of it.
template <typename FVideo, typename FOther>
bool Schedule(const SNativeFile& f, std::int64_t nIntervalUs, FVideo fnVideo, FOther fnOther)
{
    const Clock::time_point t0 = Clock::now() + std::chrono::milliseconds(20);
    std::size_t nVideo = 0;
    for (const SPacket& p : f.vecPackets) {
        std::this_thread::sleep_until(t0 + std::chrono::microseconds(nIntervalUs * static_cast<std::int64_t>(nVideo)));
        if (p.nType == ZENTANA_TYPE_VIDEO) {
            if (!fnVideo(nVideo++, p)) {
                return false;
            }
        } else if (!fnOther(p)) {
            return false;
        }
    }
    return true;
}

int LatencyPlugin(const SNativeFile& f, const SOptions& opt, std::int64_t nIntervalUs)
{
    SPortRun run;
    run.pFile = &f;
    run.pOutNs.reset(new std::atomic<std::int64_t>[f.nVideo]);
    for (std::size_t i = 0; i < f.nVideo; ++i) {
        run.pOutNs[i].store(0);
    }
    std::vector<std::int64_t> vecIn(f.nVideo, 0);
    const double dCpu0 = ProcessCpu();
    bool bOk = OpenPort(run, f, opt);
    if (bOk) {
        run.tStart = Clock::now();
        bOk = Schedule(
            f, nIntervalUs,
            [&](std::size_t i, const SPacket& p) {
                vecIn[i] = NowNs();
                return Input(run, f.vecBytes.data() + p.nOffset, p.nLength);
            },
            [&](const SPacket& p) { return Input(run, f.vecBytes.data() + p.nOffset, p.nLength); });
        bOk = bOk && EndAndWait(run, EndTimeout(f));
    }
    ClosePort(run);
    const double dCpu = ProcessCpu() - dCpu0;
    if (!bOk) {
        std::fprintf(stderr, "plugin: %s\n", run.strError.c_str());
        return 1;
    }
    std::vector<std::int64_t> vecOut(f.nVideo);
    for (std::size_t i = 0; i < f.nVideo; ++i) {
        vecOut[i] = run.pOutNs[i].load();
    }
    const SLatency st = Latencies(vecIn, vecOut);
    char sz[64];
    std::snprintf(sz, sizeof(sz), "plugin (threads %d):", opt.nThreads);
    PrintLatency(sz, st, f.nVideo, dCpu);
    const std::uint64_t nShown = run.nShown.load();
    std::printf("plugin check: pictures=%llu shown=%llu unmatched=%llu bad_size=%llu sum=%016llx\n",
                static_cast<unsigned long long>(run.nPictures.load()), static_cast<unsigned long long>(nShown),
                static_cast<unsigned long long>(run.nUnmatched.load()),
                static_cast<unsigned long long>(run.nBadSize.load()), static_cast<unsigned long long>(run.uSum.load()));
    const bool bAll = st.nMissing == 0 && nShown == f.nVideo && run.nUnmatched == 0 && run.nBadSize == 0;
    return bAll ? 0 : 1;
}

// The same access units on the same schedule, decoded by libavcodec in the
// calling thread. The decoder is set up as the plugin sets up its own (frame
// and slice threads, microsecond timestamps), and a key frame behind a
// header packet gets the header's configuration in front, as the plugin
// hands it.
int LatencyBare(const SNativeFile& f, int nThreads, std::int64_t nIntervalUs)
{
    std::uint16_t uCodec = 0;
    for (const SPacket& p : f.vecPackets) {
        if (p.nType == ZENTANA_TYPE_VIDEO) {
            uCodec = p.uCodec;
            break;
        }
    }
    const AVCodec* pCodec = avcodec_find_decoder(mediahelp::AvVideoCodecForNative(uCodec));
    if (pCodec == nullptr) {
        std::fprintf(stderr, "libavcodec: no decoder for codec 0x%04X\n", uCodec);
        return 1;
    }
    const double dCpu0 = ProcessCpu();
    AVCodecContext* pCtx = avcodec_alloc_context3(pCodec);
    AVPacket* pPkt = av_packet_alloc();
    AVFrame* pFrame = av_frame_alloc();
    pCtx->thread_count = nThreads;
    pCtx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    pCtx->pkt_timebase = AVRational{1, 1000000};
    if (avcodec_open2(pCtx, pCodec, nullptr) < 0) {
        std::fprintf(stderr, "libavcodec: cannot open the decoder\n");
        return 1;
    }
    std::vector<std::int64_t> vecIn(f.nVideo, 0);
    std::vector<std::int64_t> vecOut(f.nVideo, 0);
    std::uint64_t nPictures = 0;
    std::uint64_t nUnmatched = 0;
    std::uint64_t uSum = 0;
    auto fnReceive = [&] {
        while (avcodec_receive_frame(pCtx, pFrame) == 0) {
            const std::int64_t nNow = NowNs();
            ++nPictures;
            const std::int64_t nPts = pFrame->pts != AV_NOPTS_VALUE ? pFrame->pts : pFrame->best_effort_timestamp;
            auto it = f.mapIndexOfPts.find(nPts);
            if (it == f.mapIndexOfPts.end() || vecOut[it->second] != 0) {
                ++nUnmatched;
            } else {
                vecOut[it->second] = nNow;
            }
            for (int iPlane = 0; iPlane < 3 && pFrame->data[iPlane] != nullptr; ++iPlane) {
                const int nW = iPlane ? (pFrame->width + 1) / 2 : pFrame->width;
                const int nH = iPlane ? (pFrame->height + 1) / 2 : pFrame->height;
                for (int y = 0; y < nH; ++y) {
                    uSum += Sum(pFrame->data[iPlane] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[iPlane],
                                static_cast<std::size_t>(nW));
                }
            }
            av_frame_unref(pFrame);
        }
    };
    std::vector<unsigned char> vecConfig;
    std::vector<unsigned char> vecUnit;
    bool bConfigPending = false;
    const bool bOk = Schedule(
        f, nIntervalUs,
        [&](std::size_t i, const SPacket& p) {
            vecIn[i] = NowNs();
            const unsigned char* pPayload = f.vecBytes.data() + p.nPayload;
            vecUnit.clear();
            if (bConfigPending && p.bKey) {
                vecUnit = vecConfig;
                bConfigPending = false;
            }
            vecUnit.insert(vecUnit.end(), pPayload, pPayload + p.nPayloadLen);
            if (av_new_packet(pPkt, static_cast<int>(vecUnit.size())) < 0) {
                return false;
            }
            std::memcpy(pPkt->data, vecUnit.data(), vecUnit.size());
            pPkt->pts = p.nPtsUs;
            if (p.bKey) {
                pPkt->flags |= AV_PKT_FLAG_KEY;
            }
            int nRet = avcodec_send_packet(pCtx, pPkt);
            if (nRet == AVERROR(EAGAIN)) {
                fnReceive();
                nRet = avcodec_send_packet(pCtx, pPkt);
            }
            av_packet_unref(pPkt);
            fnReceive();
            return nRet == 0;
        },
        [&](const SPacket& p) {
            if (p.nType == ZENTANA_TYPE_HEADER) {
                const unsigned char* pPayload = f.vecBytes.data() + p.nPayload;
                vecConfig.assign(pPayload, pPayload + p.nPayloadLen);
                bConfigPending = true;
            }
            return true;
        });
    avcodec_send_packet(pCtx, nullptr);
    fnReceive();
    const int nUsed = pCtx->thread_count;
    avcodec_free_context(&pCtx);
    av_packet_free(&pPkt);
    av_frame_free(&pFrame);
    const double dCpu = ProcessCpu() - dCpu0;
    if (!bOk) {
        std::fprintf(stderr, "libavcodec: a packet was refused\n");
        return 1;
    }
    const SLatency st = Latencies(vecIn, vecOut);
    char sz[64];
    std::snprintf(sz, sizeof(sz), "libavcodec (threads %d->%d):", nThreads, nUsed);
    PrintLatency(sz, st, f.nVideo, dCpu);
    std::printf("libavcodec check: pictures=%llu unmatched=%llu sum=%016llx\n",
                static_cast<unsigned long long>(nPictures), static_cast<unsigned long long>(nUnmatched),
                static_cast<unsigned long long>(uSum));
    return st.nMissing == 0 && nUnmatched == 0 ? 0 : 1;
}

int RunLatency(const SNativeFile& f, const SOptions& opt)
{
    const std::int64_t nIntervalUs = opt.nIntervalUs > 0 ? opt.nIntervalUs : f.nIntervalUs;
    std::printf("latency: %zu video frames fed one by one every %.2f ms, real-time open mode\n", f.nVideo,
                static_cast<double>(nIntervalUs) / 1000.0);
    int nRc = LatencyPlugin(f, opt, nIntervalUs);
    nRc |= LatencyBare(f, 1, nIntervalUs);
    if (opt.nThreads != 1) {
        nRc |= LatencyBare(f, opt.nThreads, nIntervalUs);
    }
    return nRc;
}

int Usage(const char* pszSelf)
{
    std::fprintf(
        stderr,
        "usage: %s [--threads N] [--ports P] [--paced] [--decode-cb] [--wait-room] [--bufsize BYTES] FILE.native\n"
        "       %s --latency [--threads N] [--interval-us US] FILE.native\n",
        pszSelf, pszSelf);
    return 2;
}

bool ParseArgs(int argc, char** argv, SOptions& opt)
{
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        auto next = [&](long long nMin, long long nMax, long long& nOut) {
            if (i + 1 >= argc) {
                return false;
            }
            char* pEnd = nullptr;
            nOut = std::strtoll(argv[++i], &pEnd, 10);
            return *pEnd == '\0' && nOut >= nMin && nOut <= nMax;
        };
        long long n = 0;
        if (strArg == "--threads" && next(0, ZPP_MAX_DECODE_THREADS, n)) {
            opt.nThreads = static_cast<int>(n);
        } else if (strArg == "--ports" && next(1, ZPP_MAX_PORTS, n)) {
            opt.nPorts = static_cast<int>(n);
        } else if (strArg == "--bufsize" && next(0, ZPP_MAX_SOURCE_BUF, n)) {
            opt.nBufSize = static_cast<std::uint64_t>(n);
        } else if (strArg == "--interval-us" && next(1, 10000000, n)) {
            opt.nIntervalUs = n;
        } else if (strArg == "--paced") {
            opt.bPaced = true;
        } else if (strArg == "--wait-room") {
            opt.bWaitRoom = true;
        } else if (strArg == "--decode-cb") {
            opt.bDecodeCb = true;
        } else if (strArg == "--latency") {
            opt.bLatency = true;
        } else if (!strArg.empty() && strArg[0] != '-' && opt.strFile.empty()) {
            opt.strFile = strArg;
        } else {
            return false;
        }
    }
    // Latency is measured on one live port, shown as soon as decoded.
    return !opt.strFile.empty() && !(opt.bLatency && (opt.bPaced || opt.nPorts != 1 || opt.bDecodeCb));
}

}  // namespace

int main(int argc, char** argv)
{
    const Clock::time_point tProcess = Clock::now();
    rusage ruStart{};
    getrusage(RUSAGE_SELF, &ruStart);
    SOptions opt;
    if (!ParseArgs(argc, argv, opt)) {
        return Usage(argv[0]);
    }
    // Read before TPLAY_Init, which moves the current directory.
    SNativeFile f;
    std::string strError;
    if (!LoadNative(opt.strFile, f, strError)) {
        std::fprintf(stderr, "%s: %s\n", opt.strFile.c_str(), strError.c_str());
        return 1;
    }
    std::printf("file: %s, %zu video frames, %zu bytes, %.2f ms a frame\n", opt.strFile.c_str(), f.nVideo,
                f.vecBytes.size(), static_cast<double>(f.nIntervalUs) / 1000.0);
    if (TPLAY_Init() != 0) {
        std::fprintf(stderr, "TPLAY_Init failed, last error 0x%08X\n", TPLAY_GetLastError());
        return 1;
    }
    const int nRc = opt.bLatency ? RunLatency(f, opt) : RunThroughput(f, opt, ruStart, tProcess);
    TPLAY_Fini();
    return nRc;
}
