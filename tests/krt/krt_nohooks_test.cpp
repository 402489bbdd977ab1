// krt built without KRT_TEST_HOOKS (as in a build without tests) ignores the
// test-only environment variable KRT_TEST_FAIL_INIT.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include "krt_test_util.h"

#ifdef KRT_TEST_HOOKS
#error "krt_nohooks_tests must be compiled without KRT_TEST_HOOKS"
#endif

namespace {

TEST(KrtNoHooks, FailInitVariableIgnored)
{
    krt_test::SetEnv("KRT_TEST_FAIL_INIT", "1");
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Fini(), -1);
    krt_test::UnsetEnv("KRT_TEST_FAIL_INIT");
}

}  // namespace
