// Metadata packets of native streams through the real library and plugin:
// the IVS draw callback gets, for each picture shown, the packet in force
// for it; the additional-data callback gets every packet as written; damaged
// packets are passed over with a run-time notice.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <thread>

#include "ZentPlayerTest.h"
#include "packparse/FrameHeader.h"
#include "packparse/Metadata.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

struct SMetaSeen {
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<std::pair<long long, std::string>> vecIvs;       // (picture timestamp, metadata text)
    std::vector<std::pair<long long, std::string>> vecAddition;  // (packet timestamp, payload)
    std::vector<int> vecAdditionKinds;
    int nDamaged = 0;
    std::vector<unsigned> vecDamagedCodes;
    int nHandle = -1;
    bool bWrongHandle = false;

    static void OnIvs(int iHandle, void* pData, void* pLen, void* pTs, void* pUser)
    {
        auto* p = static_cast<SMetaSeen*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->bWrongHandle = p->bWrongHandle || iHandle != p->nHandle;
        const auto nLen = static_cast<std::size_t>(reinterpret_cast<std::intptr_t>(pLen));
        p->vecIvs.emplace_back(static_cast<long long>(reinterpret_cast<std::intptr_t>(pTs)),
                               pData != nullptr ? std::string(static_cast<const char*>(pData), nLen) : std::string());
        p->cv.notify_all();
    }
    static void OnAddition(int, int nKind, const void* pData, int nLen, long long nTs, void* pUser)
    {
        auto* p = static_cast<SMetaSeen*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        p->vecAddition.emplace_back(nTs, std::string(static_cast<const char*>(pData), static_cast<std::size_t>(nLen)));
        p->vecAdditionKinds.push_back(nKind);
    }
    static void OnRunTime(int, ZPP_RUNTIME_INFO* pInfo, void* pUser)
    {
        auto* p = static_cast<SMetaSeen*>(pUser);
        std::lock_guard<std::mutex> lock(p->mtx);
        if (pInfo->nType == ZPP_RUNTIME_METADATA_DAMAGED) {
            ++p->nDamaged;
            p->vecDamagedCodes.push_back(pInfo->nErrorCode);
        }
    }
    bool WaitIvs(std::size_t n)
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, 30s, [&] { return vecIvs.size() >= n; });
    }
};

// One object per packet, its id the picture's index.
std::string ObjectJson(int nId)
{
    packparse::SMetadata st;
    packparse::SMetaObject obj;
    obj.uId = static_cast<std::uint32_t>(nId);
    obj.nLeft = 100 * nId;
    obj.nTop = 50;
    obj.nRight = 100 * nId + 400;
    obj.nBottom = 900;
    obj.strLabel = "car";
    obj.bScore = true;
    obj.dScore = 0.5;
    st.vecObjects.push_back(obj);
    return packparse::CMetadata::ToJson(st);
}

class ZentMetadataTest : public ZentPlayerTest {
protected:
    // Plays the stream headless in real-time mode and returns what the
    // callbacks saw once every picture was shown.
    void Play(const std::vector<unsigned char>& vecStream, std::size_t nPictures, SMetaSeen& seen)
    {
        const int h = CALL(TPLAY_GetPlayHandle)("zent");
        ASSERT_GE(h, 0);
        seen.nHandle = h;
        ASSERT_EQ(0, CALL(TPLAY_SetIVSDrawCallback)(h, &SMetaSeen::OnIvs, &seen));
        std::vector<unsigned char> vecHead(vecStream.begin(), vecStream.begin() + 40);
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
        ASSERT_EQ(0, CALL(TPLAY_SetAdditionDataCallBack)(h, ZPP_ADDITION_ALL,
                                                         reinterpret_cast<void*>(&SMetaSeen::OnAddition), &seen));
        ASSERT_TRUE(CALL(TPLAY_SetRunTimeInfoCallBack)(h, 0, reinterpret_cast<void*>(&SMetaSeen::OnRunTime), &seen));
        FeedStream(h, vecStream, 4096, false, 1);
        EXPECT_TRUE(seen.WaitIvs(nPictures)) << "not every picture was shown";
        CALL(TPLAY_FreePlayHandle)(h);
        std::lock_guard<std::mutex> lock(seen.mtx);
        EXPECT_FALSE(seen.bWrongHandle);
    }

    std::filesystem::path Clip(int nFrames)
    {
        SVideoSpec spec;
        spec.strName = "clip.mp4";
        spec.nFrames = nFrames;
        return MakeVideo(m_dir.Path(), spec);
    }

    // The picture timestamps in the order they are shown: a run without
    // metadata, whose IVS calls carry none.
    std::vector<long long> PictureTimes(const std::filesystem::path& path, std::size_t nPictures)
    {
        SMetaSeen seen;
        Play(MakeNativeStream(path), nPictures, seen);
        std::vector<long long> vec;
        for (const auto& ivs : seen.vecIvs) {
            EXPECT_TRUE(ivs.second.empty());
            vec.push_back(ivs.first);
        }
        return vec;
    }
};

// The metadata in force for a picture, by the documented rule: the newest
// packet at or before its time, at most ZPP_METADATA_HOLD_MS older.
std::string InForce(const std::map<long long, std::string>& mapValid, long long nPts)
{
    auto it = mapValid.upper_bound(nPts);
    if (it == mapValid.begin()) {
        return std::string();
    }
    --it;
    return nPts - it->first <= ZPP_METADATA_HOLD_MS * 1000LL ? it->second : std::string();
}

}  // namespace

// Packets at every other picture of the first eleven, none after: each
// picture gets the newest one not after it until the hold runs out; the
// additional-data callback gets every packet as written.
TEST_F(ZentMetadataTest, IvsDrawGetsTheMetadataInForceForEachPicture)
{
    constexpr int kFrames = 40;  // 1.6 s at 25 fps: the hold runs out inside it
    const auto path = Clip(kFrames);
    const std::vector<long long> vecTimes = PictureTimes(path, kFrames);
    ASSERT_EQ(static_cast<std::size_t>(kFrames), vecTimes.size());
    std::vector<long long> vecSorted(vecTimes);
    std::sort(vecSorted.begin(), vecSorted.end());

    nativemux::SMuxOptions opt;
    std::map<long long, std::string> mapValid;
    for (int i = 0; i <= 10; i += 2) {
        opt.vecMetadata.emplace_back(vecSorted[i], ObjectJson(i));
        mapValid[vecSorted[i]] = ObjectJson(i);
    }
    // A private packet goes to the additional-data callback only.
    opt.vecMetadata.emplace_back(vecSorted[11], std::string("\x01\x02private", 9));
    SMetaSeen seen;
    auto stFrames = MakeNativeFrames(path, nullptr, opt);
    // Turn the last metadata packet into private data (codec 0x3001): its
    // header and trailer are written again with the new check.
    int nPrivate = 0;
    for (auto& vecFrame : stFrames.vecFrames) {
        packparse::SFrameInfo stInfo;
        std::uint32_t uLen = 0;
        std::uint32_t uCheck = 0;
        if (packparse::CFrameHeader::Decode(vecFrame.data(), stInfo, uLen, uCheck) &&
            stInfo.uType == packparse::kTypeMetadata && uLen == 9) {
            stInfo.uCodec = packparse::kCodecPrivate;
            uCheck = packparse::CFrameHeader::Encode(stInfo, uLen, vecFrame.data());
            for (int b = 0; b < 4; ++b) {
                vecFrame[32 + uLen + b] = static_cast<unsigned char>(uCheck >> (8 * b));
            }
            ++nPrivate;
        }
    }
    ASSERT_EQ(1, nPrivate);
    Play(stFrames.Join(), kFrames, seen);

    std::lock_guard<std::mutex> lock(seen.mtx);
    ASSERT_EQ(static_cast<std::size_t>(kFrames), seen.vecIvs.size());
    int nWith = 0;
    int nWithout = 0;
    for (std::size_t i = 0; i < seen.vecIvs.size(); ++i) {
        EXPECT_EQ(vecTimes[i], seen.vecIvs[i].first) << "picture " << i;
        EXPECT_EQ(InForce(mapValid, seen.vecIvs[i].first), seen.vecIvs[i].second) << "picture " << i;
        (seen.vecIvs[i].second.empty() ? nWithout : nWith) += 1;
    }
    // Both cases were met: packets in force, and pictures past the hold.
    EXPECT_GT(nWith, 11);
    EXPECT_GT(nWithout, 0);

    ASSERT_EQ(opt.vecMetadata.size(), seen.vecAddition.size());
    for (std::size_t i = 0; i < opt.vecMetadata.size(); ++i) {
        EXPECT_EQ(opt.vecMetadata[i].first, seen.vecAddition[i].first);
        EXPECT_EQ(opt.vecMetadata[i].second, seen.vecAddition[i].second);
        EXPECT_EQ(i + 1 < opt.vecMetadata.size() ? ZPP_ADDITION_JSON : ZPP_ADDITION_PRIVATE, seen.vecAdditionKinds[i]);
    }
    EXPECT_EQ(0, seen.nDamaged);
}

// Damaged packets (not JSON, too large, coordinates outside 0..8191, wrong
// types, nested without end) are passed over whole, each with a notice: the
// pictures keep the packet in force before them.
TEST_F(ZentMetadataTest, DamagedMetadataIsPassedOverWithANotice)
{
    constexpr int kFrames = 12;
    const auto path = Clip(kFrames);
    std::vector<long long> vecTimes = PictureTimes(path, kFrames);
    ASSERT_EQ(static_cast<std::size_t>(kFrames), vecTimes.size());
    std::sort(vecTimes.begin(), vecTimes.end());

    const std::string strHuge =
        "{\"text\":[{\"pos\":[1,1],\"text\":\"x\"}],\"pad\":\"" + std::string(70 * 1024, 'a') + "\"}";
    const std::string kBad[] = {
        "{\"objects\":[{\"id\":1,\"rect\":[1,2,3",                          // cut short
        strHuge,                                                            // over 64 KiB
        "{\"objects\":[{\"id\":1,\"rect\":[0,0,9000,100]}]}",               // beyond 8191
        "{\"objects\":[{\"id\":1,\"rect\":[-5,0,100,100]}]}",               // below 0
        "{\"objects\":[{\"id\":1,\"rect\":[500,0,100,100]}]}",              // right before left
        "{\"objects\":[{\"id\":1,\"rect\":[\"0\",0,100,100]}]}",            // not a number
        "{\"rules\":[{\"kind\":\"line\",\"points\":[[1,1]]}]}",             // a line of one point
        std::string(30000, '[') + std::string(30000, ']'),                  // nested deep
        "[1,2,3]",                                                          // not an object
        std::string("{\"text\":[{\"pos\":[1,1],\"text\":\"\xff\xfe\"}]}"),  // not UTF-8
    };
    nativemux::SMuxOptions opt;
    std::map<long long, std::string> mapValid;
    opt.vecMetadata.emplace_back(vecTimes[0], ObjectJson(0));
    mapValid[vecTimes[0]] = ObjectJson(0);
    std::size_t nBad = 0;
    for (const std::string& str : kBad) {
        // Each at a picture of its own, after the valid packet.
        opt.vecMetadata.emplace_back(vecTimes[1 + nBad % (kFrames - 2)], str);
        ++nBad;
    }
    opt.vecMetadata.emplace_back(vecTimes[kFrames - 1], ObjectJson(5));
    mapValid[vecTimes[kFrames - 1]] = ObjectJson(5);
    std::stable_sort(opt.vecMetadata.begin(), opt.vecMetadata.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });

    SMetaSeen seen;
    Play(MakeNativeStream(path, nullptr, opt), kFrames, seen);
    std::lock_guard<std::mutex> lock(seen.mtx);
    for (std::size_t i = 0; i < seen.vecIvs.size(); ++i) {
        EXPECT_EQ(InForce(mapValid, seen.vecIvs[i].first), seen.vecIvs[i].second) << "picture " << i;
    }
    EXPECT_EQ(static_cast<int>(nBad), seen.nDamaged);
    for (unsigned uCode : seen.vecDamagedCodes) {
        EXPECT_EQ(ZPP_ERR_METADATA, uCode);
    }
    // Damaged or not, every packet reached the additional-data callback.
    EXPECT_EQ(opt.vecMetadata.size(), seen.vecAddition.size());
}

// The controls take the documented kinds and refuse others.
TEST_F(ZentMetadataTest, ControlsTakeTheDocumentedKinds)
{
    const int h = CALL(TPLAY_GetPlayHandle)("zent");
    std::vector<unsigned char> vecHead = MakeNativeStream(Clip(2));
    ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h, vecHead.data(), 40, 0));
    for (int nKind : {ZPP_PRIVATE_OBJECTS, ZPP_PRIVATE_RULES, ZPP_PRIVATE_TEXT}) {
        EXPECT_EQ(0, CALL(TPLAY_RenderPrivateData)(h, nKind, 1)) << nKind;
        EXPECT_EQ(0, CALL(TPLAY_RenderPrivateDataEx)(h, nKind, ZPP_SUBKIND_ALL, 0)) << nKind;
    }
    EXPECT_EQ(0, CALL(TPLAY_RenderPrivateDataEx)(h, ZPP_PRIVATE_RULES, ZPP_RULE_POLYGON, 1));
    for (int nWhat : {ZPP_OVERLAY_LABEL, ZPP_OVERLAY_SCORE, ZPP_OVERLAY_ID}) {
        EXPECT_EQ(0, CALL(TPLAY_SetOverlayPriInfoFlag)(h, nWhat, 1)) << nWhat;
    }
    const struct {
        const char* pszWhat;
        std::function<int()> fn;
    } kRefused[] = {
        {"kind 0", [&] { return CALL(TPLAY_RenderPrivateData)(h, 0, 1); }},
        {"kind 4", [&] { return CALL(TPLAY_RenderPrivateData)(h, 4, 1); }},
        {"objects, sub-kind 1", [&] { return CALL(TPLAY_RenderPrivateDataEx)(h, ZPP_PRIVATE_OBJECTS, 1, 1); }},
        {"rules, sub-kind 3", [&] { return CALL(TPLAY_RenderPrivateDataEx)(h, ZPP_PRIVATE_RULES, 3, 1); }},
        {"info 0", [&] { return CALL(TPLAY_SetOverlayPriInfoFlag)(h, 0, 1); }},
        {"addition kind 3",
         [&] {
             return CALL(TPLAY_SetAdditionDataCallBack)(h, 3, reinterpret_cast<void*>(&SMetaSeen::OnAddition), nullptr);
         }},
    };
    for (const auto& c : kRefused) {
        SCOPED_TRACE(c.pszWhat);
        EXPECT_EQ(-1, c.fn());
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    }
    CALL(TPLAY_FreePlayHandle)(h);
}

}  // namespace tolmtest
