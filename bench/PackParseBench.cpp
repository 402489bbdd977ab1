// Parsing a realistic stream against a plain memcpy of the same bytes, in the
// same chunks. The stream: 10 s of 25 fps video in groups of 2 s, key frames
// of about 200 KB and other frames of about 20 KB, a header packet before
// each key frame, and G.711 audio every 20 ms.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>

#include "ByteSum.h"
#include "PackParse.h"
#include "packparse/FrameHeader.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace packparse;

namespace {

using tolmbench::Sum;

struct SStream {
    std::array<unsigned char, kHeadSize> aHead{};
    std::vector<unsigned char> vecData;
    std::size_t uPackets = 0;
    std::uint64_t uPacketSum = 0;  // Sum over each packet, added up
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
            const std::size_t uBefore = s.vecData.size();
            stWriter.Append(stInfo, vecPayload.data() + rng() % 1000, uLen, s.vecData);
            s.uPacketSum += Sum(s.vecData.data() + uBefore, s.vecData.size() - uBefore);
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

// The sum a reader of the same bytes in chunks of uChunk gets.
std::uint64_t ChunkSum(const std::vector<unsigned char>& vecData, std::size_t uChunk)
{
    std::uint64_t uSum = 0;
    for (std::size_t uPos = 0; uPos < vecData.size(); uPos += uChunk) {
        uSum += Sum(vecData.data() + uPos, std::min(uChunk, vecData.size() - uPos));
    }
    return uSum;
}

void BM_Parse(benchmark::State& state)
{
    const SStream& st = Stream();
    const std::size_t uChunk = static_cast<std::size_t>(state.range(0));
    std::size_t uPackets = 0;
    bool bAllRead = true;
    // One long-lived parser, as for a live stream: each pass goes on where
    // the last one ended, at a packet boundary.
    void* h = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, st.aHead.data());
    for (auto _ : state) {
        ZENTANA_PACKET stPacket{};
        std::uint64_t uSum = 0;
        uPackets = 0;
        for (std::size_t uPos = 0; uPos < st.vecData.size(); uPos += uChunk) {
            const std::size_t uLen = std::min(uChunk, st.vecData.size() - uPos);
            ZENTANA_InputData(h, st.vecData.data() + uPos, static_cast<unsigned>(uLen));
            while (ZENTANA_GetOnePacketEx(h, &stPacket) == 0) {
                uSum += Sum(stPacket.pData, static_cast<std::size_t>(stPacket.nLength));
                ++uPackets;
            }
        }
        bAllRead = bAllRead && uSum == st.uPacketSum;
    }
    ZENTANA_Destroy(h);
    if (uPackets != st.uPackets || !bAllRead) {
        state.SkipWithError("packets lost or not read whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.vecData.size()));
    state.counters["packets"] = static_cast<double>(uPackets);
}

// The same bytes in the same chunks copied into a destination of the
// parser's buffer size (going on where the last chunk ended, from the start
// again when a chunk no longer fits), then read there.
void BM_MemcpyRead(benchmark::State& state)
{
    const SStream& st = Stream();
    const std::size_t uChunk = static_cast<std::size_t>(state.range(0));
    const std::uint64_t uExpected = ChunkSum(st.vecData, uChunk);
    std::vector<unsigned char> vecDst(ZENTANA_DEFAULT_BUFFER_SIZE);
    bool bAllRead = true;
    for (auto _ : state) {
        std::uint64_t uSum = 0;
        std::size_t uAt = 0;
        for (std::size_t uPos = 0; uPos < st.vecData.size(); uPos += uChunk) {
            const std::size_t uLen = std::min(uChunk, st.vecData.size() - uPos);
            if (uAt + uLen > vecDst.size()) {
                uAt = 0;
            }
            std::memcpy(vecDst.data() + uAt, st.vecData.data() + uPos, uLen);
            uSum += Sum(vecDst.data() + uAt, uLen);
            uAt += uLen;
        }
        bAllRead = bAllRead && uSum == uExpected;
    }
    if (!bAllRead) {
        state.SkipWithError("bytes not read whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.vecData.size()));
}

// A hostile stream: every frame behind a header that checks but claims
// uClaim payload bytes its trailer never closes. Each claim waits for its
// length (or is refused at once when it exceeds the buffer) before the
// frame behind it comes out.
struct SClaimStream {
    std::vector<unsigned char> vecData;
    std::size_t uPackets = 0;
    std::uint64_t uPacketSum = 0;
};

const SClaimStream& ClaimStream(std::uint32_t uClaim)
{
    static std::vector<std::pair<std::uint32_t, SClaimStream>> vecMade;
    for (const auto& st : vecMade) {
        if (st.first == uClaim) {
            return st.second;
        }
    }
    SClaimStream s;
    std::mt19937 rng(2);
    std::vector<unsigned char> vecPayload(100);
    CStreamWriter stWriter;
    SFrameInfo stInfo;
    stInfo.uType = kTypeVideo;
    while (s.vecData.size() < 8u * 1024 * 1024) {
        unsigned char aClaim[kFrameHeaderSize];
        CFrameHeader::Encode(stInfo, uClaim, aClaim);
        s.vecData.insert(s.vecData.end(), aClaim, aClaim + sizeof(aClaim));
        for (auto& by : vecPayload) {
            by = static_cast<unsigned char>(rng());
        }
        const std::size_t uBefore = s.vecData.size();
        stWriter.Append(stInfo, vecPayload.data(), vecPayload.size(), s.vecData);
        s.uPacketSum += Sum(s.vecData.data() + uBefore, s.vecData.size() - uBefore);
        ++s.uPackets;
    }
    vecMade.emplace_back(uClaim, std::move(s));
    return vecMade.back().second;
}

// Args: chunk size, claimed payload length.
void BM_ParseClaims(benchmark::State& state)
{
    const std::size_t uChunk = static_cast<std::size_t>(state.range(0));
    const SClaimStream& st = ClaimStream(static_cast<std::uint32_t>(state.range(1)));
    const auto aHead = CNativeHead::Build(SHeadInfo{});
    std::size_t uPackets = 0;
    bool bAllRead = true;
    for (auto _ : state) {
        void* h = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, aHead.data());
        ZENTANA_PACKET stPacket{};
        std::uint64_t uSum = 0;
        uPackets = 0;
        auto drain = [&] {
            while (ZENTANA_GetOnePacketEx(h, &stPacket) == 0) {
                uSum += Sum(stPacket.pData, static_cast<std::size_t>(stPacket.nLength));
                ++uPackets;
            }
        };
        for (std::size_t uPos = 0; uPos < st.vecData.size(); uPos += uChunk) {
            const std::size_t uLen = std::min(uChunk, st.vecData.size() - uPos);
            ZENTANA_InputData(h, st.vecData.data() + uPos, static_cast<unsigned>(uLen));
            drain();
        }
        ZENTANA_InputEnd(h);
        drain();
        ZENTANA_Destroy(h);
        bAllRead = bAllRead && uSum == st.uPacketSum;
    }
    if (uPackets != st.uPackets || !bAllRead) {
        state.SkipWithError("packets lost or not read whole");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * st.vecData.size()));
    state.counters["packets"] = static_cast<double>(uPackets);
}

// 64 KiB is the chunk of the target; the others show the trend.
BENCHMARK(BM_Parse)->Arg(64 * 1024)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_MemcpyRead)->Arg(64 * 1024)->Arg(4096)->Arg(1 << 20);
// Claims of 64 KiB, of nearly the whole buffer, and of more than it, in the
// target's chunks and in chunks of an RTP packet's payload.
BENCHMARK(BM_ParseClaims)->ArgsProduct({{64 * 1024, 1400}, {64 * 1024, ZENTANA_DEFAULT_BUFFER_SIZE - 1000, 17 << 20}});

}  // namespace

BENCHMARK_MAIN();
