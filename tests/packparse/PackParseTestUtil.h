// The harness of the packet parser tests in one include.
#ifndef TOLM_TEST_PACKPARSE_UTIL_H
#define TOLM_TEST_PACKPARSE_UTIL_H

#include <cctype>
#include <string>

#include <gtest/gtest.h>

#include "Chunking.h"
#include "ParserHandle.h"
#include "TestStream.h"

namespace pptest {

// The test name of a case with a strName: its letters and digits, '_' for the rest.
template <typename TCase>
std::string CaseName(const ::testing::TestParamInfo<TCase>& info)
{
    std::string str;
    for (char c : info.param.strName) {
        str += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return str;
}

}  // namespace pptest

#endif
