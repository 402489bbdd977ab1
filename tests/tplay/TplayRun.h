// tplay run as a program, the way the tplay tests run it: its exit status
// and what it printed. TPLAY_TEST_BINARY names the binary under test.
#ifndef TOLM_TEST_TPLAY_RUN_H
#define TOLM_TEST_TPLAY_RUN_H

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "Process.h"
#include "UdpPort.h"

namespace tolmtest {

struct SRun {
    int nStatus = -1;
    std::string strOut;
    std::string strErr;
};

inline std::ostream& operator<<(std::ostream& os, const SRun& st)
{
    return os << "\nexit status " << st.nStatus << "\n--- stdout\n" << st.strOut << "--- stderr\n" << st.strErr;
}

inline SRun Tplay(const std::vector<std::string>& vecArgs)
{
    std::vector<std::string> vecArgv = {TPLAY_TEST_BINARY};
    vecArgv.insert(vecArgv.end(), vecArgs.begin(), vecArgs.end());
    SRun st;
    st.nStatus = RunProcess(vecArgv, &st.strOut, &st.strErr);
    return st;
}

struct SRecordRun {
    SRun stRecord;
    SRun stServe;
};

// tplay record listening on a free loopback port while tplay serve sends
// the native file there; vecExtra: more options of record (after a
// --duration of its own).
inline SRecordRun RecordWhileServing(const std::filesystem::path& pathNative, const std::filesystem::path& pathRecord,
                                     bool bRtp, const std::vector<std::string>& vecExtra = {"--duration", "3"})
{
    const int nPort = FreeUdpPort();
    EXPECT_GT(nPort, 0);
    const std::string strUrl = "udp://127.0.0.1:" + std::to_string(nPort);

    std::vector<std::string> vecRecord = {"record", "--listen", strUrl, "-o", pathRecord.u8string()};
    vecRecord.insert(vecRecord.end(), vecExtra.begin(), vecExtra.end());
    std::vector<std::string> vecServe = {"serve", pathNative.u8string(), "--to", strUrl};
    if (bRtp) {
        vecRecord.push_back("--rtp");
        vecServe.push_back("--rtp");
    }
    SRun stRecord;
    std::atomic<bool> bRecordDone{false};
    std::thread recorder([&] {
        stRecord = Tplay(vecRecord);
        bRecordDone = true;
    });
    // The sender starts once the recorder's socket is bound: from then on the
    // socket keeps what comes, while the recorder still starts the library.
    const auto tGiveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!UdpPortBound(nPort) && !bRecordDone && std::chrono::steady_clock::now() < tGiveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    SRecordRun st;
    st.stServe = Tplay(vecServe);
    recorder.join();
    st.stRecord = stRecord;
    return st;
}

}  // namespace tolmtest

#endif
