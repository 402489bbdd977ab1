// Writes the fuzz target's seed corpus: streams made by the writer, with
// buffer sizes and chunkings around their packet sizes, damage and record
// file heads among them.
//   packparse_fuzz_seeds <directory>
#include <array>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

using namespace packparse;
using Bytes = std::vector<unsigned char>;

namespace {

Bytes Stream(std::mt19937& rng, std::size_t uFrames, std::size_t uMaxPayload)
{
    Bytes vec;
    CStreamWriter stWriter(rng());
    std::uint64_t uTime = 0;
    for (std::size_t i = 0; i < uFrames; ++i) {
        SFrameInfo stInfo;
        const unsigned uKind = rng() % 6;
        // Kinds 0 to 2 give video and 3 to 5 give types 2 to 4. Every eighth frame, the first
        // included, is a header whatever was drawn.
        stInfo.uType = i % 8 == 0 ? kTypeHeader : uKind < 3 ? kTypeVideo : static_cast<std::uint8_t>(uKind - 3 + 2);
        // Only the frame right behind a header can be a key frame, and only if it came out as
        // video, so some groups have none.
        stInfo.uFlags = (stInfo.uType == kTypeVideo && i % 8 == 1) ? kFlagKeyFrame : 0;
        stInfo.uCodec = stInfo.uType == kTypeAudio ? kCodecG711U : kCodecH265;
        stInfo.uTimestamp = uTime += 40000;
        Bytes vecPayload(rng() % (uMaxPayload + 1));
        // About one byte in four comes from the start code, so payloads hold pieces of false frame
        // starts.
        for (auto& by : vecPayload) {
            by = static_cast<unsigned char>(rng() % 4 == 0 ? kStartCode[rng() % 4] : rng());
        }
        stWriter.Append(stInfo, vecPayload.data(), vecPayload.size(), vec);
    }
    return vec;
}

bool WriteSeed(const std::string& strDir, int nIndex, unsigned char byBuf, unsigned char byChunk, unsigned char byMode,
               const std::array<unsigned char, kHeadSize>& aHead, const Bytes& vecData)
{
    // The order must match the offsets in FuzzInput.h: three control bytes, the head, then the
    // data.
    Bytes vec = {byBuf, byChunk, byMode};
    vec.insert(vec.end(), aHead.begin(), aHead.end());
    vec.insert(vec.end(), vecData.begin(), vecData.end());
    const std::string strPath = strDir + "/seed-" + std::to_string(nIndex);
    std::FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (pFile == nullptr) {
        return false;
    }
    const bool bOk = std::fwrite(vec.data(), 1, vec.size(), pFile) == vec.size();
    // fclose comes first so the file is closed even after a short write; it also reports errors
    // that only show when buffered data is flushed.
    return std::fclose(pFile) == 0 && bOk;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string strDir = argv[1];
    // The fixed seed makes repeated runs write the same corpus. All streams draw from this one
    // generator, so an added draw changes every later seed.
    std::mt19937 rng(20240601);
    const auto aHead = CNativeHead::Build(SHeadInfo{});
    int nIndex = 0;
    bool bOk = true;
    // Buffer sizes 64 B to 16 KiB against payloads up to 4 KiB; one chunk,
    // small chunks, chunks around the packet sizes.
    for (unsigned char byBuf : {0, 2, 4, 6, 8}) {
        // The target squares this byte: 6 allows chunks up to 37 bytes, 40 up to 1601 and 200 up
        // to 40001.
        for (unsigned char byChunk : {0, 1, 6, 40, 200}) {
            const Bytes vecData = Stream(rng, 12, 4096 >> (rng() % 6));
            // Chunk bytes 0 and 6 get the undrained mode; 1, 40 and 200 stay drained, which the
            // target needs to compare them with a one-chunk run. After a failed write the && skips
            // all further ones.
            bOk = bOk &&
                  WriteSeed(strDir, nIndex++, byBuf, byChunk, byChunk % 3 == 0 ? kFuzzUndrained : 0, aHead, vecData);
        }
    }
    // Damage: a flipped byte, a cut, garbage in between.
    for (int i = 0; i < 6; ++i) {
        Bytes vecData = Stream(rng, 10, 600);
        if (!vecData.empty()) {
            switch (i % 3) {
            case 0:
                // A single set bit in the mask means exactly one bit of the stream changes.
                vecData[rng() % vecData.size()] ^= static_cast<unsigned char>(1u << (rng() % 8));
                break;
            case 1:
                vecData.erase(vecData.begin() + rng() % vecData.size(), vecData.begin() + vecData.size() / 2 + 1);
                break;
            default:
                vecData.insert(vecData.begin() + rng() % vecData.size(), 50, kStartCode[0]);
                break;
            }
        }
        // Buffer byte 5 means 2048 bytes, enough for any frame here (600 + 36), so no undamaged
        // frame is too large.
        bOk = bOk && WriteSeed(strDir, nIndex++, 5, static_cast<unsigned char>(3 + 17 * i), 0, aHead, vecData);
    }
    // A record file: the head again at the start and a trailing head.
    Bytes vecRecord(aHead.begin(), aHead.end());
    const Bytes vecData = Stream(rng, 10, 500);
    vecRecord.insert(vecRecord.end(), vecData.begin(), vecData.end());
    vecRecord.insert(vecRecord.end(), {'Q', 'T', 'L', 'M'});
    // The four bytes above count towards the trailing head; resize fills the rest of its kHeadSize
    // bytes with zeros.
    vecRecord.resize(vecRecord.size() + kHeadSize - 4);
    bOk = bOk && WriteSeed(strDir, nIndex++, 7, 9, 0, aHead, vecRecord);
    if (!bOk) {
        std::fprintf(stderr, "cannot write the seeds in %s\n", strDir.c_str());
        return 1;
    }
    std::printf("%d seeds in %s\n", nIndex, strDir.c_str());
    return 0;
}
