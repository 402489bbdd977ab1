#ifndef TOLM_API_SINGLETON_H
#define TOLM_API_SINGLETON_H

#include <atomic>

#include "corebase/Noncopyable.h"
#include "krt/krt.h"

// Holder of one process-wide object, created on first use under the holder's
// own mutex and destroyed with the holder when the library is unloaded.
template <class T>
class CSingleton : public Base::CNoncopyable {
public:
    CSingleton() = default;

    // Inline where it is called: once created the object never changes, so
    // the common case is one load. The first use creates it, out of line.
    T& GetInstance()
    {
        T* pObj = m_owner.m_pObj.load(std::memory_order_acquire);
        return pObj != nullptr ? *pObj : Create();
    }

private:
    // Defined, and instantiated for the library's objects, in Singletons.cpp:
    // only there are their types complete.
    T& Create();

    struct COwner {
        std::atomic<T*> m_pObj{nullptr};
        ~COwner() { delete m_pObj.load(std::memory_order_acquire); }
    };
    // Declared before the mutex, so the mutex is destroyed just before the object.
    COwner m_owner;
    KRT_Mutex m_mutex;
};

#endif
