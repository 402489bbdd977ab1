// zent_seek_bench: opening a file and seeking in it, through the library and
// the play plugin it ships with, beside bare libavformat + libavcodec doing
// the same in the same process, pair by pair in turn.
//
//   zent_seek_bench --first [--runs N] FILE
//     Open to first picture: TPLAY_OpenFile, the decode-data callback,
//     TPLAY_Play, until the first picture reaches the callback (a fresh
//     handle each run). Bare: avformat_open_input, avformat_find_stream_info,
//     the decoder opened as the plugin opens it (threads chosen by
//     libavcodec, frame and slice threads), read and decode until the first
//     picture, on a thread started for the run (the plugin decodes on a
//     thread of its own too); the side that goes first turns every pair.
//     Both sides read every byte of that picture; its byte sums must
//     agree.
//
//   zent_seek_bench --seek [--backward] [--runs N] FILE
//     Exact seeks to frames in the last third of each group of pictures, on
//     a port paused after its first picture: TPLAY_SetFileCurrentFrame, which
//     returns once the frame's picture was shown (display-YUV callback).
//     Bare: av_seek_frame to the key frame before, a flush, then decoding
//     until the picture of the frame's timestamp. Both sides sum each target
//     picture; the sums must agree. In file order every second target lies
//     further on in the group of the one before, which the plugin reaches by
//     decoding on; --backward takes them in reverse order, so that every
//     seek starts again from a key frame.
//
// The first run of each side is a warm-up (libraries, page cache) and is not
// counted. Prints each side's median and the ratio plugin / bare pair by
// pair (min, median, max); the exit status is non-zero when a check fails.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include "ByteSum.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace {

using Clock = std::chrono::steady_clock;
using tolmbench::Sum;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

std::uint64_t SumFrame(const AVFrame* pFrame)
{
    std::uint64_t uSum = 0;
    for (int iPlane = 0; iPlane < 3; ++iPlane) {
        const int nW = iPlane ? (pFrame->width + 1) / 2 : pFrame->width;
        const int nH = iPlane ? (pFrame->height + 1) / 2 : pFrame->height;
        for (int y = 0; y < nH; ++y) {
            uSum += Sum(pFrame->data[iPlane] + static_cast<std::ptrdiff_t>(y) * pFrame->linesize[iPlane],
                        static_cast<std::size_t>(nW));
        }
    }
    return uSum;
}

// ---- Plugin ----------------------------------------------------------------

struct SWatch {
    std::mutex mtx;
    std::condition_variable cv;
    int nPictures = 0;
    std::uint64_t uFirstSum = 0;
    std::uint64_t uLastSum = 0;
    std::uint32_t nLastFrame = 0;
    Clock::time_point tFirst;
};

void OnPicture(int, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    const auto* pFrameInfo = static_cast<const ZPP_FRAME_INFO*>(pInfo);
    if (pFrameInfo == nullptr || pFrameInfo->nType != ZPP_FRAME_VIDEO || pBuf == nullptr || nSize <= 0) {
        return;
    }
    const auto tNow = Clock::now();
    const std::uint64_t uSum = Sum(static_cast<const unsigned char*>(pBuf), static_cast<std::size_t>(nSize));
    auto* p = static_cast<SWatch*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    if (p->nPictures++ == 0) {
        p->tFirst = tNow;
        p->uFirstSum = uSum;
    }
    p->uLastSum = uSum;
    p->nLastFrame = pFrameInfo->nFrameNum;
    p->cv.notify_all();
}

bool WaitPictures(SWatch& w, int n)
{
    std::unique_lock<std::mutex> lock(w.mtx);
    return w.cv.wait_for(lock, std::chrono::seconds(30), [&] { return w.nPictures >= n; });
}

// Open to first picture; the picture's sum in uSum.
bool PluginFirst(const char* pszFile, double& dMs, std::uint64_t& uSum)
{
    SWatch w;
    const auto t0 = Clock::now();
    const int h = TPLAY_GetPlayHandle(nullptr);
    bool bOk = h >= 0 && TPLAY_OpenFile(h, pszFile) == 0 && TPLAY_SetDecodeDataCallBack(h, &OnPicture, &w) == 0 &&
               TPLAY_Play(h, nullptr) == 0 && WaitPictures(w, 1);
    if (bOk) {
        std::lock_guard<std::mutex> lock(w.mtx);
        dMs = Ms(w.tFirst - t0);
    }
    if (h >= 0) {
        // Freed before the sums are read: no callback after it.
        TPLAY_FreePlayHandle(h);
    }
    std::lock_guard<std::mutex> lock(w.mtx);
    uSum = w.uFirstSum;
    return bOk;
}

// ---- Bare libav ------------------------------------------------------------

struct SBare {
    AVFormatContext* pFmt = nullptr;
    AVCodecContext* pCtx = nullptr;
    AVPacket* pPkt = nullptr;
    AVFrame* pFrame = nullptr;
    int nStream = -1;

    ~SBare()
    {
        avcodec_free_context(&pCtx);
        avformat_close_input(&pFmt);
        av_packet_free(&pPkt);
        av_frame_free(&pFrame);
    }
    bool Open(const char* pszFile)
    {
        if (avformat_open_input(&pFmt, pszFile, nullptr, nullptr) < 0 || avformat_find_stream_info(pFmt, nullptr) < 0) {
            return false;
        }
        nStream = av_find_best_stream(pFmt, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (nStream < 0) {
            return false;
        }
        const AVCodecParameters* pPar = pFmt->streams[nStream]->codecpar;
        const AVCodec* pCodec = avcodec_find_decoder(pPar->codec_id);
        pCtx = pCodec ? avcodec_alloc_context3(pCodec) : nullptr;
        pPkt = av_packet_alloc();
        pFrame = av_frame_alloc();
        if (pCtx == nullptr || pPkt == nullptr || pFrame == nullptr || avcodec_parameters_to_context(pCtx, pPar) < 0) {
            return false;
        }
        pCtx->thread_count = 0;
        pCtx->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
        pCtx->pkt_timebase = pFmt->streams[nStream]->time_base;
        return avcodec_open2(pCtx, pCodec, nullptr) == 0;
    }
    // Decodes until a picture with pts >= nPts (any picture: AV_NOPTS_VALUE)
    // comes out; its sum in uSum.
    bool DecodeUntil(std::int64_t nPts, std::uint64_t& uSum)
    {
        bool bEof = false;
        for (;;) {
            while (avcodec_receive_frame(pCtx, pFrame) == 0) {
                const std::int64_t nAt = pFrame->best_effort_timestamp;
                if (nPts == AV_NOPTS_VALUE || nAt >= nPts) {
                    uSum = SumFrame(pFrame);
                    av_frame_unref(pFrame);
                    return nPts == AV_NOPTS_VALUE || nAt == nPts;
                }
                av_frame_unref(pFrame);
            }
            if (bEof) {
                return false;
            }
            if (av_read_frame(pFmt, pPkt) < 0) {
                avcodec_send_packet(pCtx, nullptr);
                bEof = true;
                continue;
            }
            if (pPkt->stream_index == nStream) {
                avcodec_send_packet(pCtx, pPkt);
            }
            av_packet_unref(pPkt);
        }
    }
};

// On a thread started for the run, as the plugin decodes on one of its own.
bool BareFirst(const char* pszFile, double& dMs, std::uint64_t& uSum)
{
    const auto t0 = Clock::now();
    bool bOk = false;
    std::thread th([&] {
        SBare bare;
        bOk = bare.Open(pszFile) && bare.DecodeUntil(AV_NOPTS_VALUE, uSum);
    });
    th.join();
    dMs = Ms(Clock::now() - t0);
    return bOk;
}

// ---- Reporting -------------------------------------------------------------

double Median(std::vector<double> vec)
{
    std::sort(vec.begin(), vec.end());
    const std::size_t n = vec.size();
    return n == 0 ? 0.0 : (n % 2 ? vec[n / 2] : (vec[n / 2 - 1] + vec[n / 2]) / 2);
}

void Report(const char* pszWhat, const std::vector<double>& vecPlugin, const std::vector<double>& vecBare)
{
    std::vector<double> vecRatio;
    for (std::size_t i = 0; i < vecPlugin.size() && i < vecBare.size(); ++i) {
        vecRatio.push_back(vecPlugin[i] / vecBare[i]);
    }
    std::sort(vecRatio.begin(), vecRatio.end());
    if (vecRatio.empty()) {
        std::printf("%s: no run\n", pszWhat);
        return;
    }
    std::printf(
        "%s: plugin median %.2f ms | bare median %.2f ms | plugin / bare: min %.3f median %.3f max %.3f "
        "(%zu pairs)\n",
        pszWhat, Median(vecPlugin), Median(vecBare), vecRatio.front(), Median(vecRatio), vecRatio.back(),
        vecRatio.size());
}

int RunFirst(const char* pszFile, int nRuns)
{
    std::vector<double> vecPlugin;
    std::vector<double> vecBare;
    for (int i = 0; i <= nRuns; ++i) {
        double dPlugin = 0;
        double dBare = 0;
        std::uint64_t uPlugin = 0;
        std::uint64_t uBare = 0;
        // The side that runs second finds the memory the first one freed
        // (the decoder's tables, its pictures): the order turns every pair.
        bool bOk = true;
        for (int iSide = 0; iSide < 2; ++iSide) {
            if ((iSide == 0) == (i % 2 == 0)) {
                bOk = bOk && PluginFirst(pszFile, dPlugin, uPlugin);
            } else {
                bOk = bOk && BareFirst(pszFile, dBare, uBare);
            }
        }
        if (!bOk) {
            std::fprintf(stderr, "run %d: no first picture (last error 0x%08X)\n", i, TPLAY_GetLastError());
            return 1;
        }
        if (uPlugin != uBare) {
            std::fprintf(stderr, "run %d: the first pictures differ (sums %016llx, %016llx)\n", i,
                         static_cast<unsigned long long>(uPlugin), static_cast<unsigned long long>(uBare));
            return 1;
        }
        if (i > 0) {
            vecPlugin.push_back(dPlugin);
            vecBare.push_back(dBare);
        }
    }
    Report("open to first picture", vecPlugin, vecBare);
    std::fflush(stdout);
    return 0;
}

int RunSeek(const char* pszFile, int nRuns, bool bBackward)
{
    // Every video timestamp in presentation order, and the key frames'.
    std::vector<std::int64_t> vecPts;
    std::vector<std::size_t> vecKeys;
    AVRational tb{1, 1};
    double dStartS = 0;
    {
        SBare scan;
        if (!scan.Open(pszFile)) {
            std::fprintf(stderr, "%s: cannot open\n", pszFile);
            return 1;
        }
        tb = scan.pFmt->streams[scan.nStream]->time_base;
        if (scan.pFmt->start_time != AV_NOPTS_VALUE) {
            dStartS = static_cast<double>(scan.pFmt->start_time) / AV_TIME_BASE;
        }
        std::vector<std::pair<std::int64_t, bool>> vec;
        while (av_read_frame(scan.pFmt, scan.pPkt) >= 0) {
            if (scan.pPkt->stream_index == scan.nStream) {
                vec.emplace_back(scan.pPkt->pts, (scan.pPkt->flags & AV_PKT_FLAG_KEY) != 0);
            }
            av_packet_unref(scan.pPkt);
        }
        std::sort(vec.begin(), vec.end());
        for (std::size_t i = 0; i < vec.size(); ++i) {
            vecPts.push_back(vec[i].first);
            if (vec[i].second) {
                vecKeys.push_back(i);
            }
        }
    }
    // Two targets in the last third of each group: the most to catch up.
    std::vector<std::size_t> vecTargets;
    for (std::size_t k = 0; k < vecKeys.size(); ++k) {
        const std::size_t nEnd = k + 1 < vecKeys.size() ? vecKeys[k + 1] : vecPts.size();
        const std::size_t nLen = nEnd - vecKeys[k];
        if (nLen >= 6) {
            vecTargets.push_back(vecKeys[k] + nLen * 2 / 3);
            vecTargets.push_back(nEnd - 2);
        }
    }
    if (vecTargets.empty()) {
        std::fprintf(stderr, "%s: no group long enough to seek in\n", pszFile);
        return 1;
    }
    if (bBackward) {
        std::reverse(vecTargets.begin(), vecTargets.end());
    }
    {
        // The targets by time, for a player driven from outside (mpv).
        // by time from the file's start, as players count it.
        std::printf("targets:");
        for (std::size_t n : vecTargets) {
            std::printf(" %zu@%.6f", n, static_cast<double>(vecPts[n]) * av_q2d(tb) - dStartS);
        }
        std::printf("\n");
    }
    SWatch w;
    const int h = TPLAY_GetPlayHandle(nullptr);
    if (h < 0 || TPLAY_OpenFile(h, pszFile) != 0 ||
        TPLAY_SetDisplayCallBackYUV(h, reinterpret_cast<void*>(&OnPicture), &w) != 0 || TPLAY_Play(h, nullptr) != 0 ||
        !WaitPictures(w, 1) || TPLAY_Pause(h, 1) != 0) {
        std::fprintf(stderr, "plugin: cannot open and play (last error 0x%08X)\n", TPLAY_GetLastError());
        return 1;
    }
    SBare bare;
    if (!bare.Open(pszFile)) {
        std::fprintf(stderr, "bare: cannot open\n");
        return 1;
    }
    std::vector<double> vecPlugin;
    std::vector<double> vecBare;
    int nRc = 0;
    for (int iRun = 0; iRun <= nRuns && nRc == 0; ++iRun) {
        double dPlugin = 0;
        double dBare = 0;
        for (std::size_t n : vecTargets) {
            const auto t0 = Clock::now();
            const int nRet = TPLAY_SetFileCurrentFrame(h, n);
            const auto t1 = Clock::now();
            std::uint64_t uPlugin = 0;
            std::uint32_t nShownFrame = 0;
            {
                std::lock_guard<std::mutex> lock(w.mtx);
                uPlugin = w.uLastSum;
                nShownFrame = w.nLastFrame;
            }
            std::uint64_t uBare = 0;
            const auto t2 = Clock::now();
            const bool bBare = av_seek_frame(bare.pFmt, bare.nStream, vecPts[n], AVSEEK_FLAG_BACKWARD) >= 0 &&
                               (avcodec_flush_buffers(bare.pCtx), bare.DecodeUntil(vecPts[n], uBare));
            const auto t3 = Clock::now();
            if (nRet != 0 || nShownFrame != n || !bBare || uPlugin != uBare) {
                std::fprintf(stderr, "seek to %zu: plugin %d (frame %u, sum %016llx), bare %s (sum %016llx)\n", n, nRet,
                             nShownFrame, static_cast<unsigned long long>(uPlugin), bBare ? "ok" : "failed",
                             static_cast<unsigned long long>(uBare));
                nRc = 1;
                break;
            }
            dPlugin += Ms(t1 - t0);
            dBare += Ms(t3 - t2);
        }
        if (iRun > 0) {
            vecPlugin.push_back(dPlugin / static_cast<double>(vecTargets.size()));
            vecBare.push_back(dBare / static_cast<double>(vecTargets.size()));
        }
    }
    TPLAY_FreePlayHandle(h);
    char sz[96];
    std::snprintf(sz, sizeof(sz), "exact seek%s (mean of %zu targets a run)", bBackward ? " backward" : "",
                  vecTargets.size());
    Report(sz, vecPlugin, vecBare);
    return nRc;
}

}  // namespace

int main(int argc, char** argv)
{
    bool bFirst = false;
    bool bSeek = false;
    bool bBackward = false;
    int nRuns = 10;
    const char* pszFile = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string strArg = argv[i];
        if (strArg == "--first") {
            bFirst = true;
        } else if (strArg == "--seek") {
            bSeek = true;
        } else if (strArg == "--backward") {
            bBackward = true;
        } else if (strArg == "--runs" && i + 1 < argc) {
            nRuns = std::max(1, std::atoi(argv[++i]));
        } else if (pszFile == nullptr && !strArg.empty() && strArg[0] != '-') {
            pszFile = argv[i];
        } else {
            pszFile = nullptr;
            break;
        }
    }
    if (pszFile == nullptr || bFirst == bSeek) {
        std::fprintf(stderr, "usage: %s --first|--seek [--backward] [--runs N] FILE\n", argv[0]);
        return 2;
    }
    // An absolute path: TPLAY_Init moves the current directory.
    char* pszReal = realpath(pszFile, nullptr);
    if (pszReal == nullptr) {
        std::fprintf(stderr, "%s: no such file\n", pszFile);
        return 1;
    }
    const std::string strFile = pszReal;
    std::free(pszReal);
    av_log_set_level(AV_LOG_ERROR);
    if (TPLAY_Init() != 0) {
        std::fprintf(stderr, "TPLAY_Init failed, last error 0x%08X\n", TPLAY_GetLastError());
        return 1;
    }
    const int nRc = bFirst ? RunFirst(strFile.c_str(), nRuns) : RunSeek(strFile.c_str(), nRuns, bBackward);
    TPLAY_Fini();
    return nRc;
}
