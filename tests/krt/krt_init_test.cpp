// KRT_Init / KRT_Fini: counting, and the test-only start-failure control.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include "krt_test_util.h"

namespace {

// Only the test builds of krt look at this variable, so the tests that set it skip themselves when
// the hooks are not compiled in.
constexpr const char* kFailVar = "KRT_TEST_FAIL_INIT";

// The variable is cleared on both sides of each test, so neither a value inherited from the shell
// nor one left by a test that ended early can make a later KRT_Init fail.
class KrtInit : public ::testing::Test {
protected:
    void SetUp() override { krt_test::UnsetEnv(kFailVar); }
    void TearDown() override { krt_test::UnsetEnv(kFailVar); }
};

TEST_F(KrtInit, InitAndFiniSucceed)
{
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
}

TEST_F(KrtInit, FiniWithoutInitFails)
{
    EXPECT_EQ(KRT_Fini(), -1);
    // The count did not go negative: one start is matched by exactly one stop.
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Fini(), -1);
}

TEST_F(KrtInit, CallsAreCounted)
{
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(KRT_Init(), 0);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(KRT_Fini(), 0) << "stop " << i;
    }
    EXPECT_EQ(KRT_Fini(), -1);
}

TEST_F(KrtInit, RestartAfterFullStop)
{
    ASSERT_EQ(KRT_Init(), 0);
    ASSERT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_GE(KRT_Rand(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
}

TEST_F(KrtInit, TestHookFailsInitWithoutCounting)
{
    if (!KRT_TEST_EXPECT_HOOKS) {
        GTEST_SKIP() << "krt built without KRT_TEST_HOOKS (TOLM_TEST_HOOKS=OFF)";
    }
    krt_test::SetEnv(kFailVar, "1");
    EXPECT_EQ(KRT_Init(), -1);
    EXPECT_EQ(KRT_Init(), -1);
    // Failed starts were not counted.
    EXPECT_EQ(KRT_Fini(), -1);

    krt_test::UnsetEnv(kFailVar);
    // The same process must be able to start once the variable is gone, so an earlier refusal may
    // not be remembered.
    EXPECT_EQ(KRT_Init(), 0);
    EXPECT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Fini(), -1);
}

TEST_F(KrtInit, TestHookLeavesRunningCountAlone)
{
    if (!KRT_TEST_EXPECT_HOOKS) {
        GTEST_SKIP() << "krt built without KRT_TEST_HOOKS (TOLM_TEST_HOOKS=OFF)";
    }
    ASSERT_EQ(KRT_Init(), 0);
    // The variable is set while one start is outstanding: the refusal must neither raise the count
    // of 1 nor reset it.
    krt_test::SetEnv(kFailVar, "1");
    EXPECT_EQ(KRT_Init(), -1);
    krt_test::UnsetEnv(kFailVar);
    // Exactly the one successful start is outstanding.
    EXPECT_EQ(KRT_Fini(), 0);
    EXPECT_EQ(KRT_Fini(), -1);
}

TEST_F(KrtInit, TestHookNeedsExactlyOne)
{
    // "11" would expose a check of the first character alone, "yes" and "true" a loose truth test.
    // On Windows setting an empty value removes the variable, which must let the start succeed
    // too.
    for (const char* value : {"0", "", "yes", "11", "true"}) {
        krt_test::SetEnv(kFailVar, value);
        EXPECT_EQ(KRT_Init(), 0) << "KRT_TEST_FAIL_INIT='" << value << "'";
        EXPECT_EQ(KRT_Fini(), 0);
    }
}

}  // namespace
