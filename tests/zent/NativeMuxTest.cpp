// nativemux against real files: ffmpeg encodes the test source, nativemux
// converts it, the packet parser reads the result back, and ffmpeg decodes
// the payloads again. The frames, key frames and header packets must be
// those of the source, and the payloads joined must decode to the source's
// pictures and samples.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "PackParse.h"
#include "TempDir.h"
#include "VideoFixture.h"
#include "nativemux/ContainerMux.h"
#include "nativemux/NativeMux.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<unsigned char>;
using tolmtest::EAudioCodec;
using tolmtest::EVideoCodec;
using tolmtest::SVideoSpec;

// A packet as the parser handed it out, with its payload copied.
struct SPacket {
    int nType = 0;
    std::uint16_t uCodec = 0;
    bool bKey = false;
    // Compared below with ffprobe's times in microseconds.
    std::uint64_t uTimestamp = 0;
    Bytes vecPayload;
};

// Reads the stream as a reader gets it: the head creates the parser, each
// frame comes as a chunk of its own. Nothing may be lost or skipped.
std::vector<SPacket> Parse(const nativemux::SNativeStream& stStream)
{
    std::vector<SPacket> vecPackets;
    // The head goes in here and is not fed again as data, so the chunks that follow are frames
    // alone, plus the trailing head if there is one.
    void* hStream = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, stStream.vecHead.data());
    EXPECT_NE(hStream, nullptr) << "the parser refuses the head";
    // EXPECT_NE records the failure and carries on, and an ASSERT macro cannot be used in a
    // function that returns a value. This check keeps a null handle out of the calls below; the
    // caller gets an empty vector.
    if (hStream == nullptr) {
        return vecPackets;
    }
    // The chunks are pointers into stStream, which outlives the loop, so no frame is copied before
    // it is fed.
    std::vector<const Bytes*> vecChunks;
    for (const Bytes& vecFrame : stStream.vecFrames) {
        vecChunks.push_back(&vecFrame);
    }
    // The trailing head is fed last, as it would stand in a file. It must give no packet: the
    // count at the end is compared with vecFrames alone.
    if (!stStream.vecTrailingHead.empty()) {
        vecChunks.push_back(&stStream.vecTrailingHead);
    }
    for (const Bytes* pChunk : vecChunks) {
        EXPECT_EQ(ZENTANA_InputData(hStream, pChunk->data(), static_cast<unsigned>(pChunk->size())), 1);
        ZENTANA_PACKET stPacket{};
        // A return of 0 means a packet was delivered. The parser is drained after each chunk, so
        // the packets come out in the order the frames went in.
        while (ZENTANA_GetOnePacketEx(hStream, &stPacket) == 0) {
            EXPECT_EQ(stPacket.nFlags & ZENTANA_PACKET_LOSS, 0u) << "packet " << vecPackets.size();
            EXPECT_EQ(stPacket.nSkippedBytes, 0u) << "packet " << vecPackets.size();
            SPacket stGot;
            stGot.nType = stPacket.nType;
            stGot.uCodec = stPacket.nCodec;
            stGot.bKey = stPacket.bKeyFrame != 0;
            stGot.uTimestamp = stPacket.nTimestamp;
            // The payload is copied at once, because stPacket is filled again by the next call and
            // the parser is destroyed before the packets are returned.
            stGot.vecPayload.assign(stPacket.pPayload, stPacket.pPayload + stPacket.nPayloadLen);
            vecPackets.push_back(std::move(stGot));
        }
    }
    // The error is read from the handle, so this has to come before ZENTANA_Destroy.
    EXPECT_EQ(ZENTANA_GetLastErrorH(hStream), ZENTANA_OK);
    ZENTANA_Destroy(hStream);
    // The header packets count here as well: each has an entry of its own in vecFrames, next to
    // the video and audio frames.
    EXPECT_EQ(vecPackets.size(), stStream.vecFrames.size()) << "every frame is one packet";
    return vecPackets;
}

// None gives 0, which is also what SMuxResult must report for a stream that is absent. The switch
// has no default, so a compiler that checks enum switches can point out a codec added without a
// mapping.
std::uint16_t NativeCodec(EVideoCodec e)
{
    switch (e) {
    case EVideoCodec::H264:
        return packparse::kCodecH264;
    case EVideoCodec::H265:
        return packparse::kCodecH265;
    case EVideoCodec::Mpeg4:
        return packparse::kCodecMpeg4;
    case EVideoCodec::Mjpeg:
        return packparse::kCodecMjpeg;
    case EVideoCodec::Av1:
        return packparse::kCodecAv1;
    case EVideoCodec::None:
        break;
    }
    return 0;
}

// AAC maps to the ADTS codec whatever the source container is, so AAC out of an MP4 is expected to
// arrive with ADTS headers too.
std::uint16_t NativeCodec(EAudioCodec e)
{
    switch (e) {
    case EAudioCodec::Alaw:
        return packparse::kCodecG711A;
    case EAudioCodec::Mulaw:
        return packparse::kCodecG711U;
    case EAudioCodec::Aac:
        return packparse::kCodecAacAdts;
    case EAudioCodec::None:
        break;
    }
    return 0;
}

// The NAL unit types of a header packet's payload, which must be nothing
// but NAL units behind four-byte start codes.
std::vector<int> ConfigNalTypes(const Bytes& vecConfig, EVideoCodec eCodec)
{
    std::vector<int> vecTypes;
    std::size_t i = 0;
    while (i < vecConfig.size()) {
        // Asking for i + 4 inside the buffer makes sure a header byte follows the start code; a
        // start code at the very end counts as an error.
        const bool bCode = i + 4 < vecConfig.size() && vecConfig[i] == 0 && vecConfig[i + 1] == 0 &&
                           vecConfig[i + 2] == 0 && vecConfig[i + 3] == 1;
        EXPECT_TRUE(bCode) << "no start code at " << i;
        // Without this break the header byte below could be read past the end of the buffer.
        if (!bCode) {
            break;
        }
        const unsigned char uHeader = vecConfig[i + 4];
        // H.264 keeps the type in the low five bits, so 0x67 gives 7. H.265 keeps it in the six
        // bits below the top one, so 0x40 gives 32.
        vecTypes.push_back(eCodec == EVideoCodec::H264 ? (uHeader & 0x1F) : ((uHeader >> 1) & 0x3F));
        i += 4;
        // Runs from the header byte to the next four-byte start code or the end. With 00 00 00 01
        // 67 AA 00 00 00 01 68 the scan starts at 4 and stops at 6; the next header byte is then
        // read at 10, and the result is 7, 8.
        while (i < vecConfig.size() && !(i + 3 < vecConfig.size() && vecConfig[i] == 0 && vecConfig[i + 1] == 0 &&
                                         vecConfig[i + 2] == 0 && vecConfig[i + 3] == 1)) {
            ++i;
        }
    }
    return vecTypes;
}

void WriteFile(const fs::path& path, const Bytes& vecData)
{
    std::ofstream ofs(path, std::ios::binary);
    ofs.write(reinterpret_cast<const char*>(vecData.data()), static_cast<std::streamsize>(vecData.size()));
    // A failed ASSERT leaves this helper alone, not the test that called it, which goes on and
    // fails at its own checks.
    ASSERT_TRUE(ofs.good()) << path;
}

// A file that cannot be opened comes back as an empty vector, so a comparison with a real stream
// fails instead of passing unnoticed.
Bytes ReadFile(const fs::path& path)
{
    std::ifstream ifs(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(ifs), std::istreambuf_iterator<char>());
}

SVideoSpec Spec(const char* pszName, EVideoCodec eVideo, EAudioCodec eAudio = EAudioCodec::None)
{
    SVideoSpec stSpec;
    stSpec.strName = pszName;
    stSpec.eVideo = eVideo;
    stSpec.eAudio = eAudio;
    // Other codecs keep the default rate of SVideoSpec. For G.711 that has to be 8 kHz, since
    // nativemux refuses it at 16 kHz, as RefusesWhatItCannotCarry checks.
    if (eAudio == EAudioCodec::Aac) {
        stSpec.nSampleRate = 16000;
    }
    return stSpec;
}

// One source file and how its payloads are turned back into something ffmpeg can decode. A format
// may be null only where the matching codec in stSpec is None, because it is appended to a
// std::string to name the joined file.
struct SCase {
    const char* pszName;
    SVideoSpec stSpec;
    // The demuxer that reads the payloads joined back into an elementary
    // stream, and whether the header packets' payloads go in too (without
    // them the key frames must carry what a decoder needs).
    const char* pszVideoFormat;
    bool bJoinHeaders;
    const char* pszAudioFormat;
};

const SCase kCases[] = {
    {"H264BFramesMp4Aac", Spec("h264.mp4", EVideoCodec::H264, EAudioCodec::Aac), "h264", false, "aac"},
    {"H264BFramesRaw", Spec("h264.h264", EVideoCodec::H264), "h264", false, nullptr},
    {"H264TsAac", Spec("h264.ts", EVideoCodec::H264, EAudioCodec::Aac), "h264", false, "aac"},
    {"H265MkvAlaw", Spec("h265.mkv", EVideoCodec::H265, EAudioCodec::Alaw), "hevc", true, "alaw"},
    {"H265Raw", Spec("h265.h265", EVideoCodec::H265), "hevc", true, nullptr},
    {"Mpeg4Mp4", Spec("mpeg4.mp4", EVideoCodec::Mpeg4), "m4v", true, nullptr},
    {"MjpegAviMulaw", Spec("mjpeg.avi", EVideoCodec::Mjpeg, EAudioCodec::Mulaw), "mjpeg", true, "mulaw"},
    {"Av1Mkv", Spec("av1.mkv", EVideoCodec::Av1), "obu", true, nullptr},
    {"Av1Ivf", Spec("av1.ivf", EVideoCodec::Av1), "obu", true, nullptr},
    {"AacAdtsOnly", Spec("tone.aac", EVideoCodec::None, EAudioCodec::Aac), nullptr, false, "aac"},
    {"AlawRawOnly", Spec("tone.al", EVideoCodec::None, EAudioCodec::Alaw), nullptr, false, "alaw"},
    {"MulawWavOnly", Spec("tone.wav", EVideoCodec::None, EAudioCodec::Mulaw), nullptr, false, "mulaw"},
};

// Test names and failure messages name the case, not its bytes.
void PrintTo(const SCase& stCase, std::ostream* pOs)
{
    *pOs << stCase.pszName;
}

// Holds no state: each case encodes its source into a temporary directory of its own.
class NativeMuxCodecTest : public ::testing::TestWithParam<SCase> {};

// A single pass over the packets checks their order and fields, counts them by type and joins the
// payloads. After it the counts are held against the muxer's own and against ffprobe, the times
// against the container's, and the joined payloads are decoded and compared with the decoded
// source.
TEST_P(NativeMuxCodecTest, StreamHoldsTheSourceFramesAndDecodesAlike)
{
    const SCase& stCase = GetParam();
    const SVideoSpec& stSpec = stCase.stSpec;
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // This has to be asked before MakeVideo, which needs the encoder. A missing one skips the AV1
    // cases instead of failing them.
    if (stSpec.eVideo == EVideoCodec::Av1 && tolmtest::Av1Encoder().empty()) {
        GTEST_SKIP() << "ffmpeg has no AV1 encoder";
    }
    tolmtest::CTempDir dir;
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stSpec);
    // Taken from the specification and not from the result, so a stream that nativemux dropped
    // shows up as a failure.
    const bool bVideo = stSpec.eVideo != EVideoCodec::None;
    const bool bAudio = stSpec.eAudio != EAudioCodec::None;
    const std::uint16_t uVideoCodec = NativeCodec(stSpec.eVideo);
    const std::uint16_t uAudioCodec = NativeCodec(stSpec.eAudio);

    nativemux::SMuxResult stResult;
    const nativemux::SNativeStream stStream = tolmtest::MakeNativeFrames(pathSource, &stResult);
    ASSERT_TRUE(stResult.bOk) << stResult.strError;
    // For a stream the source does not have, the expected codec is 0.
    EXPECT_EQ(stResult.uVideoCodec, uVideoCodec);
    EXPECT_EQ(stResult.uAudioCodec, uAudioCodec);
    EXPECT_EQ(stResult.nSkippedFrames, 0u);
    EXPECT_GT(stResult.nDurationUs, 0);

    packparse::SHeadInfo stHead;
    ASSERT_TRUE(packparse::CNativeHead::Read(stStream.vecHead.data(), stHead));
    // Without video the head has to hold kEncodeNoVideo in place of a codec; the audio codec is
    // then told by the header packet.
    EXPECT_EQ(stHead.uEncodeType, bVideo ? uVideoCodec : std::uint16_t(packparse::kEncodeNoVideo));
    if (bVideo) {
        EXPECT_EQ(stResult.nWidth, stSpec.nWidth);
        EXPECT_EQ(stResult.nHeight, stSpec.nHeight);
        EXPECT_EQ(stHead.uWidth, stSpec.nWidth);
        EXPECT_EQ(stHead.uHeight, stSpec.nHeight);
        // The head holds the rate in hundredths of a frame per second: 25 would be stored as 2500.
        EXPECT_EQ(stHead.uFrameRate, stSpec.nRate * 100);
    }

    const std::vector<SPacket> vecPackets = Parse(stStream);
    std::uint64_t nVideo = 0, nKey = 0, nAudio = 0, nHeader = 0;
    std::vector<std::uint64_t> vecVideoTimes, vecAudioTimes;
    Bytes vecVideoJoined, vecAudioJoined;
    std::uint64_t uLastAudioTime = 0;
    for (std::size_t i = 0; i < vecPackets.size(); ++i) {
        const SPacket& st = vecPackets[i];
        SCOPED_TRACE("packet " + std::to_string(i));
        switch (st.nType) {
        case ZENTANA_TYPE_HEADER:
            ++nHeader;
            if (bVideo) {
                EXPECT_EQ(st.uCodec, uVideoCodec);
                // Right before the key frame it serves.
                ASSERT_LT(i + 1, vecPackets.size());
                // Together with the check in the video case this pairs them one to one: a header
                // packet is followed by a key frame, and a key frame is preceded by a header
                // packet. Audio may not come between the two.
                EXPECT_EQ(vecPackets[i + 1].nType, ZENTANA_TYPE_VIDEO);
                EXPECT_TRUE(vecPackets[i + 1].bKey);
                // Comparing the two booleans checks both directions: MJPEG has an empty header
                // payload, and every other video codec must have something in it.
                EXPECT_EQ(st.vecPayload.empty(), stSpec.eVideo == EVideoCodec::Mjpeg);
                if (stSpec.eVideo == EVideoCodec::H264 || stSpec.eVideo == EVideoCodec::H265) {
                    // Types 7 and 8 are the H.264 SPS and PPS; 32, 33 and 34 are the H.265 VPS,
                    // SPS and PPS. The whole list is compared, so a repeated, missing, reordered
                    // or additional unit fails.
                    const std::vector<int> vecExpected =
                        stSpec.eVideo == EVideoCodec::H264 ? std::vector<int>{7, 8} : std::vector<int>{32, 33, 34};
                    EXPECT_EQ(ConfigNalTypes(st.vecPayload, stSpec.eVideo), vecExpected);
                }
                // The header packet comes before its key frame, so joining in packet order puts
                // the parameters ahead of the pictures that need them.
                if (stCase.bJoinHeaders) {
                    vecVideoJoined.insert(vecVideoJoined.end(), st.vecPayload.begin(), st.vecPayload.end());
                }
            } else {
                EXPECT_EQ(i, 0u) << "a stream without video has one header packet, first";
                EXPECT_EQ(st.uCodec, uAudioCodec);
                EXPECT_TRUE(st.vecPayload.empty());
            }
            break;
        case ZENTANA_TYPE_VIDEO:
            EXPECT_EQ(st.uCodec, uVideoCodec);
            if (st.bKey) {
                ++nKey;
                // Guards the index below: a key frame as the very first packet would have no
                // header before it.
                ASSERT_GT(i, 0u);
                EXPECT_EQ(vecPackets[i - 1].nType, ZENTANA_TYPE_HEADER);
            }
            // Tested before the counter is raised, so it applies to the first video packet alone.
            // Audio packets may still come before that.
            if (nVideo == 0) {
                EXPECT_TRUE(st.bKey) << "the stream starts with a group";
            }
            ++nVideo;
            vecVideoTimes.push_back(st.uTimestamp);
            // The payloads are joined in packet order, which is the order a decoder needs; with
            // B-frames it differs from the order of the timestamps.
            vecVideoJoined.insert(vecVideoJoined.end(), st.vecPayload.begin(), st.vecPayload.end());
            break;
        case ZENTANA_TYPE_AUDIO:
            EXPECT_EQ(st.uCodec, uAudioCodec);
            EXPECT_FALSE(st.bKey);
            // Equal times are allowed, going back is not. Video has no such check, because
            // B-frames make its times go back in packet order.
            EXPECT_GE(st.uTimestamp, uLastAudioTime);
            uLastAudioTime = st.uTimestamp;
            vecAudioTimes.push_back(st.uTimestamp);
            if (stSpec.eAudio == EAudioCodec::Aac) {
                // An ADTS header is at least 7 bytes long, and the assertion also covers the two
                // bytes read next.
                ASSERT_GE(st.vecPayload.size(), 7u);
                EXPECT_EQ(st.vecPayload[0], 0xFF) << "ADTS sync word";
                // The mask 0xF6 keeps the last four sync bits and the two layer bits, which are
                // zero. It ignores the MPEG version and the CRC flag, so 0xF1 and 0xF9 both give
                // 0xF0.
                EXPECT_EQ(st.vecPayload[1] & 0xF6, 0xF0) << "ADTS sync word";
            }
            ++nAudio;
            vecAudioJoined.insert(vecAudioJoined.end(), st.vecPayload.begin(), st.vecPayload.end());
            break;
        default:
            ADD_FAILURE() << "unexpected packet type " << st.nType;
        }
    }
    EXPECT_EQ(stResult.nVideoFrames, nVideo);
    EXPECT_EQ(stResult.nKeyFrames, nKey);
    EXPECT_EQ(stResult.nAudioFrames, nAudio);
    EXPECT_EQ(stResult.nHeaderPackets, nHeader);
    // With video there is one header for each key frame; without video there is exactly one for
    // the whole stream.
    EXPECT_EQ(nHeader, bVideo ? nKey : 1u);

    if (bVideo) {
        const std::vector<std::string> vecSourceMd5 = tolmtest::FfmpegFrameMd5(pathSource);
        const std::vector<tolmtest::SProbePacket> vecProbe = tolmtest::FfprobePackets(pathSource, "v:0");
        // Two independent counts of the source: the pictures ffmpeg decodes, and the packets
        // ffprobe finds in the file.
        EXPECT_EQ(nVideo, vecSourceMd5.size());
        EXPECT_EQ(nVideo, vecProbe.size());
        EXPECT_EQ(nKey, static_cast<std::uint64_t>(
                            std::count_if(vecProbe.begin(), vecProbe.end(), [](const auto& st) { return st.bKey; })));
        // With a single group, the header packet repeated before a later key frame would go
        // untested.
        EXPECT_GT(nKey, 1u) << "the fixture has more than one group";

        // The container's presentation times, frame by frame; where it has
        // none (raw streams), one frame interval apart.
        ASSERT_EQ(vecVideoTimes.size(), vecProbe.size());
        // Both lists are in packet order here, so equal indexes mean the same frame. This must
        // stay ahead of the sort below, which destroys that order.
        for (std::size_t i = 0; i < vecProbe.size(); ++i) {
            if (vecProbe[i].bHasPts) {
                EXPECT_EQ(static_cast<std::int64_t>(vecVideoTimes[i]), vecProbe[i].nPtsUs) << "frame " << i;
            }
        }
        std::sort(vecVideoTimes.begin(), vecVideoTimes.end());
        // At 25 frames per second this is 40000. In sorted order a duplicate time would give a
        // difference of 0 and a lost frame 80000, so either one fails. It also covers the raw
        // streams, whose frames may have no time to compare above.
        const std::uint64_t uInterval = 1000000u / static_cast<std::uint64_t>(stSpec.nRate);
        for (std::size_t i = 1; i < vecVideoTimes.size(); ++i) {
            EXPECT_EQ(vecVideoTimes[i] - vecVideoTimes[i - 1], uInterval) << "frame " << i << " in display order";
        }

        const fs::path pathJoined = dir / (std::string("joined.") + stCase.pszVideoFormat);
        WriteFile(pathJoined, vecVideoJoined);
        // The demuxer is named, so ffmpeg does not have to guess the format of a bare elementary
        // stream. Comparing the lists checks the number, order and content of the pictures.
        EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathJoined, "yuv420p", stCase.pszVideoFormat), vecSourceMd5);
    }
    if (bAudio) {
        EXPECT_GT(nAudio, 0u);
        // A raw G.711 file has no packets of its own: the demuxer cuts it
        // as it likes.
        if (fs::path(stSpec.strName).extension() != ".al") {
            const std::vector<tolmtest::SProbePacket> vecProbe = tolmtest::FfprobePackets(pathSource, "a:0");
            ASSERT_EQ(vecAudioTimes.size(), vecProbe.size());
            for (std::size_t i = 0; i < vecProbe.size(); ++i) {
                if (vecProbe[i].bHasPts) {
                    // An encoder's priming frame may stand before 0.
                    const std::int64_t nExpected = std::max<std::int64_t>(vecProbe[i].nPtsUs, 0);
                    // Timestamps in the stream are unsigned, so a time before 0 is expected as 0.
                    // For example, a frame of 1024 samples at 16000 Hz lasts 64000 microseconds;
                    // priming at -64000 becomes 0, and the next frame stays at 0.
                    EXPECT_EQ(static_cast<std::int64_t>(vecAudioTimes[i]), nExpected) << "audio frame " << i;
                }
            }
        }
        // The source's decoded samples come out of the payloads too; a
        // decoder of the source may drop the encoder's priming samples.
        const fs::path pathJoined = dir / (std::string("joined.") + stCase.pszAudioFormat);
        WriteFile(pathJoined, vecAudioJoined);
        // Raw A-law has no header that tells its format, so its demuxer has to be named. The WAV
        // file and the containers describe their audio themselves.
        const std::string strSource = tolmtest::FfmpegAudioS16(
            pathSource, stSpec.eVideo == EVideoCodec::None && stSpec.eAudio == EAudioCodec::Alaw ? "alaw" : "");
        if (stSpec.eAudio == EAudioCodec::Aac) {
            // ADTS headers describe the frames; decoders overlook a wrong
            // profile, so they are compared as ffprobe reads them.
            auto mapSource = tolmtest::FfprobeStream(pathSource, "a:0");
            auto mapJoined = tolmtest::FfprobeStream(pathJoined, "a:0");
            for (const char* pszField : {"codec_name", "profile", "sample_rate", "channels"}) {
                // A field missing on both sides would compare equal, so the source has to have a
                // value first.
                EXPECT_FALSE(mapSource[pszField].empty()) << pszField;
                EXPECT_EQ(mapJoined[pszField], mapSource[pszField]) << pszField;
            }
        }
        const std::string strJoined = tolmtest::FfmpegAudioS16(pathJoined, stCase.pszAudioFormat);
        // An empty string is found in any other, so without this check a source that failed to
        // decode would let the search below pass.
        EXPECT_FALSE(strSource.empty());
        // A search and not a comparison, because the joined payloads may decode to more samples
        // than the source, such as priming samples at the start.
        EXPECT_NE(strJoined.find(strSource), std::string::npos)
            << "source " << strSource.size() << " bytes of samples, payloads " << strJoined.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Codecs, NativeMuxCodecTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<SCase>& paramInfo) {
                             // These names become part of the test names, so they must be unique
                             // and made of letters, digits and underscores.
                             return std::string(paramInfo.param.pszName);
                         });

// The file is the memory stream's bytes; the options choose streams, cut
// the stream short and add the trailing head.
TEST(NativeMuxTest, OptionsShapeTheStream)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CTempDir dir;
    SVideoSpec stSpec = Spec("clip.mkv", EVideoCodec::H264, EAudioCodec::Alaw);
    const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stSpec);

    // bVideo and bAudio say what the stream must hold afterwards; the source has both.
    struct SOptionCase {
        const char* pszName;
        nativemux::SMuxOptions stOptions;
        bool bVideo, bAudio;
        std::uint64_t nVideoFrames;  // 0: all of the source's
    };
    nativemux::SMuxOptions stAll;
    stAll.bTrailingHead = true;
    nativemux::SMuxOptions stVideoOnly;
    stVideoOnly.bAudio = false;
    nativemux::SMuxOptions stAudioOnly;
    stAudioOnly.bVideo = false;
    nativemux::SMuxOptions stShort;
    // The limit does not fall on the end of a group, so the stream is cut within the second one.
    // It counts video frames: exactly 14 are expected, while audio just has to be present.
    stShort.nMaxFrames = 14;  // a group and two frames of the next
    const SOptionCase kOptionCases[] = {
        {"trailing head", stAll, true, true, 0},
        {"video only", stVideoOnly, true, false, 0},
        {"audio only", stAudioOnly, false, true, 0},
        {"max frames", stShort, true, true, 14},
    };
    // The source is the same for each case, so its pictures are counted once.
    const std::size_t uSourceFrames = tolmtest::FfmpegFrameMd5(pathSource).size();
    for (const SOptionCase& stCase : kOptionCases) {
        SCOPED_TRACE(stCase.pszName);
        nativemux::SMuxResult stResult;
        const nativemux::SNativeStream stStream = tolmtest::MakeNativeFrames(pathSource, &stResult, stCase.stOptions);
        ASSERT_TRUE(stResult.bOk) << stResult.strError;

        const fs::path pathFile = dir / "out.zent";
        nativemux::SMuxResult stFileResult;
        tolmtest::MakeNativeFile(pathSource, pathFile, &stFileResult, stCase.stOptions);
        // The source is converted three times, into frames, a file and memory. The bytes must
        // agree, so nothing in the stream may depend on the run or on the output path.
        EXPECT_EQ(ReadFile(pathFile), stStream.Join());
        Bytes vecJoined;
        EXPECT_TRUE(nativemux::MuxToMemory(pathSource.string(), vecJoined, stCase.stOptions).bOk);
        EXPECT_EQ(vecJoined, stStream.Join());

        EXPECT_EQ(stStream.vecTrailingHead.empty(), !stCase.stOptions.bTrailingHead);
        if (!stStream.vecTrailingHead.empty()) {
            // The trailing head is the leading one byte for byte. Parse then shows that it adds no
            // packet.
            EXPECT_EQ(stStream.vecTrailingHead, stStream.vecHead);
        }
        const std::vector<SPacket> vecPackets = Parse(stStream);
        const auto count = [&](int nType) {
            return static_cast<std::uint64_t>(std::count_if(vecPackets.begin(), vecPackets.end(),
                                                            [&](const SPacket& st) { return st.nType == nType; }));
        };
        // bVideo is asked first, because the audio-only case also has nVideoFrames at 0, which
        // would otherwise mean all of the source's frames.
        EXPECT_EQ(count(ZENTANA_TYPE_VIDEO),
                  stCase.bVideo ? (stCase.nVideoFrames != 0 ? stCase.nVideoFrames : uSourceFrames) : 0u);
        EXPECT_EQ(count(ZENTANA_TYPE_AUDIO) > 0, stCase.bAudio);
        // A stream that was switched off is reported as 0, although the source contains it.
        EXPECT_EQ(stResult.uVideoCodec, stCase.bVideo ? packparse::kCodecH264 : 0);
        EXPECT_EQ(stResult.uAudioCodec, stCase.bAudio ? packparse::kCodecG711A : 0);
        ASSERT_FALSE(vecPackets.empty());
        EXPECT_EQ(vecPackets[0].nType, ZENTANA_TYPE_HEADER);
        // The header packet names the video codec if there is video, and otherwise the audio
        // codec.
        EXPECT_EQ(vecPackets[0].uCodec, stCase.bVideo ? packparse::kCodecH264 : packparse::kCodecG711A);
    }
}

// Inputs nativemux cannot convert fail with a reason naming the cause, and
// leave no output file behind.
TEST(NativeMuxTest, RefusesWhatItCannotCarry)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CTempDir dir;
    SVideoSpec stMpeg2 = Spec("mpeg2.mkv", EVideoCodec::Mpeg4);
    // The encoder overrides the codec named in the specification, giving a readable file whose
    // codec nativemux does not take. The PCM source below is made the same way.
    stMpeg2.strVideoEncoder = "mpeg2video";
    SVideoSpec stPcm = Spec("pcm.wav", EVideoCodec::None, EAudioCodec::Alaw);
    stPcm.strAudioEncoder = "pcm_s16le";
    SVideoSpec stWideband = Spec("alaw16k.wav", EVideoCodec::None, EAudioCodec::Alaw);
    stWideband.nSampleRate = 16000;
    const fs::path pathVideoOnly = tolmtest::MakeVideo(dir.Path(), Spec("video.mp4", EVideoCodec::H264));
    nativemux::SMuxOptions stAudioOnly;
    stAudioOnly.bVideo = false;

    struct SErrorCase {
        const char* pszName;
        fs::path pathInput;
        nativemux::SMuxOptions stOptions;
        const char* pszReason;  // part of strError
    };
    // The sources are encoded while this array is built. junk.bin is merely named here and written
    // below, before the loop opens it.
    const SErrorCase kErrorCases[] = {
        {"missing input", dir / "absent.mp4", {}, "cannot open"},
        {"unknown video codec", tolmtest::MakeVideo(dir.Path(), stMpeg2), {}, "mpeg2video"},
        {"unknown audio codec", tolmtest::MakeVideo(dir.Path(), stPcm), {}, "pcm_s16le"},
        {"G.711 not at 8 kHz", tolmtest::MakeVideo(dir.Path(), stWideband), {}, "8 kHz"},
        {"no stream asked for", pathVideoOnly, stAudioOnly, "no audio stream"},
        {"not a media file", dir / "junk.bin", {}, "cannot"},
    };
    WriteFile(dir / "junk.bin", Bytes(4096, 0x5A));
    for (const SErrorCase& stCase : kErrorCases) {
        SCOPED_TRACE(stCase.pszName);
        // The path is shared, so a file left behind by one case would fail the later ones as well.
        const fs::path pathOut = dir / "out.zent";
        const nativemux::SMuxResult stResult =
            nativemux::MuxToNative(stCase.pathInput.string(), pathOut.string(), stCase.stOptions);
        EXPECT_FALSE(stResult.bOk);
        EXPECT_NE(stResult.strError.find(stCase.pszReason), std::string::npos) << stResult.strError;
        EXPECT_FALSE(fs::exists(pathOut));
        Bytes vecStream;
        EXPECT_FALSE(nativemux::MuxToMemory(stCase.pathInput.string(), vecStream, stCase.stOptions).bOk);
        // The memory route keeps the same rule as the file: after a failure there is no partial
        // stream.
        EXPECT_TRUE(vecStream.empty());
    }
    // Writing over the input would destroy it before it is read.
    const nativemux::SMuxResult stSame = nativemux::MuxToNative(pathVideoOnly.string(), pathVideoOnly.string());
    EXPECT_FALSE(stSame.bOk);
    EXPECT_NE(stSame.strError.find("is the input"), std::string::npos) << stSame.strError;
    // The refusal must come before the output is opened, since opening it for writing would
    // truncate the input to 0 bytes.
    EXPECT_GT(fs::file_size(pathVideoOnly), 0u);
}

// The reverse direction: a native stream written into a container again
// holds the source's pictures; a track the container cannot hold is left
// out with a warning, the pictures kept.
TEST(NativeMuxTest, ReverseGivesTheSourcePicturesBack)
{
    if (!tolmtest::HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    tolmtest::CTempDir dir;
    // pszVideo is the codec's part of the result's description; the size is added from the
    // specification. bAudioKept tells whether the container can hold the source's audio.
    struct SReverseCase {
        const char* pszName;
        SVideoSpec stSpec;
        const char* pszOutput;
        const char* pszMuxer;
        const char* pszVideo;  // the result's description
        bool bAudioKept;
    };
    const SReverseCase kReverseCases[] = {
        {"H.264 and AAC into MP4", Spec("h264.mp4", EVideoCodec::H264, EAudioCodec::Aac), "out.mp4", "mp4", "H.264",
         true},
        {"H.265 and G.711 into Matroska", Spec("h265.mkv", EVideoCodec::H265, EAudioCodec::Alaw), "out.mkv", "matroska",
         "H.265", true},
        {"G.711 left out of MP4", Spec("alaw.mkv", EVideoCodec::H264, EAudioCodec::Alaw), "left.mp4", "mp4", "H.264",
         false},
    };
    for (const SReverseCase& stCase : kReverseCases) {
        SCOPED_TRACE(stCase.pszName);
        const fs::path pathSource = tolmtest::MakeVideo(dir.Path(), stCase.stSpec);
        const fs::path pathNative = dir / "in.zent";
        nativemux::SMuxResult stMux;
        tolmtest::MakeNativeFile(pathSource, pathNative, &stMux);
        ASSERT_TRUE(stMux.bOk) << stMux.strError;
        bool bNative = false;
        std::string strError;
        // The return value says whether the file could be examined, and bNative holds the answer.
        // For this reason a file of another kind still returns true below.
        ASSERT_TRUE(nativemux::IsNativeFile(pathNative.string(), bNative, strError)) << strError;
        EXPECT_TRUE(bNative);
        // bNative is still true from the call above, so this also shows that the function writes a
        // negative answer.
        ASSERT_TRUE(nativemux::IsNativeFile(pathSource.string(), bNative, strError)) << strError;
        EXPECT_FALSE(bNative);

        const fs::path pathOut = dir / stCase.pszOutput;
        const nativemux::SContainerResult stResult =
            nativemux::NativeToContainer(pathNative.string(), pathOut.string(), stCase.pszMuxer);
        ASSERT_TRUE(stResult.bOk) << stResult.strError;
        // The counts must survive the way back, so they are held against what the forward
        // conversion reported.
        EXPECT_EQ(stResult.nVideoFrames, stMux.nVideoFrames);
        EXPECT_EQ(stResult.nKeyFrames, stMux.nKeyFrames);
        EXPECT_EQ(stResult.strVideo, std::string(stCase.pszVideo) + " " + std::to_string(stCase.stSpec.nWidth) + "x" +
                                         std::to_string(stCase.stSpec.nHeight));
        EXPECT_EQ(stResult.nDamagedPackets, 0u);
        EXPECT_EQ(stResult.nSkippedFrames, 0u);
        if (stCase.bAudioKept) {
            EXPECT_TRUE(stResult.vecWarnings.empty());
            EXPECT_EQ(stResult.nAudioFrames, stMux.nAudioFrames);
        } else {
            // Losing the audio track is not a failure: bOk was true above, and the loss shows as
            // one warning and an audio count of 0.
            ASSERT_EQ(stResult.vecWarnings.size(), 1u);
            EXPECT_NE(stResult.vecWarnings[0].find("G.711 A-law audio left out"), std::string::npos)
                << stResult.vecWarnings[0];
            EXPECT_EQ(stResult.nAudioFrames, 0u);
        }
        // The pictures are compared decoded, because the containers differ and their bytes cannot
        // be compared.
        EXPECT_EQ(tolmtest::FfmpegFrameMd5(pathOut), tolmtest::FfmpegFrameMd5(pathSource));
    }
    // A file of another kind is the input's fault, and nothing is written.
    const fs::path pathOther = tolmtest::MakeVideo(dir.Path(), Spec("other.mp4", EVideoCodec::H264));
    const nativemux::SContainerResult stOther =
        nativemux::NativeToContainer(pathOther.string(), (dir / "none.mkv").string(), "matroska");
    EXPECT_FALSE(stOther.bOk);
    // bInputFault tells a bad input apart from other failures; bOk alone would not say which side
    // was at fault.
    EXPECT_TRUE(stOther.bInputFault);
    EXPECT_FALSE(fs::exists(dir / "none.mkv"));
}

}  // namespace
