// Event clips with pre-recording: a live native stream fed frame by frame
// (its timestamps give the time, so seconds of stream pass in a moment),
// events and disarming at chosen stream times, and the clip file played
// back by the plugin against ffmpeg's decode of the source.
#include "ZentPlayerTest.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

#include "FileSizeLimit.h"
#include "RecordFile.h"
#include "Stage.h"
#include "packparse/FrameHeader.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// What the pre-record callback delivered.
struct SClip {
    std::mutex mtx;
    std::condition_variable cv;
    Bytes vecData;              // the data blocks, joined
    std::vector<int> vecKinds;  // every call's kind, in order
    std::vector<unsigned> vecErrors;
    ZPP_PRERECORD_DATA stEnd{};
    long long nFirstPictureUs = -1;  // as the last data block told it

    static void On(int, void* pValue, void* pUser)
    {
        auto* p = static_cast<SClip*>(pUser);
        const auto* pRec = static_cast<const ZPP_PRERECORD_DATA*>(pValue);
        std::lock_guard<std::mutex> lock(p->mtx);
        EXPECT_EQ(pRec->nStructSize, static_cast<int>(sizeof(ZPP_PRERECORD_DATA)));
        p->vecKinds.push_back(pRec->nKind);
        switch (pRec->nKind) {
        case ZPP_PRERECORD_KIND_DATA:
            p->vecData.insert(p->vecData.end(), pRec->pData, pRec->pData + pRec->nLength);
            p->nFirstPictureUs = pRec->nFirstPictureUs;
            break;
        case ZPP_PRERECORD_KIND_END:
            p->stEnd = *pRec;
            break;
        case ZPP_PRERECORD_KIND_ERROR:
            p->vecErrors.push_back(pRec->nErrorCode);
            break;
        default:
            ADD_FAILURE() << "kind " << pRec->nKind;
        }
        p->cv.notify_all();
    }
    int Count(int nKind)
    {
        std::lock_guard<std::mutex> lock(mtx);
        return static_cast<int>(std::count(vecKinds.begin(), vecKinds.end(), nKind));
    }
};

// One frame of the source as its header tells it.
struct SFrameMeta {
    bool bVideo = false;
    bool bKey = false;
    std::int64_t nPtsUs = 0;
};

TPLAY_PRERECORD_INFO Info(int nEnable, int nBefore, int nAfter, const std::string& strPath = std::string())
{
    TPLAY_PRERECORD_INFO st{};
    st.bEnable = nEnable;
    st.nPreRecordSeconds = nBefore;
    st.nPostRecordSeconds = nAfter;
    std::strncpy(st.szSavePath, strPath.c_str(), sizeof(st.szSavePath) - 1);
    return st;
}

constexpr int kRate = 10;  // frames per second
constexpr int kGop = 20;   // a key frame every 2 s
constexpr int kSeconds = 20;

class ZentPreRecordTest : public ZentPlayerTest {
protected:
    void SetUp() override
    {
        ZentPlayerTest::SetUp();
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        SVideoSpec spec;
        spec.strName = "live.mp4";
        spec.nRate = kRate;
        spec.nGop = kGop;
        spec.nBFrames = 0;
        spec.dSeconds = kSeconds;
        m_pathSource = MakeVideo(m_dir.Path(), spec);
        m_vecMd5 = FfmpegFrameMd5(m_pathSource);
        m_stream = MakeNativeFrames(m_pathSource);
        for (const auto& vecFrame : m_stream.vecFrames) {
            packparse::SFrameInfo stInfo;
            std::uint32_t uLen = 0;
            std::uint32_t uCheck = 0;
            ASSERT_TRUE(packparse::CFrameHeader::Decode(vecFrame.data(), stInfo, uLen, uCheck));
            SFrameMeta st;
            st.bVideo = stInfo.uType == packparse::kTypeVideo;
            st.bKey = st.bVideo && (stInfo.uFlags & packparse::kFlagKeyFrame) != 0;
            st.nPtsUs = static_cast<std::int64_t>(stInfo.uTimestamp);
            m_vecMeta.push_back(st);
        }
        ASSERT_EQ(m_vecMd5.size(), static_cast<std::size_t>(kRate * kSeconds));
    }

    // A bound handle playing the live stream, its pre-record callback set.
    int OpenLive(SClip& clip)
    {
        const int h = CALL(TPLAY_GetPlayHandle)("zent");
        EXPECT_GE(h, 0);
        std::vector<unsigned char> vecHead(m_stream.vecHead);
        EXPECT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
        EXPECT_EQ(0, CALL(TPlay_SetPreRecordCallBack)(h, &SClip::On, &clip));
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        return h;
    }
    // Feeds frames from m_nNext up to (not including) the first video frame
    // later than dSeconds.
    void FeedUntil(int h, double dSeconds)
    {
        const auto nLimit = static_cast<std::int64_t>(dSeconds * 1e6 + 0.5);
        for (; m_nNext < m_stream.vecFrames.size(); ++m_nNext) {
            if (m_vecMeta[m_nNext].bVideo && m_vecMeta[m_nNext].nPtsUs > nLimit) {
                return;
            }
            FeedFrame(h, m_nNext);
        }
    }
    void FeedFrame(int h, std::size_t i)
    {
        std::vector<unsigned char> vecFrame(m_stream.vecFrames[i]);
        const auto tEnd = std::chrono::steady_clock::now() + 30s;
        while (CALL(TPLAY_InputStreamData)(h, vecFrame.data(), vecFrame.size()) != 0) {
            ASSERT_EQ(ZPP_ERR_BUF_FULL, CALL(TPLAY_GetLastError)());
            ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "the source buffer never drained";
            std::this_thread::sleep_for(1ms);
        }
    }
    // The index among the pictures of the last key frame at or before
    // dSeconds, and of the last picture at or before dLast.
    std::size_t PictureIndex(double dSeconds, bool bKey) const
    {
        const auto nLimit = static_cast<std::int64_t>(dSeconds * 1e6 + 0.5);
        std::size_t nPicture = 0;
        std::size_t nFound = 0;
        for (const SFrameMeta& st : m_vecMeta) {
            if (!st.bVideo) {
                continue;
            }
            if (st.nPtsUs <= nLimit && (st.bKey || !bKey)) {
                nFound = nPicture;
            }
            ++nPicture;
        }
        return nFound;
    }
    std::int64_t PictureTime(std::size_t nPicture) const
    {
        for (const SFrameMeta& st : m_vecMeta) {
            if (st.bVideo && nPicture-- == 0) {
                return st.nPtsUs;
            }
        }
        return -1;
    }
    // The clip file holds exactly the source's pictures nFirst..nLast, as
    // ffmpeg decodes them, and says so in the end call.
    void ExpectClip(const fs::path& path, SClip& clip, std::size_t nFirst, std::size_t nLast)
    {
        ASSERT_TRUE(clip.Count(ZPP_PRERECORD_KIND_END) == 1);
        const Bytes vecFile = ReadAll(path);
        EXPECT_TRUE(vecFile == clip.vecData) << "the callback got the file's bytes";
        const std::vector<std::string> vecWant(m_vecMd5.begin() + static_cast<std::ptrdiff_t>(nFirst),
                                               m_vecMd5.begin() + static_cast<std::ptrdiff_t>(nLast + 1));
        EXPECT_EQ(clip.stEnd.nFrames, vecWant.size());
        EXPECT_EQ(clip.stEnd.nFirstPictureUs, PictureTime(nFirst));
        SRecorder rec;
        const int h = PlayFile(rec, path, vecWant.size());
        ASSERT_NE(h, -1);
        EXPECT_EQ(clip.stEnd.nDurationMs, CALL(TPLAY_GetFileTime)(h));
        for (int i = 0; i < 4; ++i) {
            ASSERT_EQ(0, CALL(TPLAY_Fast)(h));
        }
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        CALL(TPLAY_Stop)(h);
        CALL(TPLAY_FreePlayHandle)(h);
        EXPECT_EQ(rec.vecDecoded, vecWant);
    }

    fs::path m_pathSource;
    std::vector<std::string> m_vecMd5;
    nativemux::SNativeStream m_stream;
    std::vector<SFrameMeta> m_vecMeta;
    std::size_t m_nNext = 0;
};

// What happens at which second of the stream.
enum class EStep { Event, Disarm };
struct SStep {
    double dAt;
    EStep enStep;
};
struct SClipCase {
    const char* pszName;
    std::vector<SStep> vecSteps;
    double dLastPicture;  // the clip's last picture, in seconds
};

void PrintTo(const SClipCase& c, std::ostream* pOs)
{
    *pOs << c.pszName;
}

class ZentPreRecordClip : public ZentPreRecordTest, public ::testing::WithParamInterface<SClipCase> {};

// Before 5 s, after 3 s: the clip runs from the key frame at or before 5 s
// to the last picture the after-time takes in, as the source decodes.
TEST_P(ZentPreRecordClip, PlaysBackBitExact)
{
    const SClipCase& c = GetParam();
    SClip clip;
    const int h = OpenLive(clip);
    const fs::path path = m_dir / "clip.native";
    ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_ARM, 5, 0)));
    for (const SStep& st : c.vecSteps) {
        FeedUntil(h, st.dAt);
        if (st.enStep == EStep::Event) {
            ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_EVENT, 5, 3, ToUtf8(path))));
        } else {
            ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_OFF, 0, 0)));
            EXPECT_EQ(0u, CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_PRERECORD_KEPT)) << "the memory is freed";
        }
    }
    FeedUntil(h, kSeconds);
    EXPECT_EQ(0, CALL(TPLAY_SetStreamNoPlayEnd)(h));
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);
    EXPECT_TRUE(clip.vecErrors.empty());
    ExpectClip(path, clip, PictureIndex(c.vecSteps.front().dAt - 5, true), PictureIndex(c.dLastPicture, false));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZentPreRecordClip,
    ::testing::Values(SClipCase{"OneEvent", {{10, EStep::Event}}, 13},
                      SClipCase{"TwoEventsMakeOneClip", {{10, EStep::Event}, {12, EStep::Event}}, 15},
                      SClipCase{"DisarmedDuringAfterTime", {{10, EStep::Event}, {11.5, EStep::Disarm}}, 11.5}),
    [](const ::testing::TestParamInfo<SClipCase>& paramInfo) { return paramInfo.param.pszName; });

// Over a long feed the memory holds the newest seconds from a key frame:
// never less than those groups' frames, never more than them with a header
// each.
TEST_F(ZentPreRecordTest, KeptMemoryStaysWithinItsBound)
{
    SClip clip;
    const int h = OpenLive(clip);
    constexpr int kBefore = 1;
    ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_ARM, kBefore, 0)));
    std::size_t nHeaderLen = 0;
    std::size_t nMaxKept = 0;
    for (std::size_t i = 0; i < m_stream.vecFrames.size(); ++i) {
        FeedFrame(h, i);
        if (!m_vecMeta[i].bVideo) {
            nHeaderLen = std::max(nHeaderLen, m_stream.vecFrames[i].size());
            continue;
        }
        // The groups from the last key frame at or before now - before.
        const std::int64_t nFrom = m_vecMeta[i].nPtsUs - kBefore * 1000000;
        std::size_t nStart = i;
        for (std::size_t j = 0; j <= i; ++j) {
            if (m_vecMeta[j].bKey && m_vecMeta[j].nPtsUs <= nFrom) {
                nStart = j;
            }
        }
        while (nStart > 0 && !m_vecMeta[nStart].bKey) {
            --nStart;
        }
        std::size_t nFrames = 0;
        std::size_t nGroups = 0;
        for (std::size_t j = nStart; j <= i; ++j) {
            if (m_vecMeta[j].bVideo) {
                nFrames += m_stream.vecFrames[j].size();
                nGroups += m_vecMeta[j].bKey ? 1 : 0;
            }
        }
        const std::uint64_t nKept = CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_PRERECORD_KEPT);
        ASSERT_GE(nKept, nFrames) << "frame " << i;
        ASSERT_LE(nKept, nFrames + nGroups * nHeaderLen) << "frame " << i;
        nMaxKept = std::max<std::size_t>(nMaxKept, nKept);
    }
    EXPECT_GT(nMaxKept, 0u);
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);
    EXPECT_TRUE(clip.vecKinds.empty()) << "armed only: nothing is written";
}

// Settings out of range, an event before arming, a file port, a path that
// cannot be created: each a code of its own, no clip, and the port armed as
// it was.
TEST_F(ZentPreRecordTest, RefusedSettingsAndUnwritablePath)
{
    SClip clip;
    const int h = OpenLive(clip);
    struct SRefusal {
        TPLAY_PRERECORD_INFO stInfo;
        unsigned uError;
    };
    const SRefusal arrRefused[] = {
        {Info(3, 5, 3), ZPP_ERR_PARAM},
        {Info(ZPP_PRERECORD_ARM, 0, 3), ZPP_ERR_PARAM},
        {Info(ZPP_PRERECORD_ARM, ZPP_PRERECORD_MAX_SECONDS + 1, 3), ZPP_ERR_PARAM},
        {Info(ZPP_PRERECORD_EVENT, 5, 3, ToUtf8(m_dir / "early.native")), ZPP_ERR_ORDER},
    };
    for (const SRefusal& r : arrRefused) {
        EXPECT_EQ(-1, CALL(TPlay_SetPreRecordInfo)(h, r.stInfo));
        EXPECT_EQ(r.uError, CALL(TPLAY_GetLastError)());
    }
    EXPECT_FALSE(fs::exists(m_dir / "early.native"));
    ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_ARM, 2, 0)));
    FeedUntil(h, 6);
    TPLAY_PRERECORD_INFO stLong = Info(ZPP_PRERECORD_EVENT, 2, 1);
    std::memset(stLong.szSavePath, 'a', sizeof(stLong.szSavePath));
    EXPECT_EQ(-1, CALL(TPlay_SetPreRecordInfo)(h, stLong));
    EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    EXPECT_EQ(-1, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_EVENT, 2, 1, ToUtf8(m_dir / "no" / "c.native"))));
    EXPECT_EQ(ZPP_ERR_FILE_NOT_FOUND, CALL(TPLAY_GetLastError)());
    EXPECT_EQ(std::vector<unsigned>{ZPP_ERR_FILE_NOT_FOUND}, clip.vecErrors);
    EXPECT_EQ(0, clip.Count(ZPP_PRERECORD_KIND_END));
    EXPECT_GT(CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_PRERECORD_KEPT), 0u) << "still armed";
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);

    SRecorder rec;
    const int hFile = OpenWatched(m_pathSource, rec);
    ASSERT_NE(hFile, -1);
    EXPECT_EQ(-1, CALL(TPlay_SetPreRecordInfo)(hFile, Info(ZPP_PRERECORD_ARM, 2, 0)));
    EXPECT_EQ(ZPP_ERR_NOT_SUPPORTED, CALL(TPLAY_GetLastError)());
    CALL(TPLAY_FreePlayHandle)(hFile);
}

#if TOLM_TEST_HAS_FILE_SIZE_LIMIT

// The disk fills up while the kept groups are written (the event fails with
// the code) or later, live (the stream plays on): either way an error call,
// then the end call, and a file of whole frames that plays.
class ZentPreRecordDiskFull : public ZentPreRecordTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ZentPreRecordDiskFull, EndsWithValidShorterFile)
{
    const bool bAtEvent = GetParam();
    SClip clip;
    const int h = OpenLive(clip);
    const fs::path path = m_dir / "clip.native";
    ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_ARM, 5, 0)));
    FeedUntil(h, 10);
    const std::uint64_t nKept = CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_PRERECORD_KEPT);
    ASSERT_GT(nKept, 0u);
    {
        CFileSizeLimit limit(bAtEvent ? nKept / 2 : nKept + 40 + 2000);
        const int iResult = CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_EVENT, 5, 3, ToUtf8(path)));
        if (bAtEvent) {
            EXPECT_EQ(-1, iResult);
            EXPECT_EQ(ZPP_ERR_DISK_FULL, CALL(TPLAY_GetLastError)());
        } else {
            EXPECT_EQ(0, iResult);
            FeedUntil(h, 13);
        }
    }
    FeedUntil(h, kSeconds);
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);
    ASSERT_EQ(std::vector<unsigned>{ZPP_ERR_DISK_FULL}, clip.vecErrors);
    ASSERT_GE(clip.vecKinds.size(), 2u);
    EXPECT_EQ(ZPP_PRERECORD_KIND_ERROR, clip.vecKinds[clip.vecKinds.size() - 2]);
    EXPECT_EQ(ZPP_PRERECORD_KIND_END, clip.vecKinds.back());
    ASSERT_GT(clip.stEnd.nFrames, 0u);
    const std::size_t nFirst = PictureIndex(5, true);
    ExpectClip(path, clip, nFirst, nFirst + clip.stEnd.nFrames - 1);
    EXPECT_LT(clip.stEnd.nFrames, PictureIndex(13, false) - nFirst + 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, ZentPreRecordDiskFull, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                             return paramInfo.param ? "AtEvent" : "Live";
                         });

#endif

// Arming, events and disarming from another thread while the stream is fed:
// every event that starts a clip (each after an arming) ends it once.
TEST_F(ZentPreRecordTest, EventsRacingTheFeed)
{
    SClip clip;
    const int h = OpenLive(clip);
    ASSERT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1));
    std::atomic<bool> bDone{false};
    std::atomic<int> nEvents{0};
    std::thread thEvents([&] {
        int nRound = 0;
        while (!bDone) {
            const int nEnable =
                nRound % 3 == 0 ? ZPP_PRERECORD_ARM : (nRound % 3 == 1 ? ZPP_PRERECORD_EVENT : ZPP_PRERECORD_OFF);
            if (CALL(TPlay_SetPreRecordInfo)(h, Info(nEnable, 2, 1)) == 0 && nEnable == ZPP_PRERECORD_EVENT) {
                ++nEvents;
            }
            CALL(TPLAY_GetBufferValue)(h, ZPP_BUF_PRERECORD_KEPT);
            ++nRound;
            std::this_thread::sleep_for(1ms);
        }
    });
    // Paced, so that the other thread's rounds fall between frames.
    for (std::size_t i = 0; i < m_stream.vecFrames.size(); ++i) {
        FeedFrame(h, i);
        std::this_thread::sleep_for(1ms);
    }
    bDone = true;
    thEvents.join();
    ASSERT_EQ(0, CALL(TPlay_SetPreRecordInfo)(h, Info(ZPP_PRERECORD_OFF, 0, 0)));
    CALL(TPLAY_Stop)(h);
    CALL(TPLAY_FreePlayHandle)(h);
    EXPECT_GT(nEvents.load(), 0);
    EXPECT_EQ(clip.Count(ZPP_PRERECORD_KIND_END), nEvents.load()) << "no file: every event after arming starts a clip";
    EXPECT_TRUE(clip.vecErrors.empty());
}

}  // namespace
}  // namespace tolmtest
