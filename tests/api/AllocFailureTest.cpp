// The N-th allocation made by the library's own code fails, for N = 1, 2, ...
// until a whole scenario runs with none failing: start-up, handles, a parsed
// and recorded stream, transform input, callbacks fired by the plugin, the
// capability query and shut-down. No crash, no leak (LeakSanitizer at exit),
// every failure reported with its code, every port back with the plugin.
// Record writes fail the same way, write by write, through a file size limit.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <new>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "ModuleRange.h"
#include "NativeStream.h"
#include "RecordFile.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

// The process's allocator, armed by a test: counts the allocations whose
// caller lies in one of the watched modules and fails the one numbered
// g_lFailAt (0: none fails). Allocations of the test, the probe plugin and
// the C++ library on their own behalf are neither counted nor failed.
std::atomic<bool> g_bArmed{false};
std::atomic<long> g_lFailAt{0};
std::atomic<long> g_lCounted{0};
std::atomic<bool> g_bInjected{false};
SModuleRange g_aWatched[2];

bool FailThisOne(const void* pCaller)
{
    if (!g_bArmed.load(std::memory_order_relaxed)) {
        return false;
    }
    if (!g_aWatched[0].Contains(pCaller) && !g_aWatched[1].Contains(pCaller)) {
        return false;
    }
    if (g_lCounted.fetch_add(1) + 1 != g_lFailAt.load()) {
        return false;
    }
    g_bInjected = true;
    return true;
}

void* Allocate(std::size_t uSize)
{
    return std::malloc(uSize == 0 ? 1 : uSize);
}

}  // namespace

void* operator new(std::size_t uSize)
{
    void* p = FailThisOne(__builtin_return_address(0)) ? nullptr : Allocate(uSize);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new[](std::size_t uSize)
{
    void* p = FailThisOne(__builtin_return_address(0)) ? nullptr : Allocate(uSize);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
void* operator new(std::size_t uSize, const std::nothrow_t&) noexcept
{
    return FailThisOne(__builtin_return_address(0)) ? nullptr : Allocate(uSize);
}
void* operator new[](std::size_t uSize, const std::nothrow_t&) noexcept
{
    return FailThisOne(__builtin_return_address(0)) ? nullptr : Allocate(uSize);
}
// Over-aligned allocations (the blocks of instances' hot cells) come here.
void* operator new(std::size_t uSize, std::align_val_t eAlign)
{
    const std::size_t uAlign = static_cast<std::size_t>(eAlign);
    void* p = FailThisOne(__builtin_return_address(0))
                  ? nullptr
                  : std::aligned_alloc(uAlign, (uSize + uAlign - 1) / uAlign * uAlign);
    if (p == nullptr) {
        throw std::bad_alloc();
    }
    return p;
}
// Optimised builds inline these where the test news and deletes, and GCC,
// taking operator new for the standard one, calls free a mismatch: the
// operators above allocate with malloc, so free is the match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept
{
    std::free(p);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#pragma GCC diagnostic pop

namespace {

#if TOLM_TEST_HAS_MODULE_RANGE

void OnTrans(int, unsigned int, unsigned char* pData, unsigned int uLen, void* pUser)
{
    unsigned int uSum = 0;
    for (unsigned int i = 0; i < uLen; ++i) {
        uSum += pData[i];
    }
    *static_cast<unsigned int*>(pUser) += uSum;
}
void OnDraw(int, void*, void* pUser)
{
    ++*static_cast<int*>(pUser);
}

// One call of the scenario that failed, and how.
struct SFailure {
    std::string strCall;
    std::uint32_t uCode;
};

class FaultLoop : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_stream.Header();
        for (int i = 0; i < 12; ++i) {
            (void)(i % 4 == 0 ? m_stream.KeyFrame(900) : m_stream.PFrame(300));
        }
        m_init = TPLAY_FN(m_lib, TPLAY_Init);
        m_fini = TPLAY_FN(m_lib, TPLAY_Fini);
        m_lastError = TPLAY_FN(m_lib, TPLAY_GetLastError);
        g_aWatched[0] = FindModuleRange("stage/probe/" TOLM_TEST_LIBRARY_FILE);
        g_aWatched[1] = FindModuleRange("/" TOLM_TEST_PACKPARSE_FILE);
        ASSERT_NE(g_aWatched[0].uEnd, 0u) << "the library is loaded";
        ASSERT_NE(g_aWatched[1].uEnd, 0u) << "the packet parser is loaded";
    }

    // Runs the scenario once with the N-th allocation failing (0: none) and
    // returns the calls that failed. Whatever fails, the library ends shut
    // down with every port returned.
    std::vector<SFailure> RunScenario(long lFailAt);
    // A call's result: a failure is kept with the code it left.
    bool Check(const char* pszCall, bool bFailed, std::vector<SFailure>& vecFailures)
    {
        if (bFailed) {
            vecFailures.push_back({pszCall, m_lastError()});
        }
        return !bFailed;
    }

    CProbe m_probe{"probe"};
    CPlayctrlLib m_lib{"probe"};
    CTempDir m_dir;
    CNativeStream m_stream;
    decltype(&TPLAY_Init) m_init = nullptr;
    decltype(&TPLAY_Fini) m_fini = nullptr;
    decltype(&TPLAY_GetLastError) m_lastError = nullptr;
    // Every call from start-up to the end of the recording succeeded.
    bool m_bRecordingReported = false;
};

std::vector<SFailure> FaultLoop::RunScenario(long lFailAt)
{
    std::vector<SFailure> vecFailures;
    unsigned int uTransSum = 0;
    int iDraws = 0;
    const std::string strRecord = ToUtf8(m_dir / "alloc.rec");
    m_bRecordingReported = false;
    g_lCounted = 0;
    g_bInjected = false;
    g_lFailAt = lFailAt;
    g_bArmed = true;
    if (Check("TPLAY_Init", m_init() != 0, vecFailures)) {
        const int iStream = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        Check("TPLAY_GetPlayHandle(null)", iStream < 0, vecFailures);
        Check("TPLAY_SetFrameAnalyzeParam",
              TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iStream, 1 << 16, 1 << 12, 1 << 14, 0, 0, 1) != 0,
              vecFailures);
        Check("TPLAY_SetTransFormatCallback",
              TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(iStream, &OnTrans, &uTransSum) != 0, vecFailures);
        Bytes vecHead = m_stream.Head();
        if (Check("TPLAY_OpenStream", TPLAY_FN(m_lib, TPLAY_OpenStream)(iStream, vecHead.data(), 40, 1 << 20) != 0,
                  vecFailures)) {
            Check("TPLAY_Play", TPLAY_FN(m_lib, TPLAY_Play)(iStream, nullptr) != 0, vecFailures);
            // The recording joins late: it starts from the header packet and
            // the group cache, which only a parsed stream has.
            int iChunk = 0;
            for (Bytes& vecChunk : Chunks(m_stream.All(), 1000)) {
                if (iChunk++ == 3) {
                    Check("TPLAY_SaveFile", TPLAY_FN(m_lib, TPLAY_SaveFile)(iStream, strRecord.c_str()) != 0,
                          vecFailures);
                }
                Check("TPLAY_InputStreamData",
                      TPLAY_FN(m_lib, TPLAY_InputStreamData)(iStream, vecChunk.data(), vecChunk.size()) != 0,
                      vecFailures);
            }
            Check("TPLAY_CloseSaveFile", TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iStream) != 0, vecFailures);
            m_bRecordingReported = vecFailures.empty();
        }

        const int iBound = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)("zent");
        if (Check("TPLAY_GetPlayHandle(zent)", iBound < 0, vecFailures)) {
            Check("TPLAY_SetDrawCallback", TPLAY_FN(m_lib, TPLAY_SetDrawCallback)(iBound, &OnDraw, &iDraws) != 0,
                  vecFailures);
            for (const std::uint64_t uPort : m_probe.LivePorts()) {
                (void)m_probe.Fire(uPort, "Play_SetDrawCallback", 0);
            }
        }

        const int iTransform = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        Check("TPLAY_SetFrameAnalyzeParam",
              TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iTransform, 0, 0, 0, 0, 0, 1) != 0, vecFailures);
        Check("TPLAY_SetTransFormatCallback",
              TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(iTransform, &OnTrans, &uTransSum) != 0, vecFailures);
        Bytes vecPrivate = PrivateHead(80, "zent", 0xC200, 0xC000, 40, true);
        std::copy(vecHead.begin(), vecHead.end(), vecPrivate.begin() + 40);
        Check("TPLAY_InputTransformData(head)",
              TPLAY_FN(m_lib, TPLAY_InputTransformData)(iTransform, 1, vecPrivate.data(), vecPrivate.size()) != 0,
              vecFailures);
        Bytes vecData = m_stream.All();
        Check("TPLAY_InputTransformData(data)",
              TPLAY_FN(m_lib, TPLAY_InputTransformData)(iTransform, 2, vecData.data(), vecData.size()) != 0,
              vecFailures);

        TPLAY_SDK_ABILITY* pAbility = new TPLAY_SDK_ABILITY;
        Check("TPLAY_GetSdkAbility", TPLAY_FN(m_lib, TPLAY_GetSdkAbility)(pAbility) != 0, vecFailures);
        delete pAbility;

        Check("TPLAY_FreePlayHandle", TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iStream) != 0 && iStream >= 0, vecFailures);
        // The other handles go with the shut-down.
        Check("TPLAY_Fini", m_fini() != 0, vecFailures);
    }
    g_bArmed = false;
    return vecFailures;
}

TEST_F(FaultLoop, EveryAllocationOfAWholeScenarioFailsInTurn)
{
    // A run with nothing failing first: every call succeeds.
    const std::vector<SFailure> vecClean = RunScenario(0);
    for (const SFailure& stFailure : vecClean) {
        ADD_FAILURE() << stFailure.strCall << " failed without a failing allocation: " << std::hex << stFailure.uCode;
    }
    const long lAllocations = g_lCounted.load();
    ASSERT_GT(lAllocations, 100) << "the library's allocations are counted";
    // A recording whose calls all succeeded holds the whole stream, however
    // the allocations below them went: a loss is never reported as success.
    const fs::path pathRecord = m_dir / "alloc.rec";
    const Bytes vecCleanRecord = ReadAll(pathRecord);
    ASSERT_FALSE(ParseRecord(vecCleanRecord).empty());
    m_probe.Reset();

    // The codes a failing allocation may leave: memory; the plugin and
    // media head steps that report an allocation below them as theirs; a
    // decode id whose plugin could not be loaded at start-up (which still
    // succeeds); and a start-up that failed, after which no code can be read.
    const std::set<std::uint32_t> setAllowed = {TPLAY_ERR_ALLOC, TPLAY_ERR_PLUGIN, TPLAY_ERR_MEDIA_HEAD,
                                                TPLAY_ERR_HANDLE, TPLAY_ERR_DECODE_TYPE};
    std::map<std::string, int> mapFailedCalls;
    long lFailAt = 1;
    for (;; ++lFailAt) {
        const std::vector<SFailure> vecFailures = RunScenario(lFailAt);
        if (!g_bInjected) {
            for (const SFailure& stFailure : vecFailures) {
                ADD_FAILURE() << stFailure.strCall << " failed in the last run, where no allocation failed: 0x"
                              << std::hex << stFailure.uCode;
            }
            break;
        }
        for (const SFailure& stFailure : vecFailures) {
            ++mapFailedCalls[stFailure.strCall];
            const bool bStartUp = stFailure.strCall == "TPLAY_Init" && stFailure.uCode == TPLAY_ERR_NOT_INIT;
            EXPECT_TRUE(bStartUp || setAllowed.count(stFailure.uCode) == 1)
                << "allocation " << lFailAt << ": " << stFailure.strCall << " left 0x" << std::hex << stFailure.uCode;
        }
        if (m_bRecordingReported) {
            EXPECT_EQ(ReadAll(pathRecord), vecCleanRecord) << "allocation " << lFailAt;
        }
        fs::remove(pathRecord);
        // A start-up that failed leaves nothing to shut down.
        EXPECT_TRUE(m_probe.LivePorts().empty()) << "allocation " << lFailAt;
        const std::vector<std::string> vecViolations = m_probe.Violations();
        EXPECT_TRUE(vecViolations.empty()) << "allocation " << lFailAt << ": " << vecViolations.front();
        m_probe.Reset();
        m_probe.ForgetFreedPorts();
        ASSERT_LT(lFailAt, 2 * lAllocations) << "the loop ends";
    }
    for (const auto& [strCall, iCount] : mapFailedCalls) {
        std::printf("%-34s failed in %d runs\n", strCall.c_str(), iCount);
    }
    std::printf("%ld allocations failed in turn\n", lFailAt - 1);
}

#if TOLM_TEST_HAS_FILE_SIZE_LIMIT

// The record file stops taking bytes at each place a write begins or ends,
// in turn: the failing write is reported (TPLAY_ERR_FILE), and what reached
// the file is the recording's start with no frame missing in between.
TEST_F(FaultLoop, EveryRecordWriteFailsInTurn)
{
    auto open = TPLAY_FN(m_lib, TPLAY_OpenStream);
    auto input = TPLAY_FN(m_lib, TPLAY_InputStreamData);
    auto save = TPLAY_FN(m_lib, TPLAY_SaveFile);
    auto close = TPLAY_FN(m_lib, TPLAY_CloseSaveFile);
    ASSERT_EQ(m_init(), 0);
    const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 0, 0, 0, 0, 0, 1), 0);
    Bytes vecHead = m_stream.Head();
    ASSERT_EQ(open(iHandle, vecHead.data(), 40, 1 << 20), 0);
    std::vector<Bytes> vecExpected;
    for (std::size_t i = 0; i < m_stream.Count(); ++i) {
        vecExpected.push_back(m_stream.Frame(i));
    }

    // The places: after the head, after each frame, after the trailing head.
    std::vector<std::uint64_t> vecLimits = {0, 20, 40};
    for (const Bytes& vecFrame : vecExpected) {
        vecLimits.push_back(vecLimits.back() + vecFrame.size());
    }
    vecLimits.push_back(vecLimits.back() + 40);
    const std::uint64_t uFull = vecLimits.back();
    const std::size_t uPlaces = vecLimits.size();
    for (std::size_t i = 3; i + 1 < uPlaces; ++i) {
        vecLimits.push_back(vecLimits[i] + 7);  // inside the next frame
    }

    for (const std::uint64_t uLimit : vecLimits) {
        SCOPED_TRACE("limit " + std::to_string(uLimit));
        const fs::path path = m_dir / ("limit" + std::to_string(uLimit) + ".rec");
        std::vector<std::uint32_t> vecCodes;
        {
            CFileSizeLimit limit(uLimit);
            if (save(iHandle, ToUtf8(path).c_str()) != 0) {
                vecCodes.push_back(m_lastError());
            } else {
                for (Bytes& vecChunk : Chunks(m_stream.All(), 700)) {
                    if (input(iHandle, vecChunk.data(), vecChunk.size()) != 0) {
                        vecCodes.push_back(m_lastError());
                    }
                }
                if (close(iHandle) != 0) {
                    vecCodes.push_back(m_lastError());
                }
            }
        }
        EXPECT_EQ(vecCodes.empty(), uLimit >= uFull) << "a write that did not go is reported";
        for (const std::uint32_t uCode : vecCodes) {
            EXPECT_EQ(uCode, TPLAY_ERR_FILE);
        }
        const std::vector<Bytes> vecFrames = ParseRecord(ReadAll(path));
        ASSERT_LE(vecFrames.size(), vecExpected.size());
        for (std::size_t i = 0; i < vecFrames.size(); ++i) {
            EXPECT_EQ(vecFrames[i], vecExpected[i]) << "frame " << i;
        }
        // Nothing stays open: the next recording starts.
        EXPECT_EQ(close(iHandle), 0);
    }
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
    m_fini();
    EXPECT_TRUE(m_probe.Violations().empty());
}

#endif

#endif

}  // namespace
