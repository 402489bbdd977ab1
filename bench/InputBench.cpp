// The stream input path: 64 KiB chunks of a realistic native stream fed to a
// handle bound to a plugin that does nothing, with a trans-format callback
// that does nothing, with RTP on or off, packet parsing on or off and
// recording on or off; beside a plain memcpy of the same bytes in the same
// chunks into a destination of the size of the instance's group cache.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "krt/krt.h"
#include "packparse/NativeHead.h"
#include "packparse/RtpWrapper.h"
#include "packparse/StreamWriter.h"
#include "tolm_playctrl.h"

namespace {

using tolmbench::Sym;

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kGroupCache = 0x200000;  // the instance's default cache size

struct SLibrary {
    decltype(&TPLAY_GetPlayHandle) pfnGetPlayHandle = nullptr;
    decltype(&TPLAY_FreePlayHandle) pfnFreePlayHandle = nullptr;
    decltype(&TPLAY_SetFrameAnalyzeParam) pfnSetFrameAnalyzeParam = nullptr;
    decltype(&TPLAY_OpenStream) pfnOpenStream = nullptr;
    decltype(&TPLAY_Play) pfnPlay = nullptr;
    decltype(&TPLAY_SetTransFormatCallback) pfnSetTransFormatCallback = nullptr;
    decltype(&TPLAY_InputStreamData) pfnInputStreamData = nullptr;
    decltype(&TPLAY_SaveFile) pfnSaveFile = nullptr;
    decltype(&TPLAY_CloseSaveFile) pfnCloseSaveFile = nullptr;
} g_stLib;

// 10 s of 25 fps video: a header packet and a key frame of about 200 KB
// every 2 s, other frames of about 20 KB.
struct SStream {
    std::vector<unsigned char> vecHead;
    std::vector<unsigned char> vecData;
    std::size_t uPackets = 0;
};

const SStream& Stream()
{
    static const SStream st = [] {
        SStream s;
        packparse::SHeadInfo stHead;
        stHead.uEncodeType = packparse::kEncodeH264;
        const auto head = packparse::CNativeHead::Build(stHead);
        s.vecHead.assign(head.begin(), head.end());
        std::mt19937 rng(7);
        std::vector<unsigned char> vecPayload(220000);
        for (auto& by : vecPayload) {
            by = static_cast<unsigned char>(rng());
        }
        packparse::CStreamWriter writer;
        for (int iFrame = 0; iFrame < 250; ++iFrame) {
            packparse::SFrameInfo stInfo;
            stInfo.uCodec = packparse::kCodecH264;
            stInfo.uTimestamp = iFrame * 40000ull;
            if (iFrame % 50 == 0) {
                stInfo.uType = packparse::kTypeHeader;
                writer.Append(stInfo, vecPayload.data(), 40, s.vecData);
                stInfo.uType = packparse::kTypeVideo;
                stInfo.uFlags = packparse::kFlagKeyFrame;
                writer.Append(stInfo, vecPayload.data(), 190000 + rng() % 20000, s.vecData);
                s.uPackets += 2;
            } else {
                stInfo.uType = packparse::kTypeVideo;
                writer.Append(stInfo, vecPayload.data(), 18000 + rng() % 4000, s.vecData);
                ++s.uPackets;
            }
        }
        return s;
    }();
    return st;
}

// The stream in 64 KiB chunks, each behind its own RTP header when asked.
std::vector<std::vector<unsigned char>> Chunks(bool bRtp)
{
    const SStream& s = Stream();
    packparse::CRtpWrapper rtp{packparse::SRtpOptions()};
    std::vector<std::vector<unsigned char>> vecChunks;
    for (std::size_t uAt = 0; uAt < s.vecData.size(); uAt += kChunk) {
        const std::size_t uLen = std::min(kChunk, s.vecData.size() - uAt);
        if (bRtp) {
            vecChunks.push_back(rtp.Wrap(s.vecData.data() + uAt, uLen, static_cast<std::uint32_t>(uAt)));
        } else {
            vecChunks.emplace_back(s.vecData.begin() + static_cast<std::ptrdiff_t>(uAt),
                                   s.vecData.begin() + static_cast<std::ptrdiff_t>(uAt + uLen));
        }
    }
    return vecChunks;
}

// What the trans-format callback was handed: stream deliveries and bytes
// (the media head of the opening is not counted).
struct SDelivered {
    std::size_t uCount = 0;
    std::size_t uBytes = 0;
};

void OnTrans(int, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
{
    if (uType == TPLAY_TRANS_MEDIA_HEAD) {
        return;
    }
    auto* pDelivered = static_cast<SDelivered*>(pUser);
    benchmark::DoNotOptimize(pData);
    ++pDelivered->uCount;
    pDelivered->uBytes += uLen;
}

// A private media head in network form whose system format carries RTP.
std::vector<unsigned char> RtpHead()
{
    std::vector<unsigned char> v(40, 0);
    std::memcpy(v.data(), "QTLM", 4);
    v[8] = 0xC3;  // 0xC300, big-endian
    v[10] = 0xC0;
    std::memcpy(v.data() + 24, "zent", 4);
    return v;
}

void BM_InputStream(benchmark::State& state)
{
    const bool bRtp = state.range(0) != 0;
    const bool bParse = state.range(1) != 0;
    const bool bRecord = state.range(2) != 0;
    std::vector<std::vector<unsigned char>> vecChunks = Chunks(bRtp);
    std::vector<unsigned char> vecHead = bRtp ? RtpHead() : Stream().vecHead;

    SDelivered stDelivered;
    const int iHandle = g_stLib.pfnGetPlayHandle(nullptr);
    g_stLib.pfnSetFrameAnalyzeParam(iHandle, 0, 0, 0, 0, 0, bParse ? 1 : 0);
    if (g_stLib.pfnOpenStream(iHandle, vecHead.data(), static_cast<int>(vecHead.size()), 1 << 22) != 0 ||
        g_stLib.pfnPlay(iHandle, nullptr) != 0 ||
        g_stLib.pfnSetTransFormatCallback(iHandle, &OnTrans, &stDelivered) != 0) {
        state.SkipWithError("cannot open the stream");
        return;
    }
    const std::string strRecord = (std::filesystem::temp_directory_path() / "tolm_input_bench.rec").string();
    std::size_t uBytes = 0;
    for (auto _ : state) {
        if (bRecord) {
            state.PauseTiming();
            g_stLib.pfnSaveFile(iHandle, strRecord.c_str());
            state.ResumeTiming();
        }
        for (auto& vecChunk : vecChunks) {
            benchmark::DoNotOptimize(g_stLib.pfnInputStreamData(iHandle, vecChunk.data(), vecChunk.size()));
            uBytes += vecChunk.size();
        }
        if (bRecord) {
            state.PauseTiming();
            g_stLib.pfnCloseSaveFile(iHandle);
            state.ResumeTiming();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(uBytes));
    g_stLib.pfnFreePlayHandle(iHandle);
    std::filesystem::remove(strRecord);
    // Parsed, every packet reaches the callback; unparsed, every chunk does.
    const std::size_t uPasses = static_cast<std::size_t>(state.iterations());
    const std::size_t uPerPass = bParse ? Stream().uPackets : vecChunks.size();
    if (stDelivered.uCount != uPasses * uPerPass || stDelivered.uBytes != uPasses * Stream().vecData.size()) {
        state.SkipWithError("not every packet was delivered");
    }
    state.counters["delivered"] = static_cast<double>(stDelivered.uCount);
}
BENCHMARK(BM_InputStream)
    ->ArgNames({"rtp", "parse", "record"})
    ->Args({0, 0, 0})
    ->Args({0, 1, 0})
    ->Args({0, 0, 1})
    ->Args({0, 1, 1})
    ->Args({1, 0, 0})
    ->Args({1, 0, 1})
    ->Unit(benchmark::kMillisecond);

void BM_Memcpy(benchmark::State& state)
{
    const std::vector<std::vector<unsigned char>> vecChunks = Chunks(false);
    // Filled from where the last chunk ended, from the start again when a
    // chunk no longer fits, as the cache fills over a group.
    std::vector<unsigned char> vecOut(kGroupCache);
    std::size_t uBytes = 0;
    for (auto _ : state) {
        std::size_t uAt = 0;
        for (auto& vecChunk : vecChunks) {
            if (uAt + vecChunk.size() > vecOut.size()) {
                uAt = 0;
            }
            std::memcpy(vecOut.data() + uAt, vecChunk.data(), vecChunk.size());
            benchmark::ClobberMemory();
            uAt += vecChunk.size();
            uBytes += vecChunk.size();
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(uBytes));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    void* hLib = KRT_LoadDso(TOLM_BENCH_LIBRARY);
    if (hLib == nullptr) {
        std::fprintf(stderr, "cannot load %s\n", TOLM_BENCH_LIBRARY);
        return 1;
    }
#define TOLM_BENCH_RESOLVE(field, name) g_stLib.field = reinterpret_cast<decltype(&name)>(Sym(hLib, #name))
    TOLM_BENCH_RESOLVE(pfnGetPlayHandle, TPLAY_GetPlayHandle);
    TOLM_BENCH_RESOLVE(pfnFreePlayHandle, TPLAY_FreePlayHandle);
    TOLM_BENCH_RESOLVE(pfnSetFrameAnalyzeParam, TPLAY_SetFrameAnalyzeParam);
    TOLM_BENCH_RESOLVE(pfnOpenStream, TPLAY_OpenStream);
    TOLM_BENCH_RESOLVE(pfnPlay, TPLAY_Play);
    TOLM_BENCH_RESOLVE(pfnSetTransFormatCallback, TPLAY_SetTransFormatCallback);
    TOLM_BENCH_RESOLVE(pfnInputStreamData, TPLAY_InputStreamData);
    TOLM_BENCH_RESOLVE(pfnSaveFile, TPLAY_SaveFile);
    TOLM_BENCH_RESOLVE(pfnCloseSaveFile, TPLAY_CloseSaveFile);
#undef TOLM_BENCH_RESOLVE
    auto pfnInit = reinterpret_cast<decltype(&TPLAY_Init)>(Sym(hLib, "TPLAY_Init"));
    if (pfnInit() != 0) {
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
