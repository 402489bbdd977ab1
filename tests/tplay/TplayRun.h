// tplay run as a program, the way the tplay tests run it: its exit status
// and what it printed. TPLAY_TEST_BINARY names the binary under test.
#ifndef TOLM_TEST_TPLAY_RUN_H
#define TOLM_TEST_TPLAY_RUN_H

#include <ostream>
#include <string>
#include <vector>

#include "Process.h"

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

}  // namespace tolmtest

#endif
