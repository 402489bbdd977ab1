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

    T& GetInstance()
    {
        // The first test takes no lock: once created the object never changes.
        T* pObj = m_owner.m_pObj.load(std::memory_order_acquire);
        if (pObj != nullptr) {
            return *pObj;
        }
        KRT_Guard guard(m_mutex);
        pObj = m_owner.m_pObj.load(std::memory_order_relaxed);
        if (pObj == nullptr) {
            // A throwing constructor frees the memory, leaves the holder empty
            // and lets the exception leave this accessor.
            pObj = new T();
            m_owner.m_pObj.store(pObj, std::memory_order_release);
        }
        return *pObj;
    }

private:
    struct COwner {
        std::atomic<T*> m_pObj{nullptr};
        ~COwner() { delete m_pObj.load(std::memory_order_acquire); }
    };
    // Declared before the mutex, so the mutex is destroyed just before the object.
    COwner m_owner;
    KRT_Mutex m_mutex;
};

#endif
