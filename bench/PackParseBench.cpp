// Parsing a realistic stream against a plain memcpy of the same bytes, in the
// same chunks. The stream: 10 s of 25 fps video in groups of 2 s, key frames
// of about 200 KB and other frames of about 20 KB, a header packet before
// each key frame, and G.711 audio every 20 ms.
#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "PackParse.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace packparse;

namespace {

struct SStream {
    std::array<unsigned char, kHeadSize> aHead{};
    std::vector<unsigned char> vecData;
    std::size_t uPackets = 0;
};

const SStream& Stream()
{
    static const SStream st = [] {
        SStream s;
        SHeadInfo stHead;
        stHead.uEncodeType = kEncodeH264;
        stHead.uFrameRate = 2500;
        s.aHead = CNativeHead::Build(stHead);
        std::mt19937 rng(1);
        std::vector<unsigned char> vecPayload(260000);
        for (auto& by : vecPayload) {
            by = static_cast<unsigned char>(rng());
        }
        CStreamWriter stWriter;
        auto add = [&](std::uint8_t uType, std::uint8_t uFlags, std::uint16_t uCodec, std::uint64_t uTime,
                       std::size_t uLen) {
            SFrameInfo stInfo;
            stInfo.uType = uType;
            stInfo.uFlags = uFlags;
            stInfo.uCodec = uCodec;
            stInfo.uTimestamp = uTime;
            stWriter.Append(stInfo, vecPayload.data() + rng() % 1000, uLen, s.vecData);
            ++s.uPackets;
        };
        std::uint64_t uAudio = 0;
        for (int iFrame = 0; iFrame < 250; ++iFrame) {
            const std::uint64_t uTime = iFrame * 40000ull;
            if (iFrame % 50 == 0) {
                add(kTypeHeader, 0, kCodecH264, uTime, 40);
                add(kTypeVideo, kFlagKeyFrame, kCodecH264, uTime, 190000 + rng() % 20000);
            } else {
                add(kTypeVideo, 0, kCodecH264, uTime, 18000 + rng() % 4000);
            }
            for (; uAudio <= uTime; uAudio += 20000) {
                add(kTypeAudio, 0, kCodecG711A, uAudio, 160);
            }
        }
        return s;
    }();
    return st;
}

void BM_Parse(benchmark::State& state)
{
    const SStream& st = Stream();
    const std::size_t uChunk = static_cast<std::size_t>(state.range(0));
    std::size_t uPackets = 0;
    // One long-lived parser, as for a live stream: each pass goes on where
    // the last one ended, at a packet boundary.
    void* h = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, st.aHead.data());
    for (auto _ : state) {
        ZENTANA_PACKET stPacket{};
        std::int64_t iBytes = 0;
        uPackets = 0;
        for (std::size_t uPos = 0; uPos < st.vecData.size(); uPos += uChunk) {
            const std::size_t uLen = std::min(uChunk, st.vecData.size() - uPos);
            ZENTANA_InputData(h, st.vecData.data() + uPos, static_cast<unsigned>(uLen));
            while (ZENTANA_GetOnePacketEx(h, &stPacket) == 0) {
                iBytes += stPacket.nLength;
                ++uPackets;
            }
        }
        benchmark::DoNotOptimize(iBytes);
    }
    ZENTANA_Destroy(h);
    if (uPackets != st.uPackets) {
        state.SkipWithError("packets lost");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.vecData.size()));
    state.counters["packets"] = static_cast<double>(uPackets);
}

void BM_Memcpy(benchmark::State& state)
{
    const SStream& st = Stream();
    const std::size_t uChunk = static_cast<std::size_t>(state.range(0));
    std::vector<unsigned char> vecDst(uChunk);
    for (auto _ : state) {
        for (std::size_t uPos = 0; uPos < st.vecData.size(); uPos += uChunk) {
            const std::size_t uLen = std::min(uChunk, st.vecData.size() - uPos);
            std::memcpy(vecDst.data(), st.vecData.data() + uPos, uLen);
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(vecDst.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.vecData.size()));
}

// 64 KiB is the chunk of the target; the others show the trend.
BENCHMARK(BM_Parse)->Arg(64 * 1024)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Memcpy)->Arg(64 * 1024)->Arg(4096)->Arg(1 << 20);

}  // namespace

BENCHMARK_MAIN();
