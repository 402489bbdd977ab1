// Counted start-up and shut-down, the current directory, the runtime start
// failure and the per-thread last error, through the real library.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

// Drives start-up, shut-down and the last-error call through function pointers taken from the
// loaded library, while a probe counts what reaches the plugins. No set-up step starts the
// library, so each test begins uninitialised and makes its own calls in the order it examines. The
// return value alone says little, so the tests read the plugin counts and the last error after
// each step. Per-thread behaviour needs a second thread that stays alive between steps, which the
// worker class supplies by running one function at a time and blocking the caller until it is
// done.
class Lifecycle : public ::testing::Test {
protected:
    CLogCapture m_log;  // before the library logs its first line
    CProbe m_probe{"probe"};
    CPlayctrlLib m_lib{"probe"};
    // Initialisers run in declaration order, so the function pointers must stay below m_lib, from
    // which they are fetched.
    decltype(&TPLAY_Init) Init = TPLAY_FN(m_lib, TPLAY_Init);
    decltype(&TPLAY_Fini) Fini = TPLAY_FN(m_lib, TPLAY_Fini);
    decltype(&TPLAY_GetLastError) LastError = TPLAY_FN(m_lib, TPLAY_GetLastError);
    decltype(&TPLAY_GetSdkVersion) Version = TPLAY_FN(m_lib, TPLAY_GetSdkVersion);
};

// Runs functions on one long-lived thread, so a test can come back to it.
class CWorker {
public:
    CWorker() : m_thread([this] { Loop(); }) {}
    // An empty function is the quit request. Run returns once the worker has set the flag, and
    // join then waits for Loop to leave.
    ~CWorker()
    {
        Run(nullptr);
        m_thread.join();
    }
    // Blocks until fn has run on the worker, so a lambda may capture the caller's locals by
    // reference. fn runs with m_mutex held and must not call Run on the same worker.
    void Run(std::function<void()> fn)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_fn = fn ? std::move(fn) : std::function<void()>([this] { m_bQuit = true; });
        m_bPending = true;
        m_cv.notify_all();
        m_cv.wait(lock, [this] { return !m_bPending; });
    }

private:
    void Loop()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_bQuit) {
            // The predicate is tested before sleeping, so a function posted before the thread gets
            // here is not missed.
            m_cv.wait(lock, [this] { return m_bPending; });
            m_fn();
            // Cleared before the notification, because the caller waits in Run for exactly this
            // change.
            m_bPending = false;
            m_cv.notify_all();
        }
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::function<void()> m_fn;
    bool m_bPending = false;
    bool m_bQuit = false;
    // Declared last: the thread starts in the constructor and uses the mutex, the condition
    // variable and both flags at once.
    std::thread m_thread;
};

TEST_F(Lifecycle, InitAndFiniAreCounted)
{
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(m_probe.Count("Play_Init"), 3) << "only the first TPLAY_Init starts the registry";

    EXPECT_EQ(Fini(), 0);
    EXPECT_EQ(LastError(), TPLAY_OK) << "still initialised after the first TPLAY_Fini";
    EXPECT_EQ(m_probe.Count("Play_Fini"), 0);

    EXPECT_EQ(Fini(), 0);
    // The count went 2, 1, 0, and the teardown came with the step to 0.
    EXPECT_EQ(m_probe.Count("Play_Fini"), 3);
    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
}

// Fini returns 0 whether or not it tears anything down, so the plugin counts and the last error
// have to tell the two apart.
TEST_F(Lifecycle, FiniFirstDrivesTheCountBelowZero)
{
    EXPECT_EQ(Fini(), 0);  // count -1, nothing torn down
    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);

    ASSERT_EQ(Init(), 0);  // -1 is not above zero: start-up runs, count 0
    EXPECT_EQ(m_probe.Count("Play_Init"), 3);
    EXPECT_EQ(LastError(), TPLAY_OK);

    EXPECT_EQ(Fini(), 0);  // count -1 again: no teardown
    EXPECT_EQ(m_probe.Count("Play_Fini"), 0);
    EXPECT_EQ(LastError(), TPLAY_OK) << "the library stays initialised";
}

TEST_F(Lifecycle, FullCyclesInOneProcessReloadThePlugins)
{
    for (int iCycle = 1; iCycle <= 3; ++iCycle) {
        ASSERT_EQ(Init(), 0);
        EXPECT_EQ(LastError(), TPLAY_OK) << "cycle " << iCycle;
        // The probe is not reset between cycles, so the counts add up: 3, then 6, then 9.
        EXPECT_EQ(m_probe.Count("Play_Init"), 3 * iCycle);
        EXPECT_EQ(Fini(), 0);
        EXPECT_EQ(m_probe.Count("Play_Fini"), 3 * iCycle);
        EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
    }
    EXPECT_TRUE(m_probe.Violations().empty());
}

TEST_F(Lifecycle, SdkVersionAnswersAtAnyTime)
{
    EXPECT_EQ(Version(), 0x02031308u);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(Version(), 0x02031308u);
    EXPECT_EQ(LastError(), TPLAY_OK) << "the version query stores nothing";
    Fini();
    EXPECT_EQ(Version(), 0x02031308u);
}

TEST_F(Lifecycle, StartUpEntersTheExecutableDirectoryOnce)
{
    CTempDir elsewhere;
    fs::current_path(elsewhere.Path());
    ASSERT_NE(fs::canonical(TOLM_TEST_EXE_DIR), fs::canonical(StageDir("probe")))
        << "the library must lie elsewhere than the executable";

    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(TOLM_TEST_EXE_DIR));

    // A counted TPLAY_Init does no start-up work.
    fs::current_path(elsewhere.Path());
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(fs::canonical(fs::current_path()), fs::canonical(elsewhere.Path()));
    // Leaves the temporary directory before its object is destroyed, since Windows cannot remove a
    // current directory.
    fs::current_path(TOLM_TEST_EXE_DIR);
}

TEST_F(Lifecycle, RuntimeStartFailureLeavesTheLibraryUninitialised)
{
    SetEnvVar("KRT_TEST_FAIL_INIT", "1");
    // EXPECT rather than ASSERT: a fatal failure would return here and leave the variable set for
    // later tests in the process.
    EXPECT_EQ(Init(), -1);
    UnsetEnvVar("KRT_TEST_FAIL_INIT");

    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
    EXPECT_EQ(m_probe.Count("Play_Init"), 0) << "no plugin is loaded";
    const auto lines = m_log.Find("TolmPlayCtrlWarn", "TPLAY_Init", "0x0e48273c krt init fail!");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].strLevel, "warning");
    EXPECT_FALSE(m_log.Contains("TolmPlayCtrlInfo", "TPLAY_Init", "KRT_Init"));

    // The count was left as it was, so the next TPLAY_Init starts up for real.
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(m_probe.Count("Play_Init"), 3);
    EXPECT_TRUE(m_log.Contains("TolmPlayCtrlInfo", "TPLAY_Init", "KRT_Init"));
    Fini();
    EXPECT_EQ(m_probe.Count("Play_Fini"), 3);
}

TEST_F(Lifecycle, LastErrorIsKeptPerThread)
{
    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
    ASSERT_EQ(Init(), 0);
    ASSERT_EQ(Init(), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(LastError(), 0u) << "reading resets the code";

    CWorker worker;
    // Starts at 1, so a function that never ran cannot pass for the expected 0.
    std::uint32_t uFirst = 1;
    std::uint32_t uAfterFini = 1;
    worker.Run([&] {
        uFirst = LastError();
        Fini();  // count 2 -> 1: stores TPLAY_OK for this thread only
    });
    EXPECT_EQ(uFirst, 0u) << "a new thread reads 0";
    EXPECT_EQ(LastError(), 0u) << "the other thread's store is not ours";
    // Must be the same worker: a new thread would read 0 whatever had been stored.
    worker.Run([&] { uAfterFini = LastError(); });
    EXPECT_EQ(uAfterFini, TPLAY_OK);

    // The worker stores again, then a full teardown forgets every entry.
    worker.Run([&] { Init(); });  // count 1 -> 2
    // The count stands at 2 after the worker's Init, so it takes both calls to reach the teardown.
    Fini();
    Fini();
    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
    ASSERT_EQ(Init(), 0);
    std::uint32_t uAfterRestart = 1;
    worker.Run([&] { uAfterRestart = LastError(); });
    EXPECT_EQ(uAfterRestart, 0u) << "the map was cleared at teardown";
    EXPECT_EQ(LastError(), TPLAY_OK);
    Fini();
}

}  // namespace
