#ifndef TOLM_PLUGININSTANCE_OWNED_MUTEX_H
#define TOLM_PLUGININSTANCE_OWNED_MUTEX_H

#include <atomic>
#include <cassert>
#include <thread>

#include "krt/krt.h"

// A mutex that knows which thread holds it: an application callback calling
// back into its own handle is told apart from another thread, instead of
// waiting for itself, and a function that needs its caller to hold the lock
// can assert so. Not a recursive mutex.
class COwnedMutex {
public:
    COwnedMutex() = default;
    COwnedMutex(const COwnedMutex&) = delete;
    COwnedMutex& operator=(const COwnedMutex&) = delete;

    void Lock()
    {
        m_mutex.Lock();
        m_owner.store(std::this_thread::get_id(), std::memory_order_relaxed);
    }
    void Unlock()
    {
        m_owner.store(std::thread::id(), std::memory_order_relaxed);
        m_mutex.Unlock();
    }
    // Only the holder itself can see its own id here.
    bool HeldHere() const { return m_owner.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

private:
    KRT_Mutex m_mutex;
    std::atomic<std::thread::id> m_owner{};
};

// Holds an owned mutex for a scope.
class COwnedGuard {
public:
    explicit COwnedGuard(COwnedMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~COwnedGuard() { m_mutex.Unlock(); }
    COwnedGuard(const COwnedGuard&) = delete;
    COwnedGuard& operator=(const COwnedGuard&) = delete;

private:
    COwnedMutex& m_mutex;
};

// Holds an owned mutex for a scope, unless this thread holds it already:
// then Held() is false, and the caller either refuses or goes on under the
// outer holder.
class CReentryGuard {
public:
    explicit CReentryGuard(COwnedMutex& mutex) : m_mutex(mutex), m_bHeld(!mutex.HeldHere())
    {
        if (m_bHeld) {
            m_mutex.Lock();
        }
    }
    ~CReentryGuard()
    {
        if (m_bHeld) {
            m_mutex.Unlock();
        }
    }
    CReentryGuard(const CReentryGuard&) = delete;
    CReentryGuard& operator=(const CReentryGuard&) = delete;
    bool Held() const { return m_bHeld; }

private:
    COwnedMutex& m_mutex;
    const bool m_bHeld;
};

// A function whose caller must hold the lock says so at its top; debug
// builds check it, release builds compile it away.
#define TOLM_ASSERT_HELD(mutex) assert((mutex).HeldHere())

#endif
