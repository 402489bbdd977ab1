// Many threads storing and reading last errors while allocating, finding and
// freeing handles: run under ThreadSanitizer.
#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "ErrorMgr.h"
#include "PlayHandleMgr.h"
#include "PlayPlugin.h"

namespace {

TEST(Concurrency, LastErrorsAndHandlesFromManyThreads)
{
    CErrorMgr errorMgr;
    CPlayHandleMgr handleMgr;
    constexpr int kThreads = 16;
    constexpr int kRounds = 300;
    std::atomic<int> iFailures{0};
    // Sized before any thread starts, and thread t appends only to vecKept[t], so the lists need
    // no lock.
    std::vector<std::vector<int>> vecKept(kThreads);
    std::vector<std::thread> vecThreads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while earlier threads are still
        // running.
        vecThreads.emplace_back([&, t] {
            // Each thread stores its own code, 0x1000 to 0x100f, so a value leaking from another
            // thread is noticed.
            const std::uint32_t uMine = 0x1000u + static_cast<std::uint32_t>(t);
            for (int i = 0; i < kRounds; ++i) {
                errorMgr.SetLastError(uMine);
                const int iHandle = handleMgr.AllocHandle(boost::make_shared<CPlayPlugin>());
                boost::shared_ptr<CPlayPlugin> sp = handleMgr.FindHandle(iHandle);
                if (!sp) {
                    ++iFailures;
                }
                // The first read must return this thread's code and clear it, so the second must
                // give 0.
                if (errorMgr.GetLastError() != uMine || errorMgr.GetLastError() != 0u) {
                    ++iFailures;
                }
                // Keeps rounds 0, 3, ... 297, so 100 handles per thread and 1600 in all, while the
                // other 200 are freed to mix reuse with allocation.
                if (i % 3 == 0) {
                    vecKept[t].push_back(iHandle);
                } else {
                    handleMgr.FreeHandle(iHandle);
                    if (handleMgr.FindHandle(iHandle)) {
                        // Another thread may have been given the freed number.
                        continue;
                    }
                }
            }
        });
    }
    for (auto& th : vecThreads) {
        th.join();
    }
    EXPECT_EQ(iFailures.load(), 0);
    std::set<int> setAll;
    std::size_t uKept = 0;
    for (const auto& vec : vecKept) {
        uKept += vec.size();
        setAll.insert(vec.begin(), vec.end());
        for (int iHandle : vec) {
            EXPECT_TRUE(handleMgr.FindHandle(iHandle));
        }
    }
    // The set drops duplicates, so a number kept twice makes it smaller than uKept.
    EXPECT_EQ(setAll.size(), uKept) << "no handle was given to two instances";
    // Entries are counted per thread and must outlast both the clearing reads and the joined
    // threads.
    EXPECT_EQ(errorMgr.GetEntryCount(), static_cast<std::size_t>(kThreads));
    handleMgr.FreeAllHandles();
}

}  // namespace
