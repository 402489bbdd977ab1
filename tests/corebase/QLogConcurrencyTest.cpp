/*
 * Has several threads log numbered lines into one file at the same time, then reads the file back
 * and matches each line against the thread and index it names. One fixture method does the work,
 * and the tests differ only in when the configuration gets read. Order is checked per thread,
 * since lines of different threads may interleave freely.
 */
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "LogTestSupport.h"
#include "qlog/QLog.h"

namespace {

using qlogtest::ConfigPath;
using qlogtest::ReadLines;
using qlogtest::WriteText;

const int kThreads = 8;
const int kLinesPerThread = 300;

class QLogConcurrency : public qlogtest::CLogTest {
protected:
    enum EStart { READ_FIRST, FIRST_USE, REREADING };

    // Logs from several threads and checks every line arrived whole. The
    // configuration is read before the threads start, or found by their
    // first lines, or read again and again while they log.
    void LogFromThreads(EStart enStart)
    {
        const std::filesystem::path config = m_dir / "capture.conf";
        WriteText(config, CaptureConfig("info"));
        const std::string strConfig = ConfigPath(config);
        // No read happens here, so the configuration has to be found by the threads' first log
        // calls.
        if (enStart == FIRST_USE) {
            qlogtest::SetEnv("TOLM_PLAYCTRL_LOG_CONFIG", strConfig);
        } else {
            ASSERT_EQ(qlog::CTpConfig::ReadConfigFile(strConfig.c_str()), 0);
        }
        const bool bRereading = enStart == REREADING;

        const std::string strFiller(200, '#');
        std::atomic<int> nRunning{kThreads};
        std::atomic<int> nRereads{0};
        const int nRereadsBeforeSecondHalf = bRereading ? 10 : 0;
        std::vector<std::thread> vecThreads;
        for (int t = 0; t < kThreads; ++t) {
            // t is copied because the loop changes it; what is captured by reference stays alive
            // until the joins below.
            vecThreads.emplace_back([&, t] {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    // Holding back halfway makes sure the rereads meet running loggers.
                    while (i == kLinesPerThread / 2 && nRereads.load() < nRereadsBeforeSecondHalf) {
                        std::this_thread::yield();
                    }
                    qlog::QLogFormatLog(qlog::QLOG_INFO, "Cat", " t=%d i=%d %s", t, i, strFiller.c_str());
                }
                --nRunning;
            });
        }
        // Has to run before the joins, because the waiting threads need its count to go on. A
        // failed read is an EXPECT, not an ASSERT: returning here would destroy threads not yet
        // joined, which ends the process.
        while (bRereading && nRunning.load() > 0) {
            EXPECT_EQ(qlog::CTpConfig::ReadConfigFile(strConfig.c_str()), 0);
            ++nRereads;
        }
        for (std::thread& thread : vecThreads) {
            thread.join();
        }

        const std::vector<std::string> vecLines = ReadLines(m_logPath);
        EXPECT_EQ(vecLines.size(), static_cast<std::size_t>(kThreads * kLinesPerThread));
        std::vector<int> vecNext(kThreads, 0);
        for (const std::string& strLine : vecLines) {
            int t = -1;
            int i = -1;
            char szRest[256] = {};
            // The width 255 leaves room for the terminator in szRest.
            ASSERT_EQ(std::sscanf(strLine.c_str(), "info|Cat t=%d i=%d %255s", &t, &i, szRest), 3) << strLine;
            ASSERT_TRUE(t >= 0 && t < kThreads) << strLine;
            // Each thread's lines arrive in its own order, none lost, none torn.
            EXPECT_EQ(i, vecNext[t]) << strLine;
            vecNext[t] = i + 1;
            EXPECT_EQ(strLine, "info|Cat t=" + std::to_string(t) + " i=" + std::to_string(i) + " " + strFiller);
        }
    }
};

TEST_F(QLogConcurrency, LinesFromManyThreadsStayWhole)
{
    LogFromThreads(READ_FIRST);
}

TEST_F(QLogConcurrency, FirstLinesFromManyThreadsAllArrive)
{
    if (!IsFirstInProcess()) {
        GTEST_SKIP() << "needs a process of its own, as ctest runs it";
    }
    LogFromThreads(FIRST_USE);
}

TEST_F(QLogConcurrency, ReconfiguringWhileThreadsLogIsSafe)
{
    LogFromThreads(REREADING);
}

}  // namespace
