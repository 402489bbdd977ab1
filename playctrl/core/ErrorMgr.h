#ifndef TOLM_CORE_ERROR_MGR_H
#define TOLM_CORE_ERROR_MGR_H

#include <cstddef>
#include <cstdint>
#include <map>

#include "corebase/Noncopyable.h"
#include "krt/krt.h"

// The last error code of every thread that has called into the library.
// Entries live until Clear, which the last TPLAY_Fini calls.
class CErrorMgr : public Base::CNoncopyable {
public:
    // Stores uCode as the calling thread's last error.
    void SetLastError(std::uint32_t uCode);
    // The calling thread's last error, 0 when none; reading resets it to 0.
    std::uint32_t GetLastError();
    // Forgets every thread's entry.
    void Clear();
    std::size_t GetEntryCount();

private:
    std::map<std::uint32_t, std::uint32_t> m_mapLastError;
    KRT_Mutex m_mutex;
};

#endif
