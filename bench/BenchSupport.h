// What the benchmarks that load the library share.
#ifndef TOLM_BENCH_SUPPORT_H
#define TOLM_BENCH_SUPPORT_H

#include <cstdio>
#include <cstdlib>

#include "krt/krt.h"

namespace tolmbench {

// A symbol of a loaded library; a benchmark without it cannot run.
inline void* Sym(void* hLib, const char* pszName)
{
    void* p = KRT_GetDsoSym(hLib, pszName);
    if (p == nullptr) {
        std::fprintf(stderr, "missing %s\n", pszName);
        std::exit(1);
    }
    return p;
}

}  // namespace tolmbench

#endif
