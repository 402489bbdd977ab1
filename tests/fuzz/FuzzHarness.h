// What the fuzz targets of the library share: the library of the probe's
// stage loaded as an application loads it, the probe plugin it loads, a
// scratch directory, generators of heads and streams that get past the
// library's checks, and the probe's contract as an oracle beside the
// sanitizers.
#ifndef TOLM_TEST_FUZZ_HARNESS_H
#define TOLM_TEST_FUZZ_HARNESS_H

#include <cstdint>
#include <string>
#include <vector>

#include "FuzzBytes.h"
#include "TestSupport.h"

// An export of the harness's library, looked up once per place of use.
#define FUZZ_FN(name)                                                                        \
    ([]() -> decltype(&name) {                                                               \
        static const auto pfnCached = TPLAY_FN(::tolmfuzz::CFuzzHarness::Get().Lib(), name); \
        return pfnCached;                                                                    \
    }())

namespace tolmfuzz {

class CFuzzHarness {
public:
    // The one harness of the process, initialised on first use.
    static CFuzzHarness& Get();

    tolmtest::CPlayctrlLib& Lib() { return m_lib; }
    tolmtest::CProbe& Probe() { return m_probe; }
    // A path in the scratch directory.
    std::string Path(const std::string& strName) const;

    // Frees the handles, then traps on a contract violation the probe saw or
    // a port it still has out; clears the probe's log for the next input.
    void Finish(const std::vector<int>& vecHandles);

    // A media head chosen by the input: a native head, a private head in
    // network form naming a decode id, a dahua head or plain bytes.
    static Bytes MakeHead(CFuzzBytes& in);
    // A stretch of native stream: frames of fuzzed kinds and sizes, now and
    // then damaged, optionally wrapped as RTP packets joined back to back.
    static Bytes MakeStream(CFuzzBytes& in, bool bRtp);

private:
    CFuzzHarness();

    // First, so that the log configuration is in place before the library loads.
    tolmtest::CTempDir m_dir;
    tolmtest::CProbe m_probe;
    tolmtest::CPlayctrlLib m_lib;
};

// Configures the library's log, through the environment, to make warnings
// but write none (the console would cost more than the calls); returns dir,
// which holds the configuration.
tolmtest::CTempDir& WithQuietLog(tolmtest::CTempDir& dir);

// A trans-format callback that reads every byte it is given.
void ReadAllTrans(int iPlayHandle, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser);

}  // namespace tolmfuzz

#endif
