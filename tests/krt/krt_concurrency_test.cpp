// krt from many threads: start count, random numbers, per-thread last error,
// the mutex and the sharded reader/writer lock. Labelled "concurrency" for the ThreadSanitizer preset.
#include "krt/krt.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 8;

template <typename Fn>
void RunThreads(Fn fn)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back(fn, i);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
}

TEST(KrtConcurrency, InitFiniCountIsExact)
{
    std::atomic<int> failures{0};
    RunThreads([&](int) {
        for (int i = 0; i < 1000; ++i) {
            if (KRT_Init() != 0) {
                ++failures;
            }
        }
    });
    EXPECT_EQ(failures.load(), 0);
    RunThreads([&](int) {
        for (int i = 0; i < 1000; ++i) {
            if (KRT_Fini() != 0) {
                ++failures;
            }
        }
    });
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(KRT_Fini(), -1);
}

TEST(KrtConcurrency, RandFromManyThreads)
{
    std::atomic<int> outOfRange{0};
    RunThreads([&](int) {
        for (int i = 0; i < 20000; ++i) {
            const int value = KRT_Rand();
            if (value < 0) {
                ++outOfRange;
            }
        }
    });
    EXPECT_EQ(outOfRange.load(), 0);
}

TEST(KrtConcurrency, LastErrorIsPerThread)
{
    ASSERT_EQ(KRT_LoadDso(nullptr), nullptr);
    const int before = KRT_GetLastError();
    ASSERT_NE(before, 0);
    std::atomic<int> nonZero{0};
    RunThreads([&](int) {
        if (KRT_GetLastError() != 0) {
            ++nonZero;
        }
        (void)KRT_CloseFile(KRT_INVALID_FILE);
    });
    EXPECT_EQ(nonZero.load(), 0);
    // The failures in other threads did not touch this thread's value.
    EXPECT_EQ(KRT_GetLastError(), before);
}

TEST(KrtConcurrency, GuardSerialises)
{
    KRT_Mutex mutex;
    long counter = 0;  // guarded by mutex
    RunThreads([&](int) {
        for (int i = 0; i < 10000; ++i) {
            KRT_Guard guard(mutex);
            ++counter;
        }
    });
    EXPECT_EQ(counter, static_cast<long>(kThreads) * 10000);
    ASSERT_TRUE(mutex.TryLock());
    bool lockedElsewhere = true;
    std::thread([&] { lockedElsewhere = mutex.TryLock(); }).join();
    EXPECT_FALSE(lockedElsewhere);
    mutex.Unlock();
}

// Writers change two plain values in step; a reader must never see them
// apart, and no writer's change may be lost. More threads than shards, so
// some share a shard's counter.
TEST(KrtConcurrency, ShardedReadersSeeOnlyWholeWrites)
{
    KRT_ShardedRWMutex mutex;
    long first = 0;   // guarded by mutex
    long second = 0;  // guarded by mutex
    std::atomic<int> torn{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int i = 0; i < 70; ++i) {
        readers.emplace_back([&] {
            do {
                KRT_ShardedReadGuard guard(mutex);
                if (first != second) {
                    ++torn;
                }
            } while (!stop.load());
        });
    }
    RunThreads([&](int) {
        for (int i = 0; i < 300; ++i) {
            KRT_ShardedWriteGuard guard(mutex);
            ++first;
            ++second;
        }
    });
    stop.store(true);
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(first, static_cast<long>(kThreads) * 300);
    EXPECT_EQ(second, first);
}

}  // namespace
