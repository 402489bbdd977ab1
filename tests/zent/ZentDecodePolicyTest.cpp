// What the plugin decodes from imperfect input, through the real library:
// damage between intact frames, zero-length frames, codec changes, streams
// without usable timestamps, and datagrams lost on the way; and what the
// run-time information says of it.
#include "ZentPlayerTest.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "MediaHeadBytes.h"
#include "Process.h"
#include "Stage.h"
#include "packparse/FrameHeader.h"
#include "packparse/RtpWrapper.h"
#include "packparse/StreamWriter.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

// One native frame taken apart, so a test can change it and write it again.
struct SFrame {
    packparse::SFrameInfo stInfo;
    Bytes vecPayload;
};

std::vector<SFrame> Parse(const nativemux::SNativeStream& stStream)
{
    std::vector<SFrame> vec;
    for (const auto& f : stStream.vecFrames) {
        SFrame fr;
        std::uint32_t uLen = 0;
        std::uint32_t uCheck = 0;
        EXPECT_TRUE(packparse::CFrameHeader::Decode(f.data(), fr.stInfo, uLen, uCheck));
        fr.vecPayload.assign(f.begin() + packparse::kFrameHeaderSize, f.begin() + packparse::kFrameHeaderSize + uLen);
        vec.push_back(std::move(fr));
    }
    return vec;
}

// The frames written one after another with contiguous sequence numbers.
std::vector<Bytes> Write(const std::vector<SFrame>& vecFrames)
{
    packparse::CStreamWriter writer;
    std::vector<Bytes> vec;
    for (const auto& f : vecFrames) {
        Bytes v;
        EXPECT_TRUE(writer.Append(f.stInfo, f.vecPayload.data(), f.vecPayload.size(), v));
        vec.push_back(std::move(v));
    }
    return vec;
}

bool IsVideo(const SFrame& f)
{
    return f.stInfo.uType == packparse::kTypeVideo;
}

struct SRunTime {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<ZPP_RUNTIME_INFO> vecStats;
    static void On(int, ZPP_RUNTIME_INFO* pInfo, void* pUser)
    {
        auto* p = static_cast<SRunTime*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        if (pInfo->nType == ZPP_RUNTIME_STATS) {
            p->vecStats.push_back(*pInfo);
        }
        p->cv.notify_all();
    }
    // The first statistics that count at least nShown pictures shown.
    ZPP_RUNTIME_INFO After(std::uint64_t nShown)
    {
        std::unique_lock<std::mutex> lock(mtx);
        ZPP_RUNTIME_INFO st{};
        cv.wait_for(lock, 30s, [&] {
            for (const auto& s : vecStats) {
                if (s.nShownFrames >= nShown) {
                    st = s;
                    return true;
                }
            }
            return false;
        });
        return st;
    }
};

// The two counters sit where the record had reserved room: its size and
// every other field stay where they were.
static_assert(offsetof(ZPP_RUNTIME_INFO, nLostPackets) == 12, "nLostPackets moved");
static_assert(offsetof(ZPP_RUNTIME_INFO, nDamagedFrames) == 56, "nDamagedFrames moved");
static_assert(sizeof(ZPP_RUNTIME_INFO) == 64, "ZPP_RUNTIME_INFO is 64 bytes");

}  // namespace

class ZentDecodePolicyTest : public ZentPlayerTest {
protected:
    // An H.264 clip at 25 fps: ffmpeg's decode of it and its native frames.
    struct SClip {
        std::vector<std::string> vecMd5;
        nativemux::SNativeStream stNative;
    };
    SClip MakeClip(int nFrames, int nBFrames = 2)
    {
        SVideoSpec spec;
        spec.nFrames = nFrames;
        spec.nBFrames = nBFrames;
        const auto pathVideo = MakeVideo(m_dir.Path(), spec);
        return SClip{FfmpegFrameMd5(pathVideo), MakeNativeFrames(pathVideo)};
    }

    // Plays the stream live in chunks of nChunk bytes, or from a file when
    // nChunk is 0, to its end; rt (when given) is registered for statistics.
    void Play(SRecorder& rec, const Bytes& vecStream, std::size_t nChunk, SRunTime* pRt = nullptr,
              const std::function<void(int)>& fnSetUp = {})
    {
        int h = NewHandle(rec);
        if (nChunk == 0) {
            const auto path = m_dir / "damaged.native";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(vecStream.data()), static_cast<std::streamsize>(vecStream.size()));
            ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
            WatchEnd(h, rec);
            if (pRt) {
                ASSERT_TRUE(CALL(TPLAY_SetRunTimeInfoCallBack)(h, 0, reinterpret_cast<void*>(&SRunTime::On), pRt));
            }
            if (fnSetUp) {
                fnSetUp(h);
            }
            for (int i = 0; i < 4; ++i) {
                ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
            }
            ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        } else {
            Bytes vecCopy(vecStream);
            ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecCopy.data(), 40, 0));
            // Before the feeding: a stream fed slowly plays out as soon as
            // its end is marked, and its end would find no callback.
            WatchEnd(h, rec);
            if (pRt) {
                ASSERT_TRUE(CALL(TPLAY_SetRunTimeInfoCallBack)(h, 0, reinterpret_cast<void*>(&SRunTime::On), pRt));
            }
            if (fnSetUp) {
                fnSetUp(h);
            }
            FeedStream(h, vecStream, nChunk, false);
        }
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        m_iHandle = h;
    }

    void TearDown() override
    {
        if (m_iHandle >= 0) {
            CALL(TPLAY_FreePlayHandle)(m_iHandle);
        }
        ZentPlayerTest::TearDown();
    }

    int m_iHandle = -1;
};

// ---- Damage between intact frames -------------------------------------------

struct SDamageCase {
    const char* pszName;
    int nBFrames;
    std::size_t nChunk;  // 0: a file
};

class ZentDamageTest : public ZentDecodePolicyTest, public ::testing::WithParamInterface<SDamageCase> {};

// Random bytes, cut copies of frames and lone frame headers between intact
// frames (sequence numbers contiguous) lose no picture: every frame is
// decoded, bit-exact to ffmpeg's decode of the undamaged video, and nothing
// is counted lost or dropped.
TEST_P(ZentDamageTest, IntactFramesAllDecode)
{
    const SDamageCase& c = GetParam();
    const SClip clip = MakeClip(50, c.nBFrames);
    const auto& vecExpected = clip.vecMd5;
    ASSERT_EQ(50u, vecExpected.size());
    const auto& stNative = clip.stNative;
    const auto& vecFrames = stNative.vecFrames;
    ASSERT_GT(vecFrames.size(), 45u);

    std::mt19937 rng(21);
    auto fnRandom = [&](std::size_t n) {
        Bytes v(n);
        for (auto& b : v) {
            b = static_cast<unsigned char>(rng());
        }
        return v;
    };
    // Seven points, each kind of damage more than once, never at the end.
    const std::vector<std::pair<std::size_t, Bytes>> vecDamage = {
        {3, fnRandom(1)},
        {7, Bytes(vecFrames[5].begin(), vecFrames[5].begin() + vecFrames[5].size() / 2)},
        {12, Bytes(vecFrames[9].begin(), vecFrames[9].begin() + packparse::kFrameHeaderSize)},
        {18, fnRandom(3000)},
        {25, Bytes(vecFrames[20].begin(), vecFrames[20].end() - 1)},
        {31, Bytes(vecFrames[30].begin(), vecFrames[30].begin() + packparse::kFrameHeaderSize)},
        {40, fnRandom(37)},
    };
    Bytes vecStream(stNative.vecHead);
    for (std::size_t i = 0; i < vecFrames.size(); ++i) {
        for (const auto& d : vecDamage) {
            if (d.first == i) {
                vecStream.insert(vecStream.end(), d.second.begin(), d.second.end());
            }
        }
        vecStream.insert(vecStream.end(), vecFrames[i].begin(), vecFrames[i].end());
    }

    SRecorder rec;
    SRunTime rt;
    Play(rec, vecStream, c.nChunk, &rt);
    {
        std::lock_guard<std::mutex> lock(rec.mtx);
        EXPECT_EQ(vecExpected, rec.vecDecoded);
    }
    const ZPP_RUNTIME_INFO st = rt.After(vecExpected.size());
    EXPECT_EQ(vecExpected.size(), st.nShownFrames);
    EXPECT_EQ(0u, st.nDroppedFrames);
    EXPECT_EQ(0u, st.nLostPackets);
    EXPECT_EQ(0u, st.nDamagedFrames);
}

const SDamageCase kDamageCases[] = {
    {"BFrames_Bytes1", 2, 1}, {"BFrames_Bytes997", 2, 997},   {"BFrames_Bytes1M", 2, 1 << 20},
    {"BFrames_File", 2, 0},   {"NoBFrames_Bytes997", 0, 997}, {"NoBFrames_File", 0, 0},
};

INSTANTIATE_TEST_SUITE_P(Cases, ZentDamageTest, ::testing::ValuesIn(kDamageCases),
                         [](const ::testing::TestParamInfo<SDamageCase>& i) { return i.param.pszName; });

// ---- Zero-length frames -----------------------------------------------------

// A zero-length video frame, which the format allows, is no picture and
// costs none of the frames after it.
TEST_F(ZentDecodePolicyTest, ZeroLengthFramesCostNothing)
{
    const SClip clip = MakeClip(50);
    const auto& vecExpected = clip.vecMd5;
    const auto& stNative = clip.stNative;
    std::vector<SFrame> vecFrames;
    int nVideo = 0;
    for (const auto& f : Parse(stNative)) {
        vecFrames.push_back(f);
        if (IsVideo(f) && ++nVideo % 5 == 0) {
            SFrame empty = f;
            empty.stInfo.uFlags = 0;
            empty.vecPayload.clear();
            vecFrames.push_back(empty);
        }
    }
    Bytes vecStream(stNative.vecHead);
    for (const auto& f : Write(vecFrames)) {
        vecStream.insert(vecStream.end(), f.begin(), f.end());
    }
    for (std::size_t nChunk : {std::size_t{4096}, std::size_t{0}}) {
        SCOPED_TRACE(nChunk == 0 ? "file" : "stream");
        SRecorder rec;
        SRunTime rt;
        Play(rec, vecStream, nChunk, &rt);
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            EXPECT_EQ(vecExpected, rec.vecDecoded);
        }
        EXPECT_EQ(0u, rt.After(vecExpected.size()).nDroppedFrames);
        CALL(TPLAY_FreePlayHandle)(m_iHandle);
        m_iHandle = -1;
    }
}

// ---- Codec changes ------------------------------------------------------------

// H.264, H.265, MJPEG, MPEG-4 and H.264 again one after another in one
// stream: the old decoder's held-back pictures come out before the next
// codec's, so every frame is decoded, from a file and live.
TEST_F(ZentDecodePolicyTest, CodecChangeLosesNoPicture)
{
    if (!HaveEncoder("libx265")) {
        GTEST_SKIP() << "no H.265 encoder";
    }
    struct SPart {
        EVideoCodec eCodec;
        const char* pszFile;
        const char* pszPixFmt;
    };
    const SPart kParts[] = {
        {EVideoCodec::H264, "a.mp4", "yuv420p"},   {EVideoCodec::H265, "b.mkv", "yuv420p"},
        {EVideoCodec::Mjpeg, "c.avi", "yuvj420p"}, {EVideoCodec::Mpeg4, "d.avi", "yuv420p"},
        {EVideoCodec::H264, "e.mp4", "yuv420p"},
    };
    std::vector<std::string> vecExpected;
    std::vector<SFrame> vecFrames;
    Bytes vecHead;
    std::uint64_t uOffset = 0;
    for (const auto& part : kParts) {
        SVideoSpec spec;
        spec.strName = part.pszFile;
        spec.eVideo = part.eCodec;
        spec.nFrames = 30;
        spec.nGop = 30;
        const auto path = MakeVideo(m_dir.Path(), spec);
        const auto vecMd5 = FfmpegFrameMd5(path, part.pszPixFmt);
        vecExpected.insert(vecExpected.end(), vecMd5.begin(), vecMd5.end());
        const auto stNative = MakeNativeFrames(path);
        if (vecHead.empty()) {
            vecHead = stNative.vecHead;
        }
        // Time goes on across the parts.
        std::uint64_t uEnd = uOffset;
        for (auto f : Parse(stNative)) {
            f.stInfo.uTimestamp += uOffset;
            uEnd = std::max<std::uint64_t>(uEnd, f.stInfo.uTimestamp + 40000);
            vecFrames.push_back(std::move(f));
        }
        uOffset = uEnd;
    }
    Bytes vecStream(vecHead);
    for (const auto& f : Write(vecFrames)) {
        vecStream.insert(vecStream.end(), f.begin(), f.end());
    }
    for (std::size_t nChunk : {std::size_t{4096}, std::size_t{0}}) {
        SCOPED_TRACE(nChunk == 0 ? "file" : "stream");
        SRecorder rec;
        Play(rec, vecStream, nChunk);
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            EXPECT_EQ(vecExpected, rec.vecDecoded);
        }
        CALL(TPLAY_FreePlayHandle)(m_iHandle);
        m_iHandle = -1;
    }
}

// ---- Timestamps -----------------------------------------------------------------

// Raw H.264 and H.265 live carry no timestamps, and a program stream that
// packs several frames into one PES packet stamps only the first: every
// picture is timed, one frame duration after the one before.
TEST_F(ZentDecodePolicyTest, PicturesWithoutTimestampsAreTimedByFrameRate)
{
    struct SForm {
        EVideoCodec eCodec;
        const char* pszSource;
        const char* pszOut;
        std::vector<std::string> vecArgs;
    };
    const SForm kForms[] = {
        {EVideoCodec::H264, "t.mp4", "t.h264", {"-c", "copy", "-bsf:v", "h264_mp4toannexb", "-f", "h264"}},
        {EVideoCodec::H265, "t.mkv", "t.h265", {"-c", "copy", "-bsf:v", "hevc_mp4toannexb", "-f", "hevc"}},
        {EVideoCodec::H264, "t.mp4", "t.mpg", {"-c:v", "mpeg2video", "-g", "10", "-f", "vob", "-packetsize", "16384"}},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.pszOut);
        if (form.eCodec == EVideoCodec::H265 && !HaveEncoder("libx265")) {
            continue;
        }
        SVideoSpec spec;
        spec.strName = form.pszSource;
        spec.eVideo = form.eCodec;
        spec.nFrames = 30;
        const auto pathVideo = MakeVideo(m_dir.Path(), spec);
        const auto pathOut = m_dir / form.pszOut;
        std::vector<std::string> vecArgv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", ToUtf8(pathVideo)};
        vecArgv.insert(vecArgv.end(), form.vecArgs.begin(), form.vecArgs.end());
        vecArgv.push_back(ToUtf8(pathOut));
        ASSERT_EQ(0, RunProcess(vecArgv, nullptr, nullptr));
        std::ifstream in(pathOut, std::ios::binary);
        Bytes vecStream(40, 0);
        // A native head without framed packing: the plugin probes the bytes.
        std::memcpy(vecStream.data(), "IMTZ\x02\x01", 6);
        vecStream.insert(vecStream.end(), std::istreambuf_iterator<char>(in), {});
        SRecorder rec;
        Play(rec, vecStream, 4096);
        std::lock_guard<std::mutex> lock(rec.mtx);
        ASSERT_EQ(30u, rec.vecInfos.size());
        for (std::size_t i = 1; i < rec.vecInfos.size(); ++i) {
            EXPECT_EQ(40000, rec.vecInfos[i].nTimestamp - rec.vecInfos[i - 1].nTimestamp) << "picture " << i;
        }
        CALL(TPLAY_FreePlayHandle)(m_iHandle);
        m_iHandle = -1;
    }
}

// ---- Datagrams lost ---------------------------------------------------------------

// A native stream over RTP with about one datagram in a hundred lost, one of
// them inside a key frame: every frame whose datagrams all arrived gives its
// picture or counts as dropped (libavcodec gives none for the rest of a group
// whose key frame was lost), as many pictures as ffmpeg decodes from the
// elementary stream of those frames, and those of groups that lost nothing
// are bit-exact. The statistics count the lost sequence numbers and the
// damaged pictures; with SkipErrorData(1) the damaged pictures are left out
// and count as dropped.
TEST_F(ZentDecodePolicyTest, LostDatagramsCostOnlyTheirFrames)
{
    const SClip clip = MakeClip(250);
    const auto& stNative = clip.stNative;
    const auto vecParsed = Parse(stNative);
    Bytes vecBody;
    std::vector<std::pair<std::size_t, std::size_t>> vecRanges;  // each frame's bytes in the body
    for (const auto& f : stNative.vecFrames) {
        vecRanges.emplace_back(vecBody.size(), vecBody.size() + f.size());
        vecBody.insert(vecBody.end(), f.begin(), f.end());
    }
    constexpr std::size_t kDatagram = 1400;
    const std::size_t nDatagrams = (vecBody.size() + kDatagram - 1) / kDatagram;
    std::set<std::size_t> setDrop;
    for (std::size_t i = 50; i < nDatagrams; i += 97) {
        setDrop.insert(i);
    }
    // The key frame of the sixth group.
    std::size_t nKeys = 0;
    for (std::size_t k = 0; k < vecParsed.size(); ++k) {
        if (IsVideo(vecParsed[k]) && (vecParsed[k].stInfo.uFlags & packparse::kFlagKeyFrame) != 0 && ++nKeys == 6) {
            setDrop.insert(vecRanges[k].first / kDatagram + 1);
        }
    }
    ASSERT_GE(setDrop.size(), 3u);
    std::vector<bool> vecWhole(vecRanges.size(), true);
    std::uint64_t nLost = 0;
    std::size_t nWholeVideo = 0;
    Bytes vecReceivedEs;  // what a decoder can have: the whole frames' payloads
    for (std::size_t k = 0; k < vecRanges.size(); ++k) {
        for (std::size_t i = vecRanges[k].first / kDatagram; i * kDatagram < vecRanges[k].second; ++i) {
            vecWhole[k] = vecWhole[k] && setDrop.count(i) == 0;
        }
        nLost += vecWhole[k] ? 0 : 1;
        nWholeVideo += vecWhole[k] && IsVideo(vecParsed[k]) ? 1 : 0;
        if (vecWhole[k]) {
            vecReceivedEs.insert(vecReceivedEs.end(), vecParsed[k].vecPayload.begin(), vecParsed[k].vecPayload.end());
        }
    }
    ASSERT_TRUE(vecWhole.back()) << "a loss at the very end is never seen";
    const auto pathEs = m_dir / "received.h264";
    std::ofstream(pathEs, std::ios::binary)
        .write(reinterpret_cast<const char*>(vecReceivedEs.data()), static_cast<std::streamsize>(vecReceivedEs.size()));
    const auto vecFfmpeg = FfmpegFrameMd5(pathEs);
    // Timestamps of the pictures of groups that lost nothing.
    std::set<std::uint64_t> setIntact;
    for (std::size_t k = 0; k < vecParsed.size();) {
        std::size_t nEnd = k + 1;
        while (nEnd < vecParsed.size() && vecParsed[nEnd].stInfo.uType != packparse::kTypeHeader) {
            ++nEnd;
        }
        if (std::all_of(vecWhole.begin() + k, vecWhole.begin() + nEnd, [](bool b) { return b; })) {
            for (std::size_t j = k; j < nEnd; ++j) {
                if (IsVideo(vecParsed[j])) {
                    setIntact.insert(vecParsed[j].stInfo.uTimestamp);
                }
            }
        }
        k = nEnd;
    }
    const std::uint64_t uFirstPts = vecParsed[1].stInfo.uTimestamp;

    std::vector<std::string> vecConcealed;
    std::uint64_t nConcealedDropped = 0;
    for (bool bSkip : {false, true}) {
        SCOPED_TRACE(bSkip ? "SkipErrorData(1)" : "concealed");
        Bytes vecHead = PrivateHead(80, "zent", 0xC300, 0xC001, 40, true);
        std::copy(stNative.vecHead.begin(), stNative.vecHead.end(), vecHead.begin() + 40);
        SRecorder rec;
        SRunTime rt;
        int h = NewHandle(rec);
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), static_cast<int>(vecHead.size()), 0));
        CALL(TPLAY_SetDecodeDataCallBack)(h, &SRecorder::OnDecode, &rec);
        WatchEnd(h, rec);
        ASSERT_TRUE(CALL(TPLAY_SetRunTimeInfoCallBack)(h, 0, reinterpret_cast<void*>(&SRunTime::On), &rt));
        ASSERT_EQ(0, CALL(TPLAY_SkipErrorData)(h, bSkip ? 1 : 0));
        ASSERT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        packparse::CRtpWrapper rtp(packparse::SRtpOptions{});
        for (std::size_t i = 0; i < nDatagrams; ++i) {
            const std::size_t nOff = i * kDatagram;
            auto vecPacket = rtp.Wrap(vecBody.data() + nOff, std::min(kDatagram, vecBody.size() - nOff),
                                      static_cast<std::uint32_t>(nOff));
            if (setDrop.count(i) != 0) {
                continue;
            }
            while (CALL(TPLAY_InputStreamData)(h, vecPacket.data(), vecPacket.size()) != 0) {
                ASSERT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
                std::this_thread::sleep_for(1ms);
            }
        }
        ASSERT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        std::vector<std::string> vecDecoded;
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            vecDecoded = rec.vecDecoded;
            for (std::size_t i = 0; i < rec.vecInfos.size(); ++i) {
                const std::uint64_t uPts = static_cast<std::uint64_t>(rec.vecInfos[i].nTimestamp);
                if (setIntact.count(uPts) != 0) {
                    const std::size_t nIndex = static_cast<std::size_t>((uPts - uFirstPts) / 40000);
                    ASSERT_LT(nIndex, clip.vecMd5.size());
                    EXPECT_EQ(clip.vecMd5[nIndex], rec.vecDecoded[i]) << "picture at " << uPts;
                }
            }
        }
        const ZPP_RUNTIME_INFO st = rt.After(vecDecoded.size());
        EXPECT_EQ(nLost, st.nLostPackets);
        EXPECT_GT(st.nDamagedFrames, 0u);
        EXPECT_EQ(nWholeVideo, vecDecoded.size() + st.nDroppedFrames);
        if (bSkip) {
            EXPECT_EQ(vecConcealed.size() - st.nDamagedFrames, vecDecoded.size());
            EXPECT_EQ(nConcealedDropped + st.nDamagedFrames, st.nDroppedFrames);
        } else {
            // Pictures decoded after a loss are concealed, each decoder its
            // own way; the count is ffmpeg's.
            EXPECT_EQ(vecFfmpeg.size(), vecDecoded.size());
            vecConcealed = vecDecoded;
            nConcealedDropped = st.nDroppedFrames;
        }
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

}  // namespace tolmtest
