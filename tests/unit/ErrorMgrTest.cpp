/*
 * Checks that a CErrorMgr keeps one last-error code per thread and that reading a code hands it
 * out once, leaving 0 behind. Each test builds its own manager, so no code carries over from one
 * to the next. Entry counts are checked beside the codes, because an entry stays after its code
 * has been read.
 */
#include <thread>

#include <gtest/gtest.h>

#include "ErrorMgr.h"

namespace {

TEST(ErrorMgr, ReadReturnsTheStoredCodeOnceThenZero)
{
    CErrorMgr mgr;
    EXPECT_EQ(mgr.GetLastError(), 0u) << "a thread with no entry reads 0";
    mgr.SetLastError(0x0E482733u);
    mgr.SetLastError(0x0E482711u);
    EXPECT_EQ(mgr.GetLastError(), 0x0E482711u) << "a later store overwrites an earlier one";
    EXPECT_EQ(mgr.GetLastError(), 0u);
    EXPECT_EQ(mgr.GetEntryCount(), 1u) << "reading keeps the entry";
}

TEST(ErrorMgr, ThreadsSeeOnlyTheirOwnCodes)
{
    CErrorMgr mgr;
    mgr.SetLastError(1);
    // 99 is a value no read here can give, so a read that was skipped would show up in the checks.
    std::uint32_t uOtherFirst = 99;
    std::uint32_t uOtherSecond = 99;
    std::thread other([&] {
        uOtherFirst = mgr.GetLastError();
        mgr.SetLastError(2);
        uOtherSecond = mgr.GetLastError();
    });
    // The join makes both captured values visible to this thread before they are compared.
    other.join();
    EXPECT_EQ(uOtherFirst, 0u);
    EXPECT_EQ(uOtherSecond, 2u);
    EXPECT_EQ(mgr.GetLastError(), 1u);
    EXPECT_EQ(mgr.GetEntryCount(), 2u) << "entries outlive their threads";
}

TEST(ErrorMgr, ClearForgetsEveryThread)
{
    CErrorMgr mgr;
    mgr.SetLastError(5);
    std::thread([&] { mgr.SetLastError(6); }).join();
    mgr.Clear();
    EXPECT_EQ(mgr.GetEntryCount(), 0u);
    EXPECT_EQ(mgr.GetLastError(), 0u);
    EXPECT_EQ(mgr.GetEntryCount(), 0u) << "reading makes no entry";
    // A thread that stores again has an entry again; the others still have none.
    mgr.SetLastError(7);
    EXPECT_EQ(mgr.GetEntryCount(), 1u);
    EXPECT_EQ(mgr.GetLastError(), 7u);
    std::uint32_t uOther = 99;
    std::thread([&] { uOther = mgr.GetLastError(); }).join();
    EXPECT_EQ(uOther, 0u);
    EXPECT_EQ(mgr.GetEntryCount(), 1u);
}

}  // namespace
