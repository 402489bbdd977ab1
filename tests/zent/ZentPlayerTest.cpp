// The system's own play plugin, through the real library: decoded pictures
// against ffmpeg's own decode, live streams, files, recording, seeking,
// pacing, snapshots, damaged input and many ports at once.
#include "ZentPlayerTest.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "MediaHeadBytes.h"
#include "Process.h"
#include "packparse/RtpWrapper.h"
#include "Stage.h"
#include "TempDir.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

// ---- Harness ------------------------------------------------------------------

void SRecorder::OnDecode(int, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    const auto* pFrame = static_cast<const ZPP_FRAME_INFO*>(pInfo);
    std::string strMd5 = pFrame->nType == ZPP_FRAME_VIDEO ? Md5Hex(pBuf, static_cast<std::size_t>(nSize)) : "";
    std::lock_guard<std::mutex> lock(p->mtx);
    if (pFrame->nType == ZPP_FRAME_VIDEO) {
        p->vecDecoded.push_back(strMd5);
        p->vecInfos.push_back(*pFrame);
    } else {
        ++p->nAudioBlocks;
        p->strAudio.append(static_cast<const char*>(pBuf), static_cast<std::size_t>(nSize));
        p->vecAudioPts.push_back(pFrame->nTimestamp);
        p->stAudioInfo = *pFrame;
    }
    p->cv.notify_all();
}

void SRecorder::OnShown(int, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    std::string strMd5 = Md5Hex(pBuf, static_cast<std::size_t>(nSize));
    std::lock_guard<std::mutex> lock(p->mtx);
    p->vecShown.push_back(strMd5);
    p->vecShownFrames.push_back(static_cast<const ZPP_FRAME_INFO*>(pInfo)->nFrameNum);
    p->vecShownAt.push_back(std::chrono::steady_clock::now());
    p->cv.notify_all();
}

void SRecorder::OnDraw(int, void*, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    ++p->nDraws;
    p->cv.notify_all();
}

void SRecorder::OnFileEnd(int, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    ++p->nFileEnds;
    p->cv.notify_all();
}

void SRecorder::OnEncChange(int, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    ++p->nEncChanges;
    p->cv.notify_all();
}

void SRecorder::OnSnapshot(int, const char*, int nError, void*, void* pUser)
{
    auto* p = static_cast<SRecorder*>(pUser);
    std::lock_guard<std::mutex> lock(p->mtx);
    ++p->nSnapshots;
    p->nSnapshotError = nError;
    p->cv.notify_all();
}

void ZentPlayerTest::SetUp()
{
    if (!HaveFfmpeg()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    StartLibrary();
}

void ZentPlayerTest::StartLibrary()
{
    m_pLib = std::make_unique<CPlayctrlLib>(CPlayctrlLib::FromFile(TOLM_TEST_BUILD_LIBRARY));
    ASSERT_EQ(0, CALL(TPLAY_Init)());
}

void ZentPlayerTest::TearDown()
{
    if (m_pLib) {
        CALL(TPLAY_Fini)();
    }
}

int ZentPlayerTest::NewHandle(SRecorder& rec, const char* pszDecodeId)
{
    int h = CALL(TPLAY_GetPlayHandle)(pszDecodeId);
    EXPECT_GE(h, 0);
    CALL(TPLAY_SetDecodeDataCallBack)(h, &SRecorder::OnDecode, &rec);
    CALL(TPLAY_SetDrawCallback)(h, &SRecorder::OnDraw, &rec);
    CALL(TPLAY_SetDisplayCallBackYUV)(h, reinterpret_cast<void*>(&SRecorder::OnShown), &rec);
    CALL(TPLAY_SetFileEndCallback)(h, &SRecorder::OnFileEnd, &rec);
    CALL(TPLAY_SetEncTypeChangeCallBack)(h, &SRecorder::OnEncChange, &rec);
    return h;
}

void ZentPlayerTest::WatchEnd(int iHandle, SRecorder& rec)
{
    CALL(TPLAY_SetFileEndCallback)(iHandle, &SRecorder::OnFileEnd, &rec);
    // The display-YUV callback is handed through, so it needs the port too.
    CALL(TPLAY_SetDisplayCallBackYUV)(iHandle, reinterpret_cast<void*>(&SRecorder::OnShown), &rec);
}

int ZentPlayerTest::OpenWatched(const std::filesystem::path& path, SRecorder& rec)
{
    const int h = NewHandle(rec);
    if (CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()) != 0) {
        ADD_FAILURE() << "cannot open " << path << ": " << std::hex << CALL(TPLAY_GetLastError)();
        CALL(TPLAY_FreePlayHandle)(h);
        return -1;
    }
    WatchEnd(h, rec);
    return h;
}

bool ZentPlayerTest::PlayStreamToEnd(SRecorder& rec, const std::vector<unsigned char>& vecStream, std::size_t nChunk,
                                     int& iHandle)
{
    iHandle = NewHandle(rec);
    FeedStream(iHandle, vecStream, nChunk);
    WatchEnd(iHandle, rec);
    return rec.WaitFor([&] { return rec.nFileEnds > 0; });
}

int ZentPlayerTest::PlayFile(SRecorder& rec, const std::filesystem::path& pathFile, std::size_t nFrames, int nThreads)
{
    const int h = OpenWatched(pathFile, rec);
    if (h == -1) {
        return -1;
    }
    EXPECT_EQ(nFrames, CALL(TPLAY_GetFileTotalFrames)(h));
    if (nThreads > 0) {
        EXPECT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, nThreads));
    }
    EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    return h;
}

void ZentPlayerTest::FeedStream(int iHandle, const std::vector<unsigned char>& vecStream, std::size_t nChunk,
                                bool bOpen, int nThreads)
{
    std::vector<unsigned char> vecCopy(vecStream);
    if (bOpen) {
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(iHandle, vecCopy.data(), 40, 0));
    }
    if (nThreads > 0) {
        ASSERT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(iHandle, nThreads));
    }
    ASSERT_EQ(0, CALL(TPLAY_Play)(iHandle, nullptr));
    std::size_t nOff = 40;
    const auto tEnd = std::chrono::steady_clock::now() + 60s;
    while (nOff < vecCopy.size()) {
        const std::size_t n = std::min(nChunk, vecCopy.size() - nOff);
        if (CALL(TPLAY_InputStreamData)(iHandle, vecCopy.data() + nOff, n) == 0) {
            nOff += n;
            continue;
        }
        ASSERT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
        ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "the source buffer never drained";
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(iHandle));
}

namespace {

struct SCodecCase {
    const char* pszName;
    EVideoCodec eCodec;
    const char* pszFile;
    const char* pszOraclePixFmt;  // the decoder's own format: nothing converted on either side
    int nWidth = 160;
    int nHeight = 120;
};

// 256x192 needs no padding between rows or planes, so those pictures are
// decoded straight into the packed form the callbacks hand out; 160x120 is
// copied into it, and so are a picture cropped from whole macroblocks
// (640x360 from 368 rows) and an odd size, whose chroma rounds up.
const SCodecCase kCodecs[] = {
    {"H264", EVideoCodec::H264, "clip.mp4", "yuv420p"},
    {"H265", EVideoCodec::H265, "clip.mkv", "yuv420p"},
    {"Mjpeg", EVideoCodec::Mjpeg, "clip.avi", "yuvj420p"},
    {"Mpeg4", EVideoCodec::Mpeg4, "clip.avi", "yuv420p"},
    {"Av1", EVideoCodec::Av1, "clip.mkv", "yuv420p"},
    {"H264Unpadded", EVideoCodec::H264, "clip.mp4", "yuv420p", 256, 192},
    {"H265Unpadded", EVideoCodec::H265, "clip.mkv", "yuv420p", 256, 192},
    {"H264Cropped", EVideoCodec::H264, "clip.mp4", "yuv420p", 640, 360},
    {"MjpegOdd", EVideoCodec::Mjpeg, "clip.avi", "yuvj420p", 161, 121},
};

enum class EPath { StreamSmallChunks, StreamLargeChunks, NativeFile, ContainerFile };

struct SPlayCase {
    SCodecCase stCodec;
    EPath enPath;
};

std::string CaseName(const ::testing::TestParamInfo<SPlayCase>& info)
{
    static const char* const kPaths[] = {"StreamSmallChunks", "StreamLargeChunks", "NativeFile", "ContainerFile"};
    return std::string(info.param.stCodec.pszName) + "_" + kPaths[static_cast<int>(info.param.enPath)];
}

std::vector<SPlayCase> AllPlayCases()
{
    std::vector<SPlayCase> vec;
    for (const auto& c : kCodecs) {
        for (EPath p : {EPath::StreamSmallChunks, EPath::StreamLargeChunks, EPath::NativeFile, EPath::ContainerFile}) {
            vec.push_back({c, p});
        }
    }
    return vec;
}

SVideoSpec SpecFor(const SCodecCase& c)
{
    SVideoSpec spec;
    spec.strName = c.pszFile;
    spec.eVideo = c.eCodec;
    spec.nWidth = c.nWidth;
    spec.nHeight = c.nHeight;
    spec.nFrames = 30;
    spec.nGop = 10;
    return spec;
}

// The H.264 clip most tests play (kCodecs[0]), of nFrames pictures in groups
// of nGop, and ffmpeg's md5 of each picture in order.
struct SClip {
    std::filesystem::path path;
    std::vector<std::string> vecExpected;
};

SClip H264Clip(const std::filesystem::path& pathDir, int nFrames, int nGop = 10)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = nFrames;
    spec.nGop = nGop;
    SClip clip;
    clip.path = MakeVideo(pathDir, spec);
    clip.vecExpected = FfmpegFrameMd5(clip.path);
    return clip;
}

}  // namespace

class ZentDecodeTest : public ZentPlayerTest, public ::testing::WithParamInterface<SPlayCase> {};

// Every picture handed to the decode-data callback is, byte for byte, what
// ffmpeg decodes from the same video, in the same order.
TEST_P(ZentDecodeTest, PicturesMatchFfmpeg)
{
    const SPlayCase& c = GetParam();
    if (c.stCodec.eCodec == EVideoCodec::Av1 && Av1Encoder().empty()) {
        GTEST_SKIP() << "no AV1 encoder";
    }
    const auto pathVideo = MakeVideo(m_dir.Path(), SpecFor(c.stCodec));
    const auto vecExpected = FfmpegFrameMd5(pathVideo, c.stCodec.pszOraclePixFmt);
    ASSERT_FALSE(vecExpected.empty());

    SRecorder rec;
    int h = NewHandle(rec);
    switch (c.enPath) {
    case EPath::StreamSmallChunks:
    case EPath::StreamLargeChunks:
        FeedStream(h, MakeNativeStream(pathVideo), c.enPath == EPath::StreamSmallChunks ? 997 : 1 << 20);
        WatchEnd(h, rec);
        break;
    case EPath::NativeFile:
    case EPath::ContainerFile: {
        auto pathOpen = pathVideo;
        if (c.enPath == EPath::NativeFile) {
            pathOpen = MakeNativeFile(pathVideo, m_dir / "clip.native");
        }
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathOpen).c_str()));
        WatchEnd(h, rec);
        ASSERT_EQ(vecExpected.size(), CALL(TPLAY_GetFileTotalFrames)(h));
        // Files are paced: play them fast.
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
        }
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        break;
    }
    }
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= vecExpected.size() && rec.nFileEnds > 0; }))
        << rec.vecDecoded.size() << " of " << vecExpected.size() << " pictures";
    EXPECT_EQ(vecExpected, rec.vecDecoded);
    EXPECT_EQ(1, rec.nFileEnds);
    EXPECT_EQ(SpecFor(c.stCodec).nWidth, rec.vecInfos.front().nWidth);
    EXPECT_EQ(ZPP_PIXEL_I420, rec.vecInfos.front().nPixelFormat);
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

INSTANTIATE_TEST_SUITE_P(Codecs, ZentDecodeTest, ::testing::ValuesIn(AllPlayCases()), CaseName);

// The probed live forms (transport stream, raw Annex B, program stream)
// decode as ffmpeg decodes them.
TEST_F(ZentPlayerTest, ProbedStreamsDecodeLikeFfmpeg)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    struct SForm {
        const char* pszExt;
        std::vector<std::string> vecArgs;
        int nSystem;
    };
    // ffmpeg reads back no H.264 program stream of its own making, so the
    // program stream carries MPEG-2 video.
    const SForm kForms[] = {
        {"ts", {"-c", "copy", "-f", "mpegts"}, ZPP_SYSTEM_TS},
        {"h264", {"-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264"}, ZPP_SYSTEM_H264},
        {"mpg", {"-c:v", "mpeg2video", "-g", "10", "-f", "vob"}, ZPP_SYSTEM_PS},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.pszExt);
        const auto pathOut = m_dir / (std::string("probe.") + form.pszExt);
        std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", ToUtf8(pathVideo)};
        argv.insert(argv.end(), form.vecArgs.begin(), form.vecArgs.end());
        argv.push_back(ToUtf8(pathOut));
        ASSERT_EQ(0, RunProcess(argv, nullptr, nullptr));
        const auto vecExpected = FfmpegFrameMd5(pathOut);
        std::ifstream in(pathOut, std::ios::binary);
        std::vector<unsigned char> vecStream(40, 0);
        // A native head without framed packing: the plugin probes the bytes.
        std::memcpy(vecStream.data(), "IMTZ\x02\x01", 6);
        vecStream.insert(vecStream.end(), std::istreambuf_iterator<char>(in), {});
        SRecorder rec;
        int h = -1;
        ASSERT_TRUE(PlayStreamToEnd(rec, vecStream, 4096, h));
        EXPECT_EQ(vecExpected, rec.vecDecoded);
        int nSystem = 0;
        EXPECT_EQ(0, CALL(TPLAY_GetSystemFormat)(h, &nSystem));
        EXPECT_EQ(form.nSystem, nSystem);
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

// A native stream carried over RTP behind a private media head (which does
// not say the stream is framed) is found by its frames and decodes fully;
// its record (the library's built head, then the stream as it came) plays
// back as a file with every frame, also when the sender put the stream's own
// head in front of its frames as well (tplay serve does).
TEST_F(ZentPlayerTest, NativeStreamOverRtpBehindPrivateHead)
{
    const auto pathVideo = MakeVideo(m_dir.Path(), SpecFor(kCodecs[0]));
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    const auto vecNative = MakeNativeStream(pathVideo);
    // "QTLM" head in network form: RTP system format, the native head as its
    // stream head.
    Bytes vecHead = PrivateHead(80, "zent", 0xC300, 0xC001, 40, true);
    std::copy(vecNative.begin(), vecNative.begin() + 40, vecHead.begin() + 40);
    for (std::size_t nFirst : {40u, 0u}) {  // the first byte sent: after or at the stream's head
        SCOPED_TRACE(nFirst);
        SRecorder rec;
        int h = NewHandle(rec);
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), static_cast<int>(vecHead.size()), 0));
        CALL(TPLAY_SetDecodeDataCallBack)(h, &SRecorder::OnDecode, &rec);
        WatchEnd(h, rec);
        const auto pathRecord = m_dir / ("rtp" + std::to_string(nFirst) + ".record");
        ASSERT_EQ(0, CALL(TPLAY_SaveFile)(h, ToUtf8(pathRecord).c_str()));
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        packparse::CRtpWrapper rtp(packparse::SRtpOptions{});
        for (std::size_t nOff = nFirst; nOff < vecNative.size(); nOff += 1400) {
            const std::size_t n = std::min<std::size_t>(1400, vecNative.size() - nOff);
            auto vecPacket = rtp.Wrap(vecNative.data() + nOff, n, static_cast<std::uint32_t>(nOff));
            ASSERT_EQ(0, CALL(TPLAY_InputStreamData)(h, vecPacket.data(), vecPacket.size()));
        }
        ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        ASSERT_EQ(0, CALL(TPLAY_CloseSaveFile)(h));
        EXPECT_EQ(vecExpected, rec.vecDecoded);
        CALL(TPLAY_FreePlayHandle)(h);

        SRecorder back;
        h = OpenWatched(pathRecord, back);
        ASSERT_NE(-1, h);
        EXPECT_EQ(vecExpected.size(), CALL(TPLAY_GetFileTotalFrames)(h));
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        ASSERT_TRUE(back.WaitFor([&] { return back.nFileEnds > 0; }));
        EXPECT_EQ(vecExpected, back.vecDecoded);
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

// A live stream recorded with the library's recorder plays back from the
// file with every frame, identical, and the file's length is right.
TEST_F(ZentPlayerTest, RecordedStreamPlaysBackIdentically)
{
    const SClip clip = H264Clip(m_dir.Path(), 40);
    const auto& pathVideo = clip.path;
    const auto& vecExpected = clip.vecExpected;
    const auto pathRecord = m_dir / "record.native";

    SRecorder live;
    int h = NewHandle(live);
    CALL(TPLAY_SetFrameAnalyzeParam)(h, 0, 0, 0, 0, 0, 1);
    auto vecStream = MakeNativeStream(pathVideo);
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecStream.data(), 40, 0));
    ASSERT_EQ(0, CALL(TPLAY_SaveFile)(h, ToUtf8(pathRecord).c_str()));
    FeedStream(h, vecStream, 4096, false);
    WatchEnd(h, live);
    ASSERT_TRUE(live.WaitFor([&] { return live.nFileEnds > 0; }));
    ASSERT_EQ(0, CALL(TPLAY_CloseSaveFile)(h));
    EXPECT_EQ(vecExpected, live.vecDecoded);
    CALL(TPLAY_FreePlayHandle)(h);

    SRecorder back;
    h = OpenWatched(pathRecord, back);
    ASSERT_NE(-1, h);
    EXPECT_EQ(vecExpected.size(), CALL(TPLAY_GetFileTotalFrames)(h));
    EXPECT_EQ(40u * 40u, CALL(TPLAY_GetFileTime)(h));  // 40 frames of 40 ms
    for (int i = 0; i < 4; ++i) {
        CALL(TPLAY_Fast)(h);
    }
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_TRUE(back.WaitFor([&] { return back.nFileEnds > 0; }));
    EXPECT_EQ(vecExpected, back.vecDecoded);
    EXPECT_EQ(vecExpected, back.vecShown);
    // The stream's properties, from the stream.
    int nWidth = 0;
    int nHeight = 0;
    int nCodec = 0;
    int nSystem = 0;
    EXPECT_EQ(0, CALL(TPLAY_GetPictureSize)(h, &nWidth, &nHeight));
    EXPECT_EQ(160, nWidth);
    EXPECT_EQ(120, nHeight);
    EXPECT_EQ(0, CALL(TPLAY_GetVideoFormat)(h, &nCodec));
    EXPECT_EQ(ZPP_CODEC_H264, nCodec);
    EXPECT_EQ(0, CALL(TPLAY_GetSystemFormat)(h, &nSystem));
    EXPECT_EQ(ZPP_SYSTEM_NATIVE, nSystem);
    EXPECT_EQ(2500u, CALL(TPLAY_GetCurrentFrameRate)(h));
    CALL(TPLAY_FreePlayHandle)(h);
}

// Seeking lands on the very frame asked for, by number and by time, also
// backwards and while paused, with B-frames in the stream.
TEST_F(ZentPlayerTest, SeekingLandsOnTheFrame)
{
    const SClip clip = H264Clip(m_dir.Path(), 50, 12);
    const auto& pathVideo = clip.path;
    const auto& vecExpected = clip.vecExpected;
    for (bool bNative : {true, false}) {
        SCOPED_TRACE(bNative ? "native file" : "mp4 file");
        const auto pathOpen = bNative ? MakeNativeFile(pathVideo, m_dir / "seek.native") : pathVideo;
        SRecorder rec;
        const int h = OpenWatched(pathOpen, rec);
        ASSERT_GE(h, 0);
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
        auto fnShowsFrame = [&](unsigned n) {
            std::lock_guard<std::mutex> lock(rec.mtx);
            return !rec.vecShown.empty() && rec.vecShownFrames.back() == n && rec.vecShown.back() == vecExpected[n];
        };
        for (unsigned n : {37u, 5u, 23u, 0u, 49u, 11u}) {
            SCOPED_TRACE(n);
            ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, n));
            EXPECT_TRUE(fnShowsFrame(n));
            EXPECT_EQ(n, CALL(TPLAY_GetFileCurrentFrame)(h));
        }
        // By time: frame 30 starts at 1200 ms; 1210 ms lies inside it.
        ASSERT_EQ(0, CALL(TPLAY_SetPlayedTimeEx)(h, 1210));
        EXPECT_TRUE(fnShowsFrame(30));
        ASSERT_EQ(0, CALL(TPLAY_FileOneByOneBack)(h));
        EXPECT_TRUE(fnShowsFrame(29));
        // A frame past the end is refused.
        EXPECT_EQ(-1, CALL(TPLAY_SetFileCurrentFrame)(h, 50));
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

// ---- Seeking in every container ---------------------------------------------

namespace {

enum class ESeekForm { Native, Mp4, Mkv, Ts, Ps, RawH264, RawH265, NativeMpeg4, Avi };

struct SSeekCase {
    const char* pszName;
    ESeekForm enForm;
    int nBFrames;
};

const SSeekCase kSeekCases[] = {
    {"Native", ESeekForm::Native, 0},
    {"NativeB", ESeekForm::Native, 2},
    {"Mp4", ESeekForm::Mp4, 0},
    {"Mp4B", ESeekForm::Mp4, 2},
    {"Mkv", ESeekForm::Mkv, 0},
    {"MkvB", ESeekForm::Mkv, 2},
    {"Ts", ESeekForm::Ts, 0},
    {"TsB", ESeekForm::Ts, 2},
    {"Ps", ESeekForm::Ps, 0},
    {"PsB", ESeekForm::Ps, 2},
    {"RawH264", ESeekForm::RawH264, 0},
    {"RawH264B", ESeekForm::RawH264, 2},
    {"RawH265", ESeekForm::RawH265, 0},
    {"RawH265B", ESeekForm::RawH265, 2},
    {"NativeMpeg4B", ESeekForm::NativeMpeg4, 2},
    {"AviH264", ESeekForm::Avi, 0},
    {"AviH264B", ESeekForm::Avi, 2},
};

// 50 frames in groups of 12 (key frames 0, 12, 24, 36, 48) in the form
// asked for; the path the plugin opens.
std::filesystem::path MakeSeekClip(const std::filesystem::path& pathDir, const SSeekCase& c)
{
    SVideoSpec spec;
    spec.nFrames = 50;
    spec.nGop = 12;
    spec.nBFrames = c.nBFrames;
    switch (c.enForm) {
    case ESeekForm::Native:
    case ESeekForm::Mp4:
        spec.strName = "seek.mp4";
        break;
    case ESeekForm::Mkv:
        spec.strName = "seek.mkv";
        break;
    case ESeekForm::Ts:
        spec.strName = "seek.ts";
        break;
    case ESeekForm::Ps:
        // ffmpeg reads back no H.264 program stream of its own making.
        spec.strName = "seek.vob";
        spec.eVideo = EVideoCodec::Mpeg4;
        spec.strVideoEncoder = "mpeg2video";
        break;
    case ESeekForm::RawH264:
        spec.strName = "seek.h264";
        break;
    case ESeekForm::RawH265:
        spec.strName = "seek.h265";
        spec.eVideo = EVideoCodec::H265;
        break;
    case ESeekForm::NativeMpeg4:
        spec.strName = "seek.avi";
        spec.eVideo = EVideoCodec::Mpeg4;
        break;
    case ESeekForm::Avi:
        spec.strName = "seek.avi";
        break;
    }
    const auto pathVideo = MakeVideo(pathDir, spec);
    if (c.enForm == ESeekForm::Native || c.enForm == ESeekForm::NativeMpeg4) {
        return MakeNativeFile(pathVideo, pathDir / "seek.native");
    }
    return pathVideo;
}

// The source ffmpeg decodes for the oracle: the clip itself, or what the
// native file was made from.
std::filesystem::path OracleSource(const std::filesystem::path& pathOpen)
{
    if (pathOpen.extension() != ".native") {
        return pathOpen;
    }
    for (const char* pszExt : {".mp4", ".avi"}) {
        auto path = pathOpen;
        path.replace_extension(pszExt);
        if (std::filesystem::exists(path)) {
            return path;
        }
    }
    return pathOpen;
}

void PrintTo(const SSeekCase& c, std::ostream* pOut)
{
    *pOut << c.pszName;
}

std::string SeekCaseName(const ::testing::TestParamInfo<SSeekCase>& info)
{
    return info.param.pszName;
}

}  // namespace

class ZentSeekTest : public ZentPlayerTest, public ::testing::WithParamInterface<SSeekCase> {
protected:
    // The index of the last picture shown and whether it is ffmpeg's frame n.
    static bool ShowsFrame(SRecorder& rec, const std::vector<std::string>& vecExpected, unsigned n)
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        return !rec.vecShown.empty() && rec.vecShownFrames.back() == n && rec.vecShown.back() == vecExpected[n];
    }
    static bool ShownSince(SRecorder& rec, std::size_t nFrom, const std::string& strMd5)
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        return std::find(rec.vecShown.begin() + static_cast<long>(nFrom), rec.vecShown.end(), strMd5) !=
               rec.vecShown.end();
    }
    static std::size_t ShownCount(SRecorder& rec)
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        return rec.vecShown.size();
    }
};

// A seek shows the very frame asked for, by number and by time, paused and
// playing, the first one before any picture was shown, in every container
// the plugin opens, with and without B-frames; reverse play from there shows
// every picture before it.
TEST_P(ZentSeekTest, ShowsTheFrameAskedFor)
{
    const SSeekCase& c = GetParam();
    if (c.enForm == ESeekForm::RawH265 && !HaveEncoder("libx265")) {
        GTEST_SKIP() << "no H.265 encoder";
    }
    const auto pathOpen = MakeSeekClip(m_dir.Path(), c);
    const auto vecExpected = FfmpegFrameMd5(OracleSource(pathOpen));
    ASSERT_EQ(50u, vecExpected.size());
    SRecorder rec;
    const int h = PlayFile(rec, pathOpen, 50);
    ASSERT_GE(h, 0);
    // Before the first picture is shown.
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 30)) << std::hex << CALL(TPLAY_GetLastError)();
    EXPECT_TRUE(ShownSince(rec, 0, vecExpected[30]));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    for (unsigned n : {0u, 37u, 5u, 23u, 49u, 11u, 47u, 12u, 48u}) {
        SCOPED_TRACE(n);
        ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, n)) << std::hex << CALL(TPLAY_GetLastError)();
        EXPECT_TRUE(ShowsFrame(rec, vecExpected, n));
        EXPECT_EQ(n, CALL(TPLAY_GetFileCurrentFrame)(h));
    }
    // By time: frame 30 starts at 1200 ms; 1210 ms lies inside it.
    ASSERT_EQ(0, CALL(TPLAY_SetPlayedTimeEx)(h, 1210)) << std::hex << CALL(TPLAY_GetLastError)();
    EXPECT_TRUE(ShowsFrame(rec, vecExpected, 30));
    ASSERT_EQ(0, CALL(TPLAY_FileOneByOneBack)(h));
    EXPECT_TRUE(ShowsFrame(rec, vecExpected, 29));
    // While playing.
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 0));
    const std::size_t nBefore = ShownCount(rec);
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 20)) << std::hex << CALL(TPLAY_GetLastError)();
    EXPECT_TRUE(ShownSince(rec, nBefore, vecExpected[20]));
    // Backwards from frame 29 to the first, each picture exact.
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 29));
    const std::size_t nBack = ShownCount(rec);
    for (int i = 0; i < 4; ++i) {
        CALL(TPLAY_Fast)(h);
    }
    ASSERT_EQ(0, CALL(TPLAY_ReversePlay)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.vecShownFrames.empty() && rec.vecShownFrames.back() == 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        const std::vector<std::string> vecWanted(vecExpected.rend() - 29, vecExpected.rend());
        const std::vector<std::string> vecBack(rec.vecShown.begin() + static_cast<long>(nBack), rec.vecShown.end());
        EXPECT_EQ(vecWanted, vecBack);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

INSTANTIATE_TEST_SUITE_P(Forms, ZentSeekTest, ::testing::ValuesIn(kSeekCases), SeekCaseName);

// A clip of many B-frames in two groups of pictures, and ffmpeg's pictures of it.
class ZentBFrameSeekTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        ZentPlayerTest::SetUp();
        SVideoSpec spec;
        spec.strName = "bframes.mp4";
        spec.nFrames = kFrames;
        spec.nGop = 30;
        spec.nBFrames = 3;
        m_pathVideo = MakeVideo(m_dir.Path(), spec);
        m_vecExpected = FfmpegFrameMd5(m_pathVideo);
        ASSERT_EQ(kFrames, m_vecExpected.size());
    }

    // On a paused port, seeks to each frame in turn, then steps two frames:
    // the pictures shown from the target on, and the target handed to the
    // decode-data callback, are ffmpeg's.
    void ExpectSeeksMatchFfmpeg(int nThreads, std::initializer_list<unsigned> targets)
    {
        SCOPED_TRACE(nThreads);
        SRecorder rec;
        const int h = PlayFile(rec, m_pathVideo, kFrames, nThreads);
        ASSERT_GE(h, 0);
        ASSERT_TRUE(rec.WaitFor([&] { return !rec.vecShown.empty(); }));
        ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
        for (unsigned n : targets) {
            SCOPED_TRACE(n);
            std::size_t nDecodedFrom = 0;
            {
                std::lock_guard<std::mutex> lock(rec.mtx);
                nDecodedFrom = rec.vecDecoded.size();
            }
            ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, n)) << std::hex << CALL(TPLAY_GetLastError)();
            const unsigned nLast = std::min<unsigned>(n + 2, kFrames - 1);
            for (unsigned i = n + 1; i <= nLast; ++i) {
                ASSERT_EQ(0, CALL(TPLAY_OneByOne)(h));
                ASSERT_TRUE(rec.WaitFor([&] { return rec.vecShownFrames.back() == i; }));
            }
            std::lock_guard<std::mutex> lock(rec.mtx);
            const std::vector<std::string> vecWanted(m_vecExpected.begin() + n, m_vecExpected.begin() + nLast + 1);
            const std::vector<std::string> vecShown(rec.vecShown.end() - static_cast<long>(vecWanted.size()),
                                                    rec.vecShown.end());
            EXPECT_EQ(vecWanted, vecShown);
            EXPECT_NE(rec.vecDecoded.end(), std::find(rec.vecDecoded.begin() + static_cast<long>(nDecodedFrom),
                                                      rec.vecDecoded.end(), m_vecExpected[n]));
        }
        CALL(TPLAY_FreePlayHandle)(h);
    }

    static constexpr unsigned kFrames = 60;
    std::filesystem::path m_pathVideo;
    std::vector<std::string> m_vecExpected;
};

// Seeks in a file of many B-frames leave out, on the way to the target, the
// pictures nothing refers to: the target and the pictures after it, shown and
// handed to the decode-data callback, are still ffmpeg's, with frame and slice
// threads as with one thread.
TEST_F(ZentBFrameSeekTest, SeekTargetsAfterLeftOutPicturesMatchFfmpeg)
{
    for (int nThreads : {0, 1}) {
        ExpectSeeksMatchFfmpeg(nThreads, {27u, 58u, 13u, 29u, 45u});
    }
}

// Seeks forward, decoded on from where the decoder is rather than from the
// target's key frame: to the picture after the one shown (already decoded and
// queued), just past the queued pictures, far on in the group, across into the
// next group, to the last frame; then back. Every picture is ffmpeg's.
TEST_F(ZentBFrameSeekTest, ForwardSeeksMatchFfmpeg)
{
    for (int nThreads : {0, 1}) {
        ExpectSeeksMatchFfmpeg(nThreads, {3u, 4u, 12u, 13u, 24u, 28u, 33u, 41u, 31u, 44u, 59u, 2u, 50u});
    }
}

// A seek a little ahead, in a file with sound: the sound from the target on
// comes again, though the decoder had read past the target before the seek.
TEST_F(ZentPlayerTest, ForwardSeekKeepsTheSoundFromTheTarget)
{
    SVideoSpec spec;
    spec.strName = "sound.mkv";
    spec.nFrames = 60;
    spec.nGop = 30;
    spec.eAudio = EAudioCodec::Alaw;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    SRecorder rec;
    const int h = PlayFile(rec, pathVideo, 60);
    ASSERT_GE(h, 0);
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.vecShown.empty(); }));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    // The decode thread has filled its queue and read on past frame 12.
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= 8; }));
    std::size_t nAudioFrom = 0;
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        nAudioFrom = rec.vecAudioPts.size();
    }
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 12)) << std::hex << CALL(TPLAY_GetLastError)();
    EXPECT_TRUE(rec.WaitFor([&] { return rec.vecShown.back() == vecExpected[12]; }));
    long long nTargetPts = 0;
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        for (const ZPP_FRAME_INFO& st : rec.vecInfos) {
            if (st.nFrameNum == 12) {
                nTargetPts = st.nTimestamp;
            }
        }
    }
    // The first block from the target on, within one block (G.711: well
    // under 100 ms), whatever came before the seek was taken.
    auto fnSoundFromTarget = [&] {
        return std::any_of(rec.vecAudioPts.begin() + static_cast<long>(nAudioFrom), rec.vecAudioPts.end(),
                           [&](long long n) { return n >= nTargetPts && n < nTargetPts + 100000; });
    };
    EXPECT_TRUE(rec.WaitFor(fnSoundFromTarget, std::chrono::seconds(5)));
    CALL(TPLAY_FreePlayHandle)(h);
}

// Seeks racing the other controls from four threads each return promptly,
// with success or a reason, never after waiting out the engine; the port
// still seeks exactly afterwards.
TEST_F(ZentPlayerTest, SeeksRacingOtherControlsReturnPromptly)
{
    const auto pathVideo = MakeSeekClip(m_dir.Path(), {"Mp4B", ESeekForm::Mp4, 2});
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    SRecorder rec;
    // One decoding thread: the ThreadSanitizer run cannot see libavcodec's
    // own threads synchronise.
    const int h = PlayFile(rec, pathVideo, 50, 1);
    ASSERT_GE(h, 0);
    // Generous: a call that waited out the engine takes 10 s.
    constexpr auto kPrompt = 5s;
    std::mutex mtxFail;
    std::vector<std::string> vecFailures;
    auto fnCheck = [&](const char* pszCall, const std::function<int()>& fnCall) {
        const auto t0 = std::chrono::steady_clock::now();
        const int nRet = fnCall();
        const unsigned uError = nRet == 0 ? 0u : CALL(TPLAY_GetLastError)();
        const auto tTook = std::chrono::steady_clock::now() - t0;
        if (tTook > kPrompt || uError == ZPP_ERR_TIMEOUT) {
            std::lock_guard<std::mutex> lock(mtxFail);
            vecFailures.push_back(std::string(pszCall) + " took " +
                                  std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(tTook).count()) +
                                  " ms, error " + std::to_string(uError));
        }
    };
    for (int nRound = 0; nRound < 10; ++nRound) {
        std::vector<std::thread> vecThreads;
        vecThreads.emplace_back([&, nRound] {
            std::mt19937 rng(static_cast<unsigned>(nRound));
            for (int i = 0; i < 6; ++i) {
                const unsigned n = rng() % 50;
                fnCheck("seek", [&] { return CALL(TPLAY_SetFileCurrentFrame)(h, n); });
            }
        });
        vecThreads.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                fnCheck("fast", [&] { return CALL(TPLAY_Fast)(h); });
                fnCheck("slow", [&] { return CALL(TPLAY_Slow)(h); });
            }
        });
        vecThreads.emplace_back([&] {
            for (int i = 0; i < 6; ++i) {
                fnCheck("pause", [&] { return CALL(TPLAY_Pause)(h, i % 2 == 0 ? 1 : 0); });
                std::this_thread::sleep_for(2ms);
            }
        });
        vecThreads.emplace_back([&] {
            // Each round ends in reverse play, which no later seek of the
            // round may be left waiting behind.
            for (int i = 0; i < 3; ++i) {
                fnCheck("one by one", [&] { return CALL(TPLAY_OneByOne)(h); });
                fnCheck("play", [&] { return CALL(TPLAY_Play)(h, nullptr); });
                fnCheck("one by one back", [&] { return CALL(TPLAY_FileOneByOneBack)(h); });
                fnCheck("reverse", [&] { return CALL(TPLAY_ReversePlay)(h); });
                std::this_thread::sleep_for(1ms);
            }
        });
        for (auto& th : vecThreads) {
            th.join();
        }
    }
    EXPECT_EQ(std::vector<std::string>(), vecFailures);
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 17)) << std::hex << CALL(TPLAY_GetLastError)();
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected[17], rec.vecShown.back());
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// In a transport stream whose key frame 36 and last picture (frame 49) are
// damaged, played with damaged pictures skipped, every seek returns at once:
// the frame asked for where it decodes, else the nearest picture that does
// (ZPP_ERR_SEEK_NEAREST; GetFileCurrentFrame tells which), else a reason.
TEST_F(ZentPlayerTest, SeeksInADamagedFileEndAtOnce)
{
    const auto pathVideo = MakeSeekClip(m_dir.Path(), {"TsB", ESeekForm::Ts, 2});
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    ASSERT_EQ(50u, vecExpected.size());
    struct SPacket {
        std::int64_t nPts = 0;
        std::size_t uPos = 0;
        std::size_t uSize = 0;
        bool bKey = false;
    };
    std::vector<SPacket> vecPackets;
    {
        std::string strOut;
        ASSERT_EQ(0, RunProcess({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                 "packet=pts,pos,size,flags", "-of", "compact=p=0", ToUtf8(pathVideo)},
                                &strOut, nullptr));
        std::istringstream iss(strOut);
        std::string strLine;
        while (std::getline(iss, strLine)) {
            SPacket pkt;
            std::istringstream issLine(strLine);
            std::string strField;
            while (std::getline(issLine, strField, '|')) {
                const std::size_t uEq = strField.find('=');
                const std::string strKey = strField.substr(0, uEq);
                const std::string strValue = uEq == std::string::npos ? "" : strField.substr(uEq + 1);
                if (strKey == "pts") {
                    pkt.nPts = std::stoll(strValue);
                } else if (strKey == "pos") {
                    pkt.uPos = static_cast<std::size_t>(std::stoll(strValue));
                } else if (strKey == "size") {
                    pkt.uSize = static_cast<std::size_t>(std::stoll(strValue));
                } else if (strKey == "flags") {
                    pkt.bKey = strValue.find('K') != std::string::npos;
                }
            }
            if (pkt.uSize > 0) {
                vecPackets.push_back(pkt);
            }
        }
    }
    ASSERT_EQ(50u, vecPackets.size());
    std::vector<SPacket> vecDamaged;
    for (const auto& pkt : vecPackets) {
        if (pkt.bKey) {
            vecDamaged.push_back(pkt);
        }
    }
    ASSERT_EQ(5u, vecDamaged.size());
    vecDamaged.erase(vecDamaged.begin(), vecDamaged.begin() + 3);
    vecDamaged.pop_back();  // key frame 36
    vecDamaged.push_back(*std::max_element(vecPackets.begin(), vecPackets.end(),
                                           [](const SPacket& a, const SPacket& b) { return a.nPts < b.nPts; }));
    // The picture's slice data is overwritten with 0xFF (no start code, so
    // the file still demuxes and indexes as it did), keeping the headers at
    // the start of its first transport packet, the packets' own 4-byte
    // headers and its last packet (which may carry stuffing).
    std::fstream file(pathVideo, std::ios::in | std::ios::out | std::ios::binary);
    for (const auto& pkt : vecDamaged) {
        const std::size_t uPackets = pkt.uSize / 184;
        for (std::size_t k = 0; k < uPackets; ++k) {
            const std::size_t uSkip = k == 0 ? 120 : 4;
            file.seekp(static_cast<std::streamoff>(pkt.uPos + k * 188 + uSkip));
            for (std::size_t i = uSkip; i < 188; ++i) {
                file.put(static_cast<char>(0xFF));
            }
        }
    }
    file.close();

    SRecorder rec;
    const int h = PlayFile(rec, pathVideo, 50);
    ASSERT_GE(h, 0);
    // Damaged pictures are not shown: the seeks into them meet none. One
    // decoding thread, so that which pictures come out damaged does not
    // depend on how the threads met.
    ASSERT_EQ(0, CALL(TPLAY_Stop)(h));
    ASSERT_EQ(0, CALL(TPLAY_SkipErrorData)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    int nNearest = 0;
    for (unsigned n : {5u, 40u, 30u, 49u, 36u, 20u, 48u, 47u, 0u}) {
        SCOPED_TRACE(n);
        const auto t0 = std::chrono::steady_clock::now();
        const int nRet = CALL(TPLAY_SetFileCurrentFrame)(h, n);
        const unsigned uError = nRet == 0 ? 0u : CALL(TPLAY_GetLastError)();
        // Generous: a seek that waited out the engine takes 10 s.
        EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
        const unsigned nCurrent = static_cast<unsigned>(CALL(TPLAY_GetFileCurrentFrame)(h));
        std::lock_guard<std::mutex> lock(rec.mtx);
        if (n < 36 || n == 48) {
            EXPECT_EQ(0, nRet) << std::hex << uError;
            EXPECT_EQ(vecExpected[n], rec.vecShown.back());
        } else if (nRet == 0) {
            EXPECT_EQ(n, rec.vecShownFrames.back());
        } else if (uError == ZPP_ERR_SEEK_NEAREST) {
            // Pictures after the damaged key frame may decode, concealed.
            ++nNearest;
            EXPECT_NE(n, rec.vecShownFrames.back());
            EXPECT_EQ(nCurrent, rec.vecShownFrames.back());
            if (nCurrent < 36 || nCurrent == 48) {
                EXPECT_EQ(vecExpected[nCurrent], rec.vecShown.back());
            }
        } else {
            EXPECT_EQ(ZPP_ERR_NO_PICTURE, uError) << std::hex << uError;
        }
    }
    EXPECT_GT(nNearest, 0);
    CALL(TPLAY_FreePlayHandle)(h);
}

// A file gone between its opening and playing cannot be read: a seek fails
// at once with the reason instead of waiting for a picture.
TEST_F(ZentPlayerTest, SeekInAFileGoneSinceOpeningFailsAtOnce)
{
    const auto pathVideo = MakeSeekClip(m_dir.Path(), {"Mp4B", ESeekForm::Mp4, 2});
    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str()));
    ASSERT_EQ(50u, CALL(TPLAY_GetFileTotalFrames)(h));
    std::error_code ec;
    if (!std::filesystem::remove(pathVideo, ec)) {
        GTEST_SKIP() << "an open file cannot be removed here";
    }
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(-1, CALL(TPLAY_SetFileCurrentFrame)(h, 10));
    EXPECT_EQ(ZPP_ERR_FILE_OPEN, CALL(TPLAY_GetLastError)());
    // Generous: a seek that waited out the engine takes 10 s.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    CALL(TPLAY_FreePlayHandle)(h);
}

// At 1x a file takes about its length to play, at 4x a quarter of it, at
// 16x a small part. Bounds are loose: the machine is shared.
TEST_F(ZentPlayerTest, PacingFollowsTimestampsAndSpeed)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = 25;  // one second
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    auto fnPlaySeconds = [&](int nFast) {
        SRecorder rec;
        int h = NewHandle(rec);
        EXPECT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str()));
        WatchEnd(h, rec);
        for (int i = 0; i < nFast; ++i) {
            EXPECT_EQ(0, CALL(TPLAY_Fast)(h));
        }
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        EXPECT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(25u, rec.vecShownAt.size());
        double d = std::chrono::duration<double>(rec.vecShownAt.back() - rec.vecShownAt.front()).count();
        CALL(TPLAY_FreePlayHandle)(h);
        return d;
    };
    const double d1 = fnPlaySeconds(0);
    const double d4 = fnPlaySeconds(2);
    const double d16 = fnPlaySeconds(4);
    EXPECT_GT(d1, 0.8);  // 24 intervals of 40 ms: 0.96 s
    EXPECT_LT(d1, 3.0);
    EXPECT_GT(d4, 0.18);  // 0.24 s
    EXPECT_LT(d4, 0.9);
    EXPECT_LT(d16, 0.5);  // 0.06 s
    EXPECT_EQ(-1, [&] {
        SRecorder rec;
        int h = NewHandle(rec);
        CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str());
        for (int i = 0; i < 4; ++i) {
            CALL(TPLAY_Fast)(h);
        }
        int r = CALL(TPLAY_Fast)(h);  // past 16x
        CALL(TPLAY_FreePlayHandle)(h);
        return r;
    }());
}

// Snapshots: the size query, the image in the caller's buffer, a file
// written by StartSnapShot; ffprobe reads them all at the picture's size.
TEST_F(ZentPlayerTest, SnapshotsOpenInOtherTools)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str()));
    EXPECT_EQ(-1, CALL(TPLAY_GetJPEG)(h, nullptr, 0, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 7));
    auto fnProbeSize = [&](const std::filesystem::path& path) {
        auto st = FfprobeStream(path, "v:0");
        return st["width"] + "x" + st["height"];
    };
    for (bool bJpeg : {true, false}) {
        SCOPED_TRACE(bJpeg ? "jpeg" : "bmp");
        auto fnGet = bJpeg ? CALL(TPLAY_GetJPEG) : CALL(TPLAY_GetBMP);
        unsigned int nSize = 0;
        EXPECT_EQ(-1, fnGet(h, nullptr, 0, &nSize));
        EXPECT_EQ(ZPP_ERR_BUF_TOO_SMALL, CALL(TPLAY_GetLastError)());
        ASSERT_GT(nSize, 0u);
        std::vector<unsigned char> vecImage(nSize);
        EXPECT_EQ(-1, fnGet(h, vecImage.data(), static_cast<int>(nSize - 1), &nSize));
        ASSERT_EQ(0, fnGet(h, vecImage.data(), static_cast<int>(vecImage.size()), &nSize));
        const auto path = m_dir / (bJpeg ? "get.jpg" : "get.bmp");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(vecImage.data()), nSize);
        EXPECT_EQ("160x120", fnProbeSize(path));
    }
    const auto pathShot = m_dir / "shot.jpg";
    ASSERT_EQ(0, CALL(TPLAY_StartSnapShot)(h, ToUtf8(pathShot).c_str(), &SRecorder::OnSnapshot, &rec));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nSnapshots > 0; }));
    EXPECT_EQ(0, rec.nSnapshotError);
    EXPECT_EQ("160x120", fnProbeSize(pathShot));
    CALL(TPLAY_FreePlayHandle)(h);
}

// Damaged input never stops decoding: random bytes, frames cut short and a
// stream cut in the middle of a frame; pictures keep coming after each.
TEST_F(ZentPlayerTest, DamagedStreamsDecodeOn)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = 60;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    auto frames = MakeNativeFrames(pathVideo);
    std::mt19937 rng(7);
    std::vector<unsigned char> vecStream(frames.vecHead);
    for (std::size_t i = 0; i < frames.vecFrames.size(); ++i) {
        auto f = frames.vecFrames[i];
        if (i == 15) {
            // Garbage between frames.
            for (int k = 0; k < 5000; ++k) {
                vecStream.push_back(static_cast<unsigned char>(rng()));
            }
        }
        if (i == 25 || i == 26) {
            f.resize(f.size() / 2);  // cut short
        }
        if (i == 35) {
            for (std::size_t k = 40; k < f.size(); k += 7) {
                f[k] ^= static_cast<unsigned char>(rng());  // damaged payload, header intact
            }
        }
        vecStream.insert(vecStream.end(), f.begin(), f.end());
    }
    vecStream.resize(vecStream.size() - frames.vecFrames.back().size() / 2);  // cut mid-frame
    SRecorder rec;
    int h = -1;
    ASSERT_TRUE(PlayStreamToEnd(rec, vecStream, 3000, h));
    // Groups start at 0, 10, 20, ...: pictures of the last whole groups arrive.
    EXPECT_GE(rec.vecDecoded.size(), 30u);
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_GE(rec.vecInfos.back().nTimestamp, 50 * 40000);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// The capability block tells the truth in the documented layout.
TEST_F(ZentPlayerTest, AbilityBlockIsDocumentedLayout)
{
    auto pAbility = std::make_unique<TPLAY_SDK_ABILITY>();
    ASSERT_EQ(0, CALL(TPLAY_GetSdkAbility)(pAbility.get()));
    const TPLAY_PLUGIN_ABILITY* pZent = nullptr;
    for (std::uint32_t i = 0; i < pAbility->nNum; ++i) {
        if (std::string(pAbility->stPluginAbility[i].szDecodeId) == "zent") {
            pZent = &pAbility->stPluginAbility[i];
        }
    }
    ASSERT_NE(nullptr, pZent);
    ZPP_ABILITY st;
    std::memcpy(&st, pZent->byAbility, sizeof(st));
    EXPECT_EQ(0, std::memcmp(st.szMagic, ZPP_ABILITY_MAGIC, 4));
    EXPECT_EQ(ZPP_ABILITY_VERSION, st.nVersion);
    EXPECT_EQ(360, st.nSize);
    EXPECT_EQ(ZPP_MAX_PORTS, static_cast<int>(st.nMaxPorts));
    const unsigned kAlways = ZPP_CAP_H264 | ZPP_CAP_H265 | ZPP_CAP_MPEG4 | ZPP_CAP_MJPEG | ZPP_CAP_AAC;
    EXPECT_EQ(kAlways, st.nCodecs & kAlways);
    const unsigned kControls =
        ZPP_CAP_DISPLAY | ZPP_CAP_SOUND | ZPP_CAP_SYNC | ZPP_CAP_FISHEYE | ZPP_CAP_ENHANCE | ZPP_CAP_DECRYPT;
    EXPECT_EQ(kControls, st.nControls & kControls);
}

// A stream fed one byte a call (every frame header cut into 32 pieces)
// decodes as ffmpeg decodes it, in both open modes, waiting for room or not.
TEST_F(ZentPlayerTest, StreamFedByteByByteDecodesLikeFfmpeg)
{
    const auto pathVideo = MakeVideo(m_dir.Path(), SpecFor(kCodecs[0]));
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    const auto vecStream = MakeNativeStream(pathVideo);
    for (unsigned nMode : {unsigned{ZPP_STREAM_REALTIME}, ZPP_STREAM_FILE | ZPP_STREAM_WAIT_FOR_ROOM}) {
        SCOPED_TRACE(nMode);
        SRecorder rec;
        const int h = NewHandle(rec);
        std::vector<unsigned char> vecHead(vecStream.begin(), vecStream.begin() + 40);
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
        ASSERT_EQ(0, CALL(TPLAY_SetStreamOpenMode)(h, static_cast<int>(nMode)));
        WatchEnd(h, rec);
        FeedStream(h, vecStream, 1, false);
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
        EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    }
}

// With ZPP_STREAM_WAIT_FOR_ROOM the input call waits for room instead of
// refusing a block the buffer cannot take yet: a stream fed through the
// smallest buffer is never refused and decodes as ffmpeg decodes it; a block
// larger than the buffer still is, and a paused port's full buffer refuses
// once the wait is over.
TEST_F(ZentPlayerTest, InputWaitsForRoomInWaitMode)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nWidth = 640;
    spec.nHeight = 480;
    spec.nFrames = 60;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    const auto vecExpected = FfmpegFrameMd5(pathVideo);
    auto vecStream = MakeNativeStream(pathVideo);
    // Several buffers' worth: the buffer fills and is waited for.
    ASSERT_GT(vecStream.size(), 3 * ZPP_MIN_SOURCE_BUF);
    SRecorder rec;
    const int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecStream.data(), 40, 1));  // raised to the smallest buffer
    ASSERT_EQ(0, CALL(TPLAY_SetStreamOpenMode)(h, ZPP_STREAM_REALTIME | ZPP_STREAM_WAIT_FOR_ROOM))
        << std::hex << CALL(TPLAY_GetLastError)();
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    std::vector<unsigned char> vecHuge(ZPP_MIN_SOURCE_BUF + 1);
    EXPECT_EQ(-1, CALL(TPLAY_InputStreamData)(h, vecHuge.data(), vecHuge.size()));
    EXPECT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
    const std::size_t nChunk = ZPP_MIN_SOURCE_BUF / 2;
    for (std::size_t nOff = 40; nOff < vecStream.size(); nOff += nChunk) {
        const std::size_t n = std::min(nChunk, vecStream.size() - nOff);
        ASSERT_EQ(0, CALL(TPLAY_InputStreamData)(h, vecStream.data() + nOff, n))
            << std::hex << CALL(TPLAY_GetLastError)() << " at " << std::dec << nOff;
    }
    WatchEnd(h, rec);
    ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
    }
    // Paused, in file mode, the pictures held back: the buffer fills and
    // stays full, and the waiting call gives up with the usual failure.
    ASSERT_EQ(0, CALL(TPLAY_SetStreamOpenMode)(h, ZPP_STREAM_FILE | ZPP_STREAM_WAIT_FOR_ROOM));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    int nRet = 0;
    for (std::size_t nOff = 40; nRet == 0; nOff = nOff + nChunk < vecStream.size() ? nOff + nChunk : 40) {
        nRet = CALL(TPLAY_InputStreamData)(h, vecStream.data() + nOff, std::min(nChunk, vecStream.size() - nOff));
    }
    EXPECT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
}

// Failures say why: a full source buffer keeps nothing, controls the plugin
// does not implement say so, and files it cannot play are refused.
TEST_F(ZentPlayerTest, FailuresCarryTheirCode)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    auto vecStream = MakeNativeStream(pathVideo);
    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecStream.data(), 40, 1));  // raised to the smallest buffer
    // Without Play the library keeps the data from the plugin; with the
    // picture queue held by a pause the buffer fills.
    CALL(TPLAY_SetStreamOpenMode)(h, ZPP_STREAM_FILE);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    std::vector<unsigned char> vecBlock(ZPP_MIN_SOURCE_BUF + 1);
    EXPECT_EQ(-1, CALL(TPLAY_InputStreamData)(h, vecBlock.data(), vecBlock.size()));
    EXPECT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
    EXPECT_EQ(ZPP_MIN_SOURCE_BUF, CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_SOURCE_SIZE));
    // Fill it while the paused port holds the pictures back: a refused block
    // adds nothing to what is stored (the port's reader may still take some
    // out until its own queues are full).
    std::size_t nOff = 40;
    const auto tEnd = std::chrono::steady_clock::now() + 20s;
    while (CALL(TPLAY_GetSourceBufferRemain)(h) + 4096 <= ZPP_MIN_SOURCE_BUF &&
           std::chrono::steady_clock::now() < tEnd && nOff + 4096 <= vecStream.size()) {
        if (CALL(TPLAY_InputStreamData)(h, vecStream.data() + nOff, 4096) == 0) {
            nOff += 4096;
        }
    }
    const std::uint64_t nUsed = CALL(TPLAY_GetSourceBufferRemain)(h);
    EXPECT_GT(nUsed, 0u);
    EXPECT_EQ(-1, CALL(TPLAY_InputStreamData)(h, vecBlock.data(), ZPP_MIN_SOURCE_BUF - nUsed + 1));
    EXPECT_LE(CALL(TPLAY_GetSourceBufferRemain)(h), nUsed);
    ASSERT_EQ(0, CALL(TPLAY_ResetSourceBuffer)(h));
    EXPECT_EQ(0u, CALL(TPLAY_GetSourceBufferRemain)(h));
    EXPECT_EQ(ZPP_OK, CALL(TPLAY_GetLastError)());  // 0 with ZPP_OK is an answer

    struct SUnsupported {
        const char* pszName;
        std::function<int()> fn;
    };
    const SUnsupported kCalls[] = {
        {"SetDDrawDevice", [&] { return CALL(TPLAY_SetDDrawDevice)(h, 1); }},
    };
    for (const auto& call : kCalls) {
        SCOPED_TRACE(call.pszName);
        EXPECT_EQ(-1, call.fn());
        EXPECT_EQ(ZPP_ERR_NOT_SUPPORTED, CALL(TPLAY_GetLastError)());
    }
    CALL(TPLAY_FreePlayHandle)(h);

    // The plugin opens files itself on a handle made for it.
    h = CALL(TPLAY_GetPlayHandle)("zent");
    // A missing file says so, also one in a missing folder.
    for (const auto& pathMissing : {m_dir / "missing.mp4", m_dir / "nowhere" / "missing.mp4"}) {
        EXPECT_EQ(-1, CALL(TPLAY_OpenFile)(h, ToUtf8(pathMissing).c_str()));
        EXPECT_EQ(ZPP_ERR_FILE_NOT_FOUND, CALL(TPLAY_GetLastError)());
    }
    std::mt19937 rng(11);
    std::string strRandom(8192, '\0');
    for (auto& c : strRandom) {
        c = static_cast<char>(rng());
    }
    for (const std::string& strJunk : {std::string(4096, 'x'), strRandom}) {
        const auto pathJunk = m_dir / "junk.bin";
        std::ofstream(pathJunk, std::ios::binary) << strJunk;
        EXPECT_EQ(-1, CALL(TPLAY_OpenFile)(h, ToUtf8(pathJunk).c_str()));
        EXPECT_EQ(ZPP_ERR_FILE_FORMAT, CALL(TPLAY_GetLastError)());
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

namespace {
struct SRunTime {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<ZPP_RUNTIME_INFO> vecInfos;
    static void On(int, ZPP_RUNTIME_INFO* pInfo, void* pUser)
    {
        auto* p = static_cast<SRunTime*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecInfos.push_back(*pInfo);
        p->cv.notify_all();
    }
};
}  // namespace

// A live stream that is none of the forms the plugin takes is reported
// through the run-time information callback instead of failing silently.
TEST_F(ZentPlayerTest, UnrecognisedStreamIsReported)
{
    SRecorder rec;
    SRunTime rt;
    int h = NewHandle(rec);
    std::vector<unsigned char> vecStream(40, 0);
    std::memcpy(vecStream.data(), "IMTZ\x02\x01", 6);
    std::mt19937 rng(3);
    for (int i = 0; i < 200000; ++i) {
        vecStream.push_back(static_cast<unsigned char>(rng()));
    }
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecStream.data(), 40, 0));
    ASSERT_TRUE(CALL(TPLAY_SetRunTimeInfoCallBack)(h, 0, reinterpret_cast<void*>(&SRunTime::On), &rt));
    FeedStream(h, vecStream, 65536, false);
    std::unique_lock<std::mutex> lock(rt.mtx);
    ASSERT_TRUE(rt.cv.wait_for(lock, 30s, [&] {
        return std::any_of(rt.vecInfos.begin(), rt.vecInfos.end(),
                           [](const ZPP_RUNTIME_INFO& i) { return i.nType == ZPP_RUNTIME_DEMUX_FAILED; });
    }));
    EXPECT_EQ(ZPP_ERR_FILE_FORMAT, rt.vecInfos.back().nErrorCode);
    lock.unlock();
    // Later input is refused with the same reason, not with "buffer full".
    EXPECT_EQ(-1, CALL(TPLAY_InputStreamData)(h, vecStream.data() + 40, 1000));
    EXPECT_EQ(ZPP_ERR_FILE_FORMAT, CALL(TPLAY_GetLastError)());
    EXPECT_TRUE(rec.vecDecoded.empty());
    CALL(TPLAY_FreePlayHandle)(h);
}

// Sound in a native stream comes through the decode-data callback as the
// 16-bit samples ffmpeg decodes, for G.711 and AAC.
TEST_F(ZentPlayerTest, AudioIsDecodedToPcm)
{
    struct SAudioCase {
        const char* pszName;
        EAudioCodec eAudio;
        const char* pszFile;
        int nRate;
        int nCodec;
    };
    const SAudioCase kCases[] = {
        {"alaw", EAudioCodec::Alaw, "sound.mkv", 8000, ZPP_CODEC_G711A},
        {"ulaw", EAudioCodec::Mulaw, "sound.mkv", 8000, ZPP_CODEC_G711U},
        {"aac", EAudioCodec::Aac, "sound.mp4", 16000, ZPP_CODEC_AAC},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.pszName);
        SVideoSpec spec = SpecFor(kCodecs[0]);
        spec.strName = c.pszFile;
        spec.eAudio = c.eAudio;
        spec.nSampleRate = c.nRate;
        const auto pathVideo = MakeVideo(m_dir.Path(), spec);
        const std::string strExpected = FfmpegAudioS16(pathVideo);
        ASSERT_FALSE(strExpected.empty());
        SRecorder rec;
        int h = -1;
        ASSERT_TRUE(PlayStreamToEnd(rec, MakeNativeStream(pathVideo), 4096, h));
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(c.nCodec, rec.stAudioInfo.nCodec);
        EXPECT_EQ(c.nRate, rec.stAudioInfo.nSampleRate);
        EXPECT_EQ(1, rec.stAudioInfo.nChannels);
        EXPECT_EQ(16, rec.stAudioInfo.nBitsPerSample);
        // The same samples (AAC: ffmpeg may trim its priming at the start).
        EXPECT_NE(std::string::npos, rec.strAudio.find(strExpected.substr(strExpected.size() / 4, 4000)));
        // A native stream has no edit list: AAC keeps its priming frame (1024 samples).
        EXPECT_NEAR(static_cast<double>(strExpected.size()), static_cast<double>(rec.strAudio.size()),
                    0.1 * strExpected.size() + 2048);
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

// A stream whose picture size changes carries on with the new size and says
// so once through the encode-type change callback.
TEST_F(ZentPlayerTest, PictureSizeChangeIsAnnounced)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = 20;
    const auto pathSmall = MakeVideo(m_dir.Path(), spec);
    spec.strName = "big.mp4";
    spec.nWidth = 320;
    spec.nHeight = 240;
    const auto pathBig = MakeVideo(m_dir.Path(), spec);
    auto vecExpected = FfmpegFrameMd5(pathSmall);
    const auto vecBig = FfmpegFrameMd5(pathBig);
    vecExpected.insert(vecExpected.end(), vecBig.begin(), vecBig.end());
    auto vecStream = MakeNativeStream(pathSmall);
    const auto vecSecond = MakeNativeStream(pathBig);
    vecStream.insert(vecStream.end(), vecSecond.begin() + 40, vecSecond.end());  // its head left out
    SRecorder rec;
    int h = -1;
    ASSERT_TRUE(PlayStreamToEnd(rec, vecStream, 8192, h));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
        EXPECT_EQ(1, rec.nEncChanges);
        EXPECT_EQ(320, rec.vecInfos.back().nWidth);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// Stepping forward and back, showing the current picture again, and
// playing backwards to the first frame.
TEST_F(ZentPlayerTest, SteppingRefreshAndReversePlay)
{
    const SClip clip = H264Clip(m_dir.Path(), 40, 12);
    const auto& pathVideo = clip.path;
    const auto& vecExpected = clip.vecExpected;
    SRecorder rec;
    const int h = OpenWatched(pathVideo, rec);
    ASSERT_GE(h, 0);
    ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h, 1));
    ASSERT_EQ(0, CALL(TPLAY_SetFileCurrentFrame)(h, 30));
    auto fnShown = [&] {
        std::lock_guard<std::mutex> lock(rec.mtx);
        return rec.vecShown.size();
    };
    std::size_t nBefore = fnShown();
    ASSERT_EQ(0, CALL(TPLAY_OneByOne)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecShown.size() > nBefore; }));
    EXPECT_EQ(31u, CALL(TPLAY_GetFileCurrentFrame)(h));
    nBefore = fnShown();
    ASSERT_EQ(0, CALL(TPLAY_RefreshPlay)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecShown.size() > nBefore; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected[31], rec.vecShown.back());
    }
    nBefore = fnShown();
    for (int i = 0; i < 4; ++i) {
        CALL(TPLAY_Fast)(h);
    }
    ASSERT_EQ(0, CALL(TPLAY_ReversePlay)(h));
    ASSERT_TRUE(rec.WaitFor([&] { return !rec.vecShownFrames.empty() && rec.vecShownFrames.back() == 0; }));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        std::vector<unsigned> vecBack(rec.vecShownFrames.begin() + static_cast<long>(nBefore),
                                      rec.vecShownFrames.end());
        std::vector<unsigned> vecWanted(31);
        for (unsigned i = 0; i < 31; ++i) {
            vecWanted[i] = 30 - i;
        }
        EXPECT_EQ(vecWanted, vecBack);
        for (std::size_t i = nBefore; i < rec.vecShown.size(); ++i) {
            EXPECT_EQ(vecExpected[rec.vecShownFrames[i]], rec.vecShown[i]);
        }
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

// Full-range pictures that are not 4:2:0 (Motion JPEG 4:2:2) are converted
// to I420 and stay full range, as ffmpeg converts them.
TEST_F(ZentPlayerTest, FullRangeConversionKeepsRange)
{
    const auto pathVideo = m_dir / "full422.avi";
    ASSERT_EQ(0, RunProcess({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                             "testsrc2=size=160x120:rate=25", "-frames:v", "10", "-c:v", "mjpeg", "-pix_fmt",
                             "yuvj422p", ToUtf8(pathVideo)},
                            nullptr, nullptr));
    const auto vecExpected = FfmpegFrameMd5(pathVideo, "yuvj420p");
    SRecorder rec;
    int h = -1;
    ASSERT_TRUE(PlayStreamToEnd(rec, MakeNativeStream(pathVideo), 65536, h));
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        ASSERT_EQ(vecExpected.size(), rec.vecDecoded.size());
        EXPECT_EQ(ZPP_RANGE_FULL, rec.vecInfos.front().nColorRange);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

namespace {
struct SSelfFree {
    decltype(&TPLAY_FreePlayHandle) pfnFree = nullptr;
    decltype(&TPLAY_Stop) pfnStop = nullptr;
    std::atomic<int> nHandle{-1};
    std::atomic<int> nCalls{0};
    std::atomic<int> nAfter{0};
    std::atomic<int> nResult{1};
    bool bStop = false;
    static void OnDraw(int, void*, void* pUser)
    {
        auto* p = static_cast<SSelfFree*>(pUser);
        if (p->nCalls.fetch_add(1) == 2) {
            p->nResult = p->bStop ? p->pfnStop(p->nHandle) : p->pfnFree(p->nHandle);
        } else if (p->nCalls > 3) {
            p->nAfter++;
        }
    }
};
}  // namespace

// A callback may stop or free its own handle: the call succeeds and no
// callback follows.
TEST_F(ZentPlayerTest, CallbackMayStopOrFreeItsHandle)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = 60;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    for (bool bStop : {true, false}) {
        SCOPED_TRACE(bStop ? "stop" : "free");
        SSelfFree self;
        self.pfnFree = CALL(TPLAY_FreePlayHandle);
        self.pfnStop = CALL(TPLAY_Stop);
        self.bStop = bStop;
        int h = CALL(TPLAY_GetPlayHandle)("zent");
        self.nHandle = h;
        ASSERT_EQ(0, CALL(TPLAY_SetDrawCallback)(h, &SSelfFree::OnDraw, &self));
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str()));
        for (int i = 0; i < 4; ++i) {
            CALL(TPLAY_Fast)(h);
        }
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        for (int i = 0; i < 300 && self.nResult == 1; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(0, self.nResult.load());
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(0, self.nAfter.load());
        if (bStop) {
            EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
        }
    }
}

// Sixteen ports decode at once, each its own stream, each complete; more
// ports are opened beside them.
TEST_F(ZentPlayerTest, ManyPortsAtOnce)
{
    const SClip clip = H264Clip(m_dir.Path(), 20);
    const auto& pathVideo = clip.path;
    const auto& vecExpected = clip.vecExpected;
    const auto vecStream = MakeNativeStream(pathVideo);
    constexpr int kPorts = 16;
    std::vector<std::unique_ptr<SRecorder>> vecRec;
    std::vector<int> vecHandles;
    for (int i = 0; i < kPorts; ++i) {
        vecRec.push_back(std::make_unique<SRecorder>());
        vecHandles.push_back(NewHandle(*vecRec.back()));
    }
    // Idle ports beside them: 64 in all.
    std::vector<int> vecIdle;
    for (int i = 0; i < 64 - kPorts; ++i) {
        int h = CALL(TPLAY_GetPlayHandle)(nullptr);
        std::vector<unsigned char> vecHead(vecStream.begin(), vecStream.begin() + 40);
        EXPECT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
        vecIdle.push_back(h);
    }
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < kPorts; ++i) {
        vecThreads.emplace_back([&, i] { FeedStream(vecHandles[i], vecStream, 2048 + 512 * i, true, 1); });
    }
    for (auto& th : vecThreads) {
        th.join();
    }
    for (int i = 0; i < kPorts; ++i) {
        WatchEnd(vecHandles[i], *vecRec[i]);
    }
    for (int i = 0; i < kPorts; ++i) {
        SCOPED_TRACE(i);
        SRecorder& rec = *vecRec[i];
        EXPECT_TRUE(rec.WaitFor([&] { return rec.vecDecoded.size() >= vecExpected.size(); }));
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
    }
    for (int h : vecHandles) {
        EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    }
    for (int h : vecIdle) {
        EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
    }
}

// Freeing a playing port, or shutting the library down under it, stops its
// threads; no callback comes afterwards.
TEST_F(ZentPlayerTest, FreeWhilePlayingStopsCallbacks)
{
    SVideoSpec spec = SpecFor(kCodecs[0]);
    spec.nFrames = 100;
    const auto pathVideo = MakeVideo(m_dir.Path(), spec);
    for (int round = 0; round < 3; ++round) {
        SRecorder rec;
        int h = NewHandle(rec);
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(pathVideo).c_str()));
        ASSERT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1));
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nDraws > 2; }));
        ASSERT_EQ(0, CALL(TPLAY_FreePlayHandle)(h));
        int nDraws = 0;
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            nDraws = rec.nDraws;
        }
        std::this_thread::sleep_for(100ms);
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(nDraws, rec.nDraws);
    }
}

}  // namespace tolmtest
