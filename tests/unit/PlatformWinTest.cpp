// The thread id the last errors are kept under is the system's own.
#include <windows.h>

#include <cstdint>
#include <thread>

#include <gtest/gtest.h>

#include "Platform.h"

namespace {

TEST(PlatformWin, ThreadIdIsTheSystemsThreadId)
{
    const std::uint32_t uMain = platform::GetCurrentThreadId();
    EXPECT_EQ(uMain, ::GetCurrentThreadId());
    std::uint32_t uOther = 0;
    DWORD dwOther = 0;
    std::thread([&] {
        uOther = platform::GetCurrentThreadId();
        dwOther = ::GetCurrentThreadId();
    }).join();
    EXPECT_EQ(uOther, dwOther);
    EXPECT_NE(uOther, uMain);
}

}  // namespace
