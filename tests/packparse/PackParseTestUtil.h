// The harness of the packet parser tests in one include.
#ifndef TOLM_TEST_PACKPARSE_UTIL_H
#define TOLM_TEST_PACKPARSE_UTIL_H

#include "Chunking.h"
#include "ParserHandle.h"
#include "TestStream.h"

#endif
