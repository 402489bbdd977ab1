// COwnedMutex: a mutex that, in debug builds, knows which thread holds it, so
// a function that needs its caller to hold the lock can assert so
// (ZPP_ASSERT_HELD). Release builds keep a plain mutex and drop the check.
// It locks like std::mutex (std::lock_guard, std::unique_lock) but does not
// serve std::condition_variable: a lock waited on there stays a std::mutex.
#ifndef ZPP_OWNED_MUTEX_H
#define ZPP_OWNED_MUTEX_H

#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace zpp {

class COwnedMutex {
public:
    COwnedMutex() = default;
    COwnedMutex(const COwnedMutex&) = delete;
    COwnedMutex& operator=(const COwnedMutex&) = delete;

    void lock()
    {
        m_mtx.lock();
        Own();
    }
    bool try_lock()
    {
        if (!m_mtx.try_lock()) {
            return false;
        }
        Own();
        return true;
    }
    void unlock()
    {
        Disown();
        m_mtx.unlock();
    }

#ifndef NDEBUG
    // Only the holder itself can see its own id here.
    bool HeldHere() const
    {
        return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id();
    }

private:
    void Own()
    {
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Disown()
    {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
    }
    std::atomic<std::thread::id> m_owner{};
#else
private:
    void Own() {}
    void Disown() {}
#endif
    std::mutex m_mtx;
};

}  // namespace zpp

// A function whose caller must hold the lock says so at its top.
#define ZPP_ASSERT_HELD(mtx) assert((mtx).HeldHere())

#endif
