// Wall-clock time of pictures and synchronisation groups in the system's own
// play plugin: base times and zones, a container's creation time, and
// several recorded channels played in step by wall-clock time with one
// pause, one speed, one step and one seek for all.
#include "ZentPlayerTest.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <string>
#include <thread>

#include "Process.h"
#include "Stage.h"

#define CALL(name) TPLAY_FN(Lib(), name)

namespace tolmtest {

using namespace std::chrono_literals;

namespace {

// 2024-05-01 10:00:00 UTC.
constexpr long long kInstantMs = 1714557600000LL;

struct SClip {
    int nRate = 25;
    int nFrames = 100;
    int nGapFrom = -1;  // frames nGapFrom..nGapTo left out, their time kept
    int nGapTo = -1;
    std::string strCreation;  // creation_time metadata
};

std::filesystem::path MakeClip(const std::filesystem::path& dir, const std::string& strName, const SClip& clip)
{
    const auto path = dir / strName;
    std::vector<std::string> argv = {"ffmpeg",    "-y",
                                     "-loglevel", "error",
                                     "-f",        "lavfi",
                                     "-i",        "testsrc2=size=160x120:rate=" + std::to_string(clip.nRate),
                                     "-frames:v", std::to_string(clip.nFrames)};
    if (clip.nGapFrom >= 0) {
        argv.insert(argv.end(), {"-vf",
                                 "select='not(between(n," + std::to_string(clip.nGapFrom) + "," +
                                     std::to_string(clip.nGapTo) + "))'",
                                 "-fps_mode", "passthrough"});
    }
    argv.insert(argv.end(), {"-c:v", "libx264", "-g", "12", "-bf", "0", "-pix_fmt", "yuv420p"});
    if (!clip.strCreation.empty()) {
        argv.insert(argv.end(), {"-metadata", "creation_time=" + clip.strCreation});
    }
    argv.push_back(ToUtf8(path));
    std::string strErr;
    if (RunProcess(argv, nullptr, &strErr) != 0) {
        throw std::runtime_error("ffmpeg failed: " + strErr);
    }
    return path;
}

TPLAY_BASE_TIME Base(int nYear, int nMonth, int nDay, int nHour, int nMinute, int nSecond, int nMs)
{
    return TPLAY_BASE_TIME{nYear, nMonth, nDay, nHour, nMinute, nSecond, nMs};
}

// What the members of a group show, in the order it is shown: each picture's
// wall-clock time, and what every other member showed at that moment.
struct SGroupLog {
    static constexpr long long kNone = LLONG_MIN;
    struct SEvent {
        int nMember;
        long long nWallUs;
        std::vector<long long> vecOthers;
        std::chrono::steady_clock::time_point tAt;
    };
    std::mutex mtx;
    std::condition_variable cv;
    std::vector<long long> vecBaseUs;
    std::vector<long long> vecCurrent;
    std::vector<int> vecShown;
    std::vector<int> vecEnds;
    std::vector<SEvent> vecEvents;

    explicit SGroupLog(std::size_t n) : vecBaseUs(n, 0), vecCurrent(n, kNone), vecShown(n, 0), vecEnds(n, 0) {}

    bool WaitFor(const std::function<bool()>& pred, std::chrono::milliseconds timeout = 60s)
    {
        std::unique_lock<std::mutex> lock(mtx);
        return cv.wait_for(lock, timeout, pred);
    }
    int Shown(int n)
    {
        std::lock_guard<std::mutex> lock(mtx);
        return vecShown[static_cast<std::size_t>(n)];
    }
};

struct SMemberRef {
    SGroupLog* pLog;
    int nIndex;
};

void OnMemberShown(int, void*, int, void* pInfo, void* pUser)
{
    auto* pRef = static_cast<SMemberRef*>(pUser);
    SGroupLog& log = *pRef->pLog;
    const auto i = static_cast<std::size_t>(pRef->nIndex);
    std::lock_guard<std::mutex> lock(log.mtx);
    const long long nWall = log.vecBaseUs[i] + static_cast<const ZPP_FRAME_INFO*>(pInfo)->nTimestamp;
    log.vecEvents.push_back({pRef->nIndex, nWall, log.vecCurrent, std::chrono::steady_clock::now()});
    log.vecCurrent[i] = nWall;
    ++log.vecShown[i];
    log.cv.notify_all();
}

void OnMemberEnd(int, void* pUser)
{
    auto* pRef = static_cast<SMemberRef*>(pUser);
    std::lock_guard<std::mutex> lock(pRef->pLog->mtx);
    ++pRef->pLog->vecEnds[static_cast<std::size_t>(pRef->nIndex)];
    pRef->pLog->cv.notify_all();
}

// One member's media in wall-clock time: when its frames are.
struct SMedia {
    long long nStartUs;  // wall time of frame 0
    SClip clip;
    long long IntervalUs() const { return 1000000 / clip.nRate; }
    // The wall time of its newest frame not after nWallUs; false when it has
    // none for that time (before its start, in its gap, after its end).
    bool NewestAt(long long nWallUs, long long& nFrameUs) const
    {
        if (nWallUs < nStartUs) {
            return false;
        }
        const long long k = (nWallUs - nStartUs) / IntervalUs();
        if (k >= clip.nFrames || (k >= clip.nGapFrom && k <= clip.nGapTo)) {
            return false;
        }
        nFrameUs = nStartUs + k * IntervalUs();
        return true;
    }
};

}  // namespace

class ZentSyncTest : public ZentPlayerTest {
protected:
    // Makes the members' clips and opens them on handles in one group, each
    // with its start as base (in UTC), their display and file-end callbacks
    // going to the log.
    std::vector<int> OpenGroup(SGroupLog& log, std::vector<SMemberRef>& vecRefs, const std::vector<SMedia>& vecMedia,
                               const std::string& strPrefix, int nGroup)
    {
        std::vector<std::filesystem::path> vecPaths;
        std::vector<long long> vecBaseMs;
        for (std::size_t i = 0; i < vecMedia.size(); ++i) {
            vecPaths.push_back(MakeClip(m_dir.Path(), strPrefix + std::to_string(i) + ".mp4", vecMedia[i].clip));
            vecBaseMs.push_back(vecMedia[i].nStartUs / 1000);
        }
        std::vector<int> vecHandles;
        vecRefs.resize(vecPaths.size());
        for (std::size_t i = 0; i < vecPaths.size(); ++i) {
            vecRefs[i] = {&log, static_cast<int>(i)};
            int h = CALL(TPLAY_GetPlayHandle)(nullptr);
            EXPECT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(vecPaths[i]).c_str()));
            EXPECT_EQ(0, CALL(TPLAY_SetDisplayCallBackYUV)(h, reinterpret_cast<void*>(&OnMemberShown), &vecRefs[i]));
            EXPECT_EQ(0, CALL(TPLAY_SetFileEndCallback)(h, &OnMemberEnd, &vecRefs[i]));
            EXPECT_EQ(0, CALL(TPLAY_PlaySetDecodeThreadNum)(h, 1));
            const long long nMs = vecBaseMs[i];
            const long long nDays = nMs / 86400000;
            const long long nRest = nMs % 86400000;
            EXPECT_EQ(kInstantMs / 86400000, nDays) << "bases stay within the test's day";
            EXPECT_EQ(0, CALL(TPLAY_SetGlobalBaseTime)(h, Base(2024, 5, 1, static_cast<int>(nRest / 3600000),
                                                               static_cast<int>(nRest / 60000 % 60),
                                                               static_cast<int>(nRest / 1000 % 60),
                                                               static_cast<int>(nRest % 1000))));
            log.vecBaseUs[i] = nMs * 1000;
            EXPECT_EQ(0, CALL(TPLAY_SetSycGroup)(h, nGroup));
            EXPECT_GT(CALL(TPLAY_GetFileTotalFrames)(h), 0u);
            vecHandles.push_back(h);
        }
        return vecHandles;
    }

    void PlayAll(const std::vector<int>& vecHandles)
    {
        for (int h : vecHandles) {
            EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        }
    }

    // What member j showed when event i was logged, counting a picture it
    // showed up to nAllowUs of real time later (and not past event i's wall
    // time) as shown then. log.mtx held.
    static long long OtherAt(const SGroupLog& log, std::size_t i, std::size_t j, long long nAllowUs)
    {
        const auto& ev = log.vecEvents[i];
        long long nOther = ev.vecOthers[j];
        const auto tUntil = ev.tAt + std::chrono::microseconds(nAllowUs);
        for (std::size_t k = i + 1; k < log.vecEvents.size() && log.vecEvents[k].tAt <= tUntil; ++k) {
            if (log.vecEvents[k].nMember == static_cast<int>(j) && log.vecEvents[k].nWallUs <= ev.nWallUs) {
                nOther = log.vecEvents[k].nWallUs;
            }
        }
        return nOther;
    }

    // At every picture shown, every other member that has a picture for that
    // wall-clock time shows one within one frame interval of it (the longer
    // of the two members' intervals). A picture shown up to one of its frame
    // intervals of real time later counts as shown at that moment, and up to
    // kLatePercent of the comparisons may miss even that: the scheduler's
    // share on a loaded machine (the whole test suite runs at once), not the
    // group's, which would put members apart at most moments, not at a few
    // (at 1x only: CheckApart, for other speeds, only measures).
    // Returns the largest difference seen.
    static constexpr long long kLatePercent = 5;
    long long CheckInStep(SGroupLog& log, const std::vector<SMedia>& vecMedia) { return Apart(log, vecMedia, true); }
    long long CheckApart(SGroupLog& log, const std::vector<SMedia>& vecMedia) { return Apart(log, vecMedia, false); }
    long long Apart(SGroupLog& log, const std::vector<SMedia>& vecMedia, bool bCheck)
    {
        std::lock_guard<std::mutex> lock(log.mtx);
        long long nWorst = 0;
        long long nCompared = 0;
        std::vector<std::string> vecApart;
        for (std::size_t i = 0; i < log.vecEvents.size(); ++i) {
            const auto& ev = log.vecEvents[i];
            for (std::size_t j = 0; j < vecMedia.size(); ++j) {
                const long long nOther = OtherAt(log, i, j, bCheck ? vecMedia[j].IntervalUs() : 0);
                if (static_cast<int>(j) == ev.nMember || nOther == SGroupLog::kNone) {
                    continue;
                }
                const long long nInterval =
                    std::max(vecMedia[j].IntervalUs(), vecMedia[static_cast<std::size_t>(ev.nMember)].IntervalUs());
                // Pictures due at the same moment come in either order: a
                // member has a picture for that time when it has one for the
                // interval before it too (not at its start or gap's end).
                long long nExpected = 0;
                if (!vecMedia[j].NewestAt(ev.nWallUs, nExpected) ||
                    !vecMedia[j].NewestAt(ev.nWallUs - nInterval, nExpected)) {
                    continue;
                }
                const long long nDiff = std::llabs(nOther - ev.nWallUs);
                nWorst = std::max(nWorst, nDiff);
                ++nCompared;
                if (nDiff > nInterval) {
                    vecApart.push_back("member " + std::to_string(ev.nMember) + " showed " +
                                       std::to_string(ev.nWallUs) + " while member " + std::to_string(j) + " showed " +
                                       std::to_string(nOther));
                }
            }
        }
        std::printf("%zu of %lld comparisons more than a frame apart\n", vecApart.size(), nCompared);
        if (bCheck) {
            EXPECT_GT(nCompared, 0);
            std::string strFirst;
            for (std::size_t k = 0; k < vecApart.size() && k < 5; ++k) {
                strFirst += "\n" + vecApart[k];
            }
            EXPECT_LE(static_cast<long long>(vecApart.size()) * 100, nCompared * kLatePercent)
                << vecApart.size() << " of " << nCompared << " comparisons apart, the first:" << strFirst;
        }
        return nWorst;
    }

    long long SpecialData(int h) { return static_cast<long long>(CALL(TPLAY_GetSpecialData)(h)); }
};

// The same instant in three zones gives the same wall-clock time; bad zones
// and bad dates are refused.
TEST_F(ZentSyncTest, WallClockTimeFollowsBaseAndZone)
{
    const auto path = MakeClip(m_dir.Path(), "clip.mp4", SClip{25, 25, -1, -1, ""});
    struct SCase {
        int nZone;
        TPLAY_BASE_TIME stBase;
    };
    const SCase kCases[] = {
        {0, Base(2024, 5, 1, 10, 0, 0, 0)},
        {480, Base(2024, 5, 1, 18, 0, 0, 0)},
        {-300, Base(2024, 5, 1, 5, 0, 0, 0)},
        {-720, Base(2024, 4, 30, 22, 0, 0, 0)},
    };
    for (const SCase& c : kCases) {
        SRecorder rec;
        int h = NewHandle(rec);
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
        WatchEnd(h, rec);
        EXPECT_EQ(0u, CALL(TPLAY_GetSpecialData)(h)) << "no base yet";
        EXPECT_EQ(0, CALL(TPLAY_SetSupplementaryTimeZone)(h, c.nZone));
        int nZone = 12345;
        EXPECT_EQ(0, CALL(TPLAY_GetSupplementaryTimeZone)(h, &nZone));
        EXPECT_EQ(c.nZone, nZone);
        EXPECT_EQ(0, CALL(TPLAY_SetGlobalBaseTime)(h, c.stBase));
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        long long nLastTs = 0;
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            ASSERT_FALSE(rec.vecInfos.empty());
            nLastTs = rec.vecInfos.back().nTimestamp;
        }
        EXPECT_EQ(kInstantMs + nLastTs / 1000, SpecialData(h)) << "zone " << c.nZone;
        EXPECT_EQ(kInstantMs + nLastTs / 1000, static_cast<long long>(CALL(TPLAY_GetSpecialDataEx)(h)));
        CALL(TPLAY_FreePlayHandle)(h);
    }

    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    for (int nBad : {-721, 841, INT_MIN, INT_MAX}) {
        EXPECT_EQ(-1, CALL(TPLAY_SetSupplementaryTimeZone)(h, nBad)) << nBad;
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    }
    int nZone = 1;
    EXPECT_EQ(0, CALL(TPLAY_GetSupplementaryTimeZone)(h, &nZone));
    EXPECT_EQ(0, nZone) << "the default zone, untouched by refused ones";
    for (const TPLAY_BASE_TIME& st : {Base(2024, 13, 1, 0, 0, 0, 0), Base(2023, 2, 29, 0, 0, 0, 0),
                                      Base(2024, 5, 1, 24, 0, 0, 0), Base(2024, 5, 1, 0, 0, 0, 1000)}) {
        EXPECT_EQ(-1, CALL(TPLAY_SetGlobalBaseTime)(h, st));
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    }
}

// A container's creation time is the default base; a base given overrides it.
TEST_F(ZentSyncTest, CreationTimeIsTheDefaultBase)
{
    for (const char* pszName : {"made.mp4", "made.mkv"}) {
        const auto path = MakeClip(m_dir.Path(), pszName, SClip{25, 10, -1, -1, "2024-05-01T10:00:00.000000Z"});
        SRecorder rec;
        int h = NewHandle(rec);
        ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
        WatchEnd(h, rec);
        // The zone places a base given in local time; the container's is UTC.
        EXPECT_EQ(0, CALL(TPLAY_SetSupplementaryTimeZone)(h, 480));
        EXPECT_EQ(0, CALL(TPLAY_Play)(h, nullptr));
        ASSERT_TRUE(rec.WaitFor([&] { return rec.nFileEnds > 0; }));
        long long nLastTs = 0;
        {
            std::lock_guard<std::mutex> lock(rec.mtx);
            nLastTs = rec.vecInfos.back().nTimestamp;
        }
        EXPECT_EQ(kInstantMs + nLastTs / 1000, SpecialData(h)) << pszName;
        EXPECT_EQ(0, CALL(TPLAY_SetGlobalBaseTime)(h, Base(2024, 5, 1, 19, 0, 0, 0)));
        EXPECT_EQ(kInstantMs + 3600000 + nLastTs / 1000, SpecialData(h)) << pszName;
        CALL(TPLAY_FreePlayHandle)(h);
    }
    // A live stream opened after such a file has no base of its own.
    const auto path = MakeClip(m_dir.Path(), "then.mp4", SClip{25, 10, -1, -1, "2024-05-01T10:00:00.000000Z"});
    SRecorder rec;
    int h = NewHandle(rec);
    ASSERT_EQ(0, CALL(TPLAY_OpenFile)(h, ToUtf8(path).c_str()));
    FeedStream(h, MakeNativeStream(path), 4096);
    ASSERT_TRUE(rec.WaitFor([&] { return rec.vecInfos.size() >= 10; }));
    EXPECT_EQ(0u, CALL(TPLAY_GetSpecialData)(h));
    EXPECT_EQ(ZPP_ERR_ORDER, CALL(TPLAY_GetLastError)());
    CALL(TPLAY_FreePlayHandle)(h);
}

// Four channels starting at 0, 0.5 s and 2 s, one of them with a 1 s gap:
// at every picture shown the others show theirs of the same time, within
// one frame interval, and each ends on its own.
TEST_F(ZentSyncTest, MembersShowTheSameWallClockTime)
{
    const std::vector<SMedia> vecMedia = {
        {kInstantMs * 1000, SClip{25, 125, -1, -1, ""}},
        {kInstantMs * 1000 + 500000, SClip{25, 100, -1, -1, ""}},
        {kInstantMs * 1000 + 2000000, SClip{30, 90, -1, -1, ""}},
        {kInstantMs * 1000, SClip{25, 125, 25, 49, ""}},
    };
    SGroupLog log(vecMedia.size());
    std::vector<SMemberRef> vecRefs;
    const auto vecHandles = OpenGroup(log, vecRefs, vecMedia, "m", 1);
    PlayAll(vecHandles);
    ASSERT_TRUE(
        log.WaitFor([&] { return std::all_of(log.vecEnds.begin(), log.vecEnds.end(), [](int n) { return n > 0; }); }));
    const long long nWorst = CheckInStep(log, vecMedia);
    std::printf("largest difference between members: %lld us\n", nWorst);
    {
        std::lock_guard<std::mutex> lock(log.mtx);
        for (std::size_t i = 0; i < vecMedia.size(); ++i) {
            EXPECT_EQ(1, log.vecEnds[i]) << "member " << i;
        }
        // The late member's first picture, and the gapped member's first one
        // after its gap, come when their time does, not before.
        const long long nAfterGapUs = vecMedia[3].nStartUs + 50 * vecMedia[3].IntervalUs();
        int nAfterGap = 0;
        for (const auto& ev : log.vecEvents) {
            if (ev.nMember == 2 && ev.vecOthers[2] == SGroupLog::kNone) {
                EXPECT_GE(ev.vecOthers[0], vecMedia[2].nStartUs - vecMedia[0].IntervalUs());
            }
            if (ev.nMember == 3 && ev.nWallUs == nAfterGapUs) {
                ++nAfterGap;
                EXPECT_GE(ev.vecOthers[0], nAfterGapUs - vecMedia[0].IntervalUs());
            }
        }
        EXPECT_EQ(1, nAfterGap);
        // The members that begin at the group's start show their first
        // pictures together: the clock waits for the slowest to open rather
        // than leaving it frames behind.
        std::vector<bool> vecFirstShown(vecMedia.size(), false);
        for (const auto& ev : log.vecEvents) {
            if (ev.nWallUs == vecMedia[static_cast<std::size_t>(ev.nMember)].nStartUs) {
                vecFirstShown[static_cast<std::size_t>(ev.nMember)] = true;
            }
            if (ev.nWallUs >= vecMedia[0].nStartUs + 3 * vecMedia[0].IntervalUs()) {
                EXPECT_TRUE(vecFirstShown[0] && vecFirstShown[3])
                    << "member " << ev.nMember << " showed " << ev.nWallUs << " before a member's first picture";
                break;
            }
        }
    }
    for (int h : vecHandles) {
        CALL(TPLAY_FreePlayHandle)(h);
    }
}

// 25 and 30 fps channels over 60 s of media at 16x (set on one member) do
// not drift apart: paused at 10, 30 and 50 s of media, they show pictures
// less than one frame apart, and they end together. (Between pauses a frame
// is 2.5 ms of real time at 16x, so the moment-to-moment difference is the
// scheduler's and is only printed.)
TEST_F(ZentSyncTest, RatesDoNotDriftApartAt16x)
{
    const std::vector<SMedia> vecMedia = {
        {kInstantMs * 1000, SClip{25, 1500, -1, -1, ""}},
        {kInstantMs * 1000, SClip{30, 1800, -1, -1, ""}},
    };
    SGroupLog log(vecMedia.size());
    std::vector<SMemberRef> vecRefs;
    const auto h = OpenGroup(log, vecRefs, vecMedia, "r", 2);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(0, CALL(TPLAY_Fast)(h[1]));
    }
    PlayAll(h);
    long long nWorstDrift = 0;
    for (long long nAtMs : {10000LL, 30000LL, 50000LL}) {
        ASSERT_TRUE(log.WaitFor([&] { return log.vecCurrent[0] >= (kInstantMs + nAtMs) * 1000; }, 120s));
        ASSERT_EQ(0, CALL(TPLAY_Pause)(h[0], 1));
        // A member whose decoding fell behind at 16x (a loaded machine)
        // shows what the held clock allows once it has caught up: give it
        // up to a few seconds rather than a fixed moment.
        long long nDrift = 0;
        const auto tUntil = std::chrono::steady_clock::now() + 5s;
        do {
            std::this_thread::sleep_for(100ms);
            nDrift = std::llabs(SpecialData(h[0]) - SpecialData(h[1]));
        } while (nDrift >= 40 && std::chrono::steady_clock::now() < tUntil);
        nWorstDrift = std::max(nWorstDrift, nDrift);
        EXPECT_LT(nDrift, 40) << "apart by " << nDrift << " ms at " << nAtMs << " ms";
        ASSERT_EQ(0, CALL(TPLAY_Play)(h[1], nullptr));
    }
    ASSERT_TRUE(log.WaitFor([&] { return log.vecEnds[0] > 0 && log.vecEnds[1] > 0; }, 120s));
    std::printf(
        "25 and 30 fps members at 16x: apart by %lld ms at most when paused, %lld us at most between "
        "pictures shown\n",
        nWorstDrift, CheckApart(log, vecMedia));
    {
        std::lock_guard<std::mutex> lock(log.mtx);
        EXPECT_EQ(vecMedia[0].nStartUs + 1499 * 40000, log.vecCurrent[0]);
        EXPECT_GE(log.vecCurrent[1], vecMedia[1].nStartUs + 1799 * 33333);
    }
    for (int i : h) {
        CALL(TPLAY_FreePlayHandle)(i);
    }
}

// Pause, step, play, speed and seek on one member act on all; a member that
// leaves is on its own again, one that joins goes to the group's time, and
// NotifySyncPosition brings the group to a member's own step back; a member
// freed while the group plays leaves the others playing.
TEST_F(ZentSyncTest, ControlsOnOneMemberMoveAll)
{
    const std::vector<SMedia> vecMedia = {
        {kInstantMs * 1000, SClip{25, 250, -1, -1, ""}},
        {kInstantMs * 1000 + 500000, SClip{30, 270, -1, -1, ""}},
        {kInstantMs * 1000, SClip{25, 250, -1, -1, ""}},
    };
    SGroupLog log(vecMedia.size());
    std::vector<SMemberRef> vecRefs;
    const auto h = OpenGroup(log, vecRefs, vecMedia, "c", 3);
    PlayAll(h);
    ASSERT_TRUE(log.WaitFor([&] { return log.vecShown[1] > 10; }));

    // Every member's picture within one interval (40 ms) of the others'.
    auto fnSettledInStep = [&](const std::vector<int>& vecMembers) {
        std::this_thread::sleep_for(300ms);
        std::vector<long long> vecWall;
        for (int i : vecMembers) {
            vecWall.push_back(SpecialData(h[static_cast<std::size_t>(i)]));
            EXPECT_GT(vecWall.back(), 0) << "member " << i;
        }
        const auto mm = std::minmax_element(vecWall.begin(), vecWall.end());
        EXPECT_LE(*mm.second - *mm.first, 40) << "members apart by " << *mm.second - *mm.first << " ms";
        return vecWall;
    };

    // Pause on member 2 stops all.
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h[2], 1));
    const auto vecPaused = fnSettledInStep({0, 1, 2});
    std::vector<int> vecShownPaused = {log.Shown(0), log.Shown(1), log.Shown(2)};
    std::this_thread::sleep_for(300ms);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(vecShownPaused[static_cast<std::size_t>(i)], log.Shown(i)) << "member " << i << " went on";
    }

    // A step on member 1 moves every member by one of its frames.
    ASSERT_EQ(0, CALL(TPLAY_OneByOne)(h[1]));
    const auto vecStepped = fnSettledInStep({0, 1, 2});
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_GE(vecStepped[i], vecPaused[i]);
        EXPECT_LE(vecStepped[i], vecPaused[i] + 40);
    }
    EXPECT_GT(vecStepped[1], vecPaused[1]);

    // A seek on member 0 moves all to the same wall-clock time: 6 s into
    // member 0, 5.5 s into member 1.
    ASSERT_EQ(0, CALL(TPLAY_SetPlayedTimeEx)(h[0], 6000));
    const auto vecSought = fnSettledInStep({0, 1, 2});
    EXPECT_EQ(kInstantMs + 6000, vecSought[0]);
    EXPECT_NEAR(static_cast<double>(kInstantMs + 6000), static_cast<double>(vecSought[1]), 34.0);
    EXPECT_NEAR(5500.0, static_cast<double>(CALL(TPLAY_GetFilePlayedTime)(h[1])), 34.0);

    // Play after pause on member 1: all go on.
    ASSERT_EQ(0, CALL(TPLAY_Play)(h[1], nullptr));
    vecShownPaused = {log.Shown(0), log.Shown(1), log.Shown(2)};
    ASSERT_TRUE(log.WaitFor([&] {
        return log.vecShown[0] > vecShownPaused[0] + 5 && log.vecShown[1] > vecShownPaused[1] + 5 &&
               log.vecShown[2] > vecShownPaused[2] + 5;
    }));

    // Member 2 leaves: the group's pause no longer holds it, and its own
    // seek does not move the others.
    ASSERT_EQ(0, CALL(TPLAY_SetSycGroup)(h[2], 0));
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h[0], 1));
    const auto vecOthers = fnSettledInStep({0, 1});
    const int nAlone = log.Shown(2);
    ASSERT_TRUE(log.WaitFor([&] { return log.vecShown[2] > nAlone + 5; })) << "the port that left stopped too";
    ASSERT_EQ(0, CALL(TPLAY_Pause)(h[2], 1));
    ASSERT_EQ(0, CALL(TPLAY_SetPlayedTimeEx)(h[2], 2000));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(kInstantMs + 2000, SpecialData(h[2]));
    EXPECT_EQ(vecOthers[0], SpecialData(h[0]));
    EXPECT_EQ(vecOthers[1], SpecialData(h[1]));

    // It joins again at the group's time.
    ASSERT_EQ(0, CALL(TPLAY_SetSycGroup)(h[2], 3));
    const auto vecJoined = fnSettledInStep({0, 1, 2});
    EXPECT_EQ(vecOthers[0], vecJoined[2]);

    // One picture back on member 0 alone, then the group follows it there.
    ASSERT_EQ(0, CALL(TPLAY_FileOneByOneBack)(h[0]));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(vecOthers[0] - 40, SpecialData(h[0]));
    EXPECT_EQ(vecOthers[1], SpecialData(h[1])) << "the others stay until told";
    ASSERT_EQ(0, CALL(TPLAY_NotifySyncPosition)(h[0]));
    const auto vecSynced = fnSettledInStep({0, 1, 2});
    EXPECT_EQ(vecOthers[0] - 40, vecSynced[0]);
    EXPECT_EQ(vecOthers[0] - 40, vecSynced[2]);

    // Speed set on one member is every member's: 16x on member 1 leaves no
    // faster step to the others; 1x again from member 2.
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, CALL(TPLAY_Fast)(h[1]));
    }
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(-1, CALL(TPLAY_Fast)(h[i])) << "member " << i << " is not at 16x";
        EXPECT_EQ(ZPP_ERR_PARAM, CALL(TPLAY_GetLastError)());
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(0, CALL(TPLAY_Slow)(h[2]));
    }
    for (std::size_t i : {0u, 1u}) {
        ASSERT_EQ(0, CALL(TPLAY_Fast)(h[i]));
        ASSERT_EQ(0, CALL(TPLAY_Slow)(h[i]));
    }

    // Member 1 is freed while the group plays: the others play to their end.
    ASSERT_EQ(0, CALL(TPLAY_Play)(h[0], nullptr));
    ASSERT_TRUE(log.WaitFor([&] { return log.vecShown[0] > vecShownPaused[0] + 20; }));
    EXPECT_EQ(0, CALL(TPLAY_FreePlayHandle)(h[1]));
    const int nShown0 = log.Shown(0);
    const int nShown2 = log.Shown(2);
    ASSERT_TRUE(log.WaitFor([&] { return log.vecEnds[0] > 0 && log.vecEnds[2] > 0; }));
    EXPECT_GT(log.Shown(0), nShown0 + 50);
    EXPECT_GT(log.Shown(2), nShown2 + 50);
    EXPECT_EQ(-1, CALL(TPLAY_SetSycGroup)(h[0], -1));
    CALL(TPLAY_FreePlayHandle)(h[0]);
    CALL(TPLAY_FreePlayHandle)(h[2]);
}

// Two live channels of the same recording time, one fed 0.4 s after the
// other: the late one does not hold the first back, never shows a picture
// ahead of the group clock, and once it has caught up the two stay within
// one frame interval.
TEST_F(ZentSyncTest, LiveMembersKeepToTheGroupClock)
{
    const SMedia media{kInstantMs * 1000, SClip{25, 75, -1, -1, ""}};
    const auto stream = MakeNativeStream(MakeClip(m_dir.Path(), "live.mp4", media.clip));
    ASSERT_FALSE(stream.empty());
    SGroupLog log(2);
    std::vector<SMemberRef> vecRefs = {{&log, 0}, {&log, 1}};
    std::vector<int> h;
    for (int i = 0; i < 2; ++i) {
        h.push_back(CALL(TPLAY_GetPlayHandle)(nullptr));
        std::vector<unsigned char> vecHead(stream.begin(), stream.begin() + 40);
        ASSERT_EQ(0, CALL(TPLAY_OpenStream)(h.back(), vecHead.data(), 40, 0));
        ASSERT_EQ(0, CALL(TPLAY_SetDisplayCallBackYUV)(h.back(), reinterpret_cast<void*>(&OnMemberShown),
                                                       &vecRefs[static_cast<std::size_t>(i)]));
        ASSERT_EQ(0, CALL(TPLAY_SetGlobalBaseTime)(h.back(), Base(2024, 5, 1, 10, 0, 0, 0)));
        ASSERT_EQ(0, CALL(TPLAY_SetSycGroup)(h.back(), 4));
        log.vecBaseUs[static_cast<std::size_t>(i)] = kInstantMs * 1000;
    }
    FeedStream(h[0], stream, 4096, false, 1);
    ASSERT_TRUE(log.WaitFor([&] { return log.vecShown[0] >= 10; }));
    FeedStream(h[1], stream, 4096, false, 1);
    ASSERT_TRUE(log.WaitFor([&] {
        return log.vecCurrent[0] >= media.nStartUs + 74 * 40000 && log.vecCurrent[1] >= media.nStartUs + 74 * 40000;
    }));
    std::lock_guard<std::mutex> lock(log.mtx);
    // Once caught up, the members stay within a frame interval, a picture
    // shown up to one interval of real time late counting as on time, and a
    // few comparisons may miss even that (the scheduler's share on a loaded
    // machine, as for files).
    bool bCaughtUp = false;
    long long nCompared = 0;
    long long nApart = 0;
    std::string strFirst;
    for (std::size_t i = 0; i < log.vecEvents.size(); ++i) {
        const auto& ev = log.vecEvents[i];
        const std::size_t nOtherMember = static_cast<std::size_t>(1 - ev.nMember);
        if (ev.nMember == 1) {
            EXPECT_LE(ev.nWallUs, ev.vecOthers[nOtherMember] + media.IntervalUs()) << "ahead of the group clock";
        }
        // Caught up by what was on screen together (a catch-up burst is not
        // near the other member just because it passes its time).
        const long long nShown = ev.vecOthers[nOtherMember];
        bCaughtUp = bCaughtUp || (nShown != SGroupLog::kNone && std::llabs(ev.nWallUs - nShown) <= media.IntervalUs());
        const long long nOther = OtherAt(log, i, nOtherMember, media.IntervalUs());
        if (bCaughtUp) {
            ++nCompared;
            if (std::llabs(ev.nWallUs - nOther) > media.IntervalUs() && ++nApart == 1) {
                strFirst = "member " + std::to_string(ev.nMember) + " showed " + std::to_string(ev.nWallUs) +
                           " while the other showed " + std::to_string(nOther);
            }
        }
    }
    EXPECT_TRUE(bCaughtUp);
    EXPECT_LE(nApart * 100, nCompared * kLatePercent) << nApart << " of " << nCompared << ", the first: " << strFirst;
    for (int i : h) {
        CALL(TPLAY_FreePlayHandle)(i);
    }
}

}  // namespace tolmtest
