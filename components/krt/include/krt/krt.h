// krt: the portable runtime library. Every operating-system call the play
// control library makes for locks, random numbers, dynamic libraries and record
// files goes through here, so that a port is one source file per platform.
#ifndef KRT_KRT_H
#define KRT_KRT_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <shared_mutex>

// For the few thread-locals every exported call reaches: an offset from the
// thread pointer, where the default model asks the loader each time. The
// loader keeps room for such variables in libraries loaded later; these take
// a few bytes of it.
#if defined(__ELF__)
#define KRT_TLS_HOT __attribute__((tls_model("initial-exec")))
#else
#define KRT_TLS_HOT
#endif

// Start and stop the runtime. KRT_Init returns 0 on success; calls are counted
// (thread-safe), so every successful KRT_Init is matched by one KRT_Fini. A
// failed KRT_Init is not counted. KRT_Fini returns 0, or -1 when it has no
// matching successful KRT_Init.
// Test builds only (compiled with KRT_TEST_HOOKS, i.e. TOLM_TEST_HOOKS=ON):
// KRT_Init returns -1 while the environment variable KRT_TEST_FAIL_INIT is "1".
// Other builds ignore the variable.
int KRT_Init();
int KRT_Fini();

// Non-recursive mutex. Declared here, not per platform, because std::mutex is
// available on every toolchain we build with (including mingw-w64 posix).
class KRT_Mutex {
public:
    KRT_Mutex() = default;
    KRT_Mutex(const KRT_Mutex&) = delete;
    KRT_Mutex& operator=(const KRT_Mutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    bool TryLock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

// Scoped lock over a KRT_Mutex.
class KRT_Guard {
public:
    explicit KRT_Guard(KRT_Mutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~KRT_Guard() { m_mutex.Unlock(); }
    KRT_Guard(const KRT_Guard&) = delete;
    KRT_Guard& operator=(const KRT_Guard&) = delete;

private:
    KRT_Mutex& m_mutex;
};

// Reader/writer lock: any number of readers at once, or one writer. For
// lookups that every call makes and updates that are rare.
class KRT_RWMutex {
public:
    KRT_RWMutex() = default;
    KRT_RWMutex(const KRT_RWMutex&) = delete;
    KRT_RWMutex& operator=(const KRT_RWMutex&) = delete;

    void Lock() { m_mutex.lock(); }
    void Unlock() { m_mutex.unlock(); }
    void LockShared() { m_mutex.lock_shared(); }
    void UnlockShared() { m_mutex.unlock_shared(); }

private:
    std::shared_mutex m_mutex;
};

// Scoped writer lock over a KRT_RWMutex.
class KRT_WriteGuard {
public:
    explicit KRT_WriteGuard(KRT_RWMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~KRT_WriteGuard() { m_mutex.Unlock(); }
    KRT_WriteGuard(const KRT_WriteGuard&) = delete;
    KRT_WriteGuard& operator=(const KRT_WriteGuard&) = delete;

private:
    KRT_RWMutex& m_mutex;
};

// Scoped reader lock over a KRT_RWMutex.
class KRT_ReadGuard {
public:
    explicit KRT_ReadGuard(KRT_RWMutex& mutex) : m_mutex(mutex) { m_mutex.LockShared(); }
    ~KRT_ReadGuard() { m_mutex.UnlockShared(); }
    KRT_ReadGuard(const KRT_ReadGuard&) = delete;
    KRT_ReadGuard& operator=(const KRT_ReadGuard&) = delete;

private:
    KRT_RWMutex& m_mutex;
};

// Reader/writer lock for lookups that many threads make at once: a reader
// writes only one counter of kShards (picked once per thread, round robin),
// each on a cache line of its own, so readers on different threads never
// write a shared line. A writer raises a flag and waits until every counter
// has drained; a reader that meets the flag steps back and waits for it to
// fall. Writers wait by yielding, so keep both kinds of section short.
class KRT_ShardedRWMutex {
public:
    KRT_ShardedRWMutex() = default;
    KRT_ShardedRWMutex(const KRT_ShardedRWMutex&) = delete;
    KRT_ShardedRWMutex& operator=(const KRT_ShardedRWMutex&) = delete;

    void Lock();
    void Unlock();
    // Returns the shard to hand to UnlockShared.
    unsigned LockShared()
    {
        const unsigned uShard = ThreadShard();
        std::atomic<std::uint32_t>& uReaders = m_aShards[uShard].m_uReaders;
        // The counter is raised before the flag is read, and the writer raises
        // the flag before it reads the counters: one of the two sees the other.
        uReaders.fetch_add(1, std::memory_order_seq_cst);
        if (m_bWriting.load(std::memory_order_seq_cst)) {
            WaitForWriter(uReaders);
        }
        return uShard;
    }
    void UnlockShared(unsigned uShard) { m_aShards[uShard].m_uReaders.fetch_sub(1, std::memory_order_release); }

private:
    static constexpr unsigned kShards = 64;
    struct alignas(64) SShard {
        std::atomic<std::uint32_t> m_uReaders{0};
    };

    // The calling thread's shard, the same on every call from that thread.
    static unsigned ThreadShard()
    {
        const unsigned uShard = t_uShard;
        return uShard != ~0u ? uShard : AssignShard();
    }
    static unsigned AssignShard();
    // Backs out of uReaders while a writer holds the lock and raises it again
    // once the writer is gone.
    void WaitForWriter(std::atomic<std::uint32_t>& uReaders);

    // All bits set: the thread has not taken a lock yet. Inline, so that
    // reaching it takes no call.
    static inline thread_local unsigned t_uShard KRT_TLS_HOT = ~0u;

    SShard m_aShards[kShards];
    alignas(64) std::atomic<bool> m_bWriting{false};
    std::mutex m_mutexWriters;  // one writer at a time
};

// Scoped reader lock over a KRT_ShardedRWMutex.
class KRT_ShardedReadGuard {
public:
    explicit KRT_ShardedReadGuard(KRT_ShardedRWMutex& mutex) : m_mutex(mutex), m_uShard(mutex.LockShared()) {}
    ~KRT_ShardedReadGuard() { m_mutex.UnlockShared(m_uShard); }
    KRT_ShardedReadGuard(const KRT_ShardedReadGuard&) = delete;
    KRT_ShardedReadGuard& operator=(const KRT_ShardedReadGuard&) = delete;

private:
    KRT_ShardedRWMutex& m_mutex;
    unsigned m_uShard;
};

// Scoped writer lock over a KRT_ShardedRWMutex.
class KRT_ShardedWriteGuard {
public:
    explicit KRT_ShardedWriteGuard(KRT_ShardedRWMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
    ~KRT_ShardedWriteGuard() { m_mutex.Unlock(); }
    KRT_ShardedWriteGuard(const KRT_ShardedWriteGuard&) = delete;
    KRT_ShardedWriteGuard& operator=(const KRT_ShardedWriteGuard&) = delete;

private:
    KRT_ShardedRWMutex& m_mutex;
};

// Pseudo-random number in [0, 2147483647]; safe to call from any thread. Seeded
// once per process from std::random_device (the clock when that fails). Not
// for cryptographic use.
int KRT_Rand();

// Dynamic libraries. A failed load and a missing symbol both yield null.
// Paths are UTF-8. A null or empty path yields null (it never means the main
// program). On POSIX a library is loaded with RTLD_NOW | RTLD_LOCAL, and a
// failed load or lookup sets the last error to ENOENT (dlerror has no number).
// On Windows a library given by its full path finds the libraries it depends
// on in its own folder first (LOAD_WITH_ALTERED_SEARCH_PATH), and a path that
// is not valid UTF-8 loads nothing.
void* KRT_LoadDso(const char* pszPath);
void* KRT_GetDsoSym(void* hDso, const char* pszSymbol);
int KRT_UnloadDSo(void* hDso);  // 0 on success, -1 on failure or null handle

// Files. The handle is an integer; KRT_INVALID_FILE (all bits set) marks
// failure. Paths are UTF-8. The open flags combine as a bit set; READ and/or
// WRITE is required, TRUNCATE needs WRITE, unknown bits are refused (EINVAL).
// READ | WRITE | CREATE | TRUNCATE (23) opens a record file for writing.
// Handles are not inherited by child processes. A handle that is not one
// (e.g. KRT_INVALID_FILE) fails with EBADF on POSIX.
typedef std::intptr_t KRT_FILE;
#define KRT_INVALID_FILE (static_cast<KRT_FILE>(-1))
enum {
    KRT_FILE_READ = 0x01,
    KRT_FILE_WRITE = 0x02,
    KRT_FILE_CREATE = 0x04,   // create the file when it does not exist
    KRT_FILE_APPEND = 0x08,   // every write goes to the end of the file
    KRT_FILE_TRUNCATE = 0x10  // an existing file starts empty
};
// nMode: permission bits for a created file; 0 means the platform default
// (0666 less the umask on POSIX).
KRT_FILE KRT_OpenFile(const char* pszPath, int nFlags, int nMode);
// Writes nLen bytes, continuing after partial writes and interruptions;
// *pnWritten (when not null) receives the count written. Returns 0 when all
// bytes were written, -1 otherwise (e.g. disk full or file size limit, with
// *pnWritten holding the bytes that did reach the file).
int KRT_WriteFile(KRT_FILE hFile, const void* pData, unsigned int nLen, unsigned int* pnWritten);
// Reads up to nLen bytes in one call (a short count is not an error); returns
// the count read, 0 at end of file, -1 on error.
int KRT_ReadFile(KRT_FILE hFile, void* pData, unsigned int nLen);
int KRT_CloseFile(KRT_FILE hFile);  // 0 on success, -1 on failure
// The platform's error number of the calling thread's last failed file or
// library call (errno on POSIX, GetLastError on Windows); 0 when none failed.
// Successful calls leave it unchanged. Invalid arguments (null pointers) give
// EINVAL on POSIX.
int KRT_GetLastError();

// Strings and memory. The comparisons are strcmp/strncmp with null allowed: a
// null pointer sorts before every string (also ""), two nulls are equal, and
// KRT_Strncmp with n == 0 is always 0.
int KRT_Strcmp(const char* a, const char* b);
int KRT_Strncmp(const char* a, const char* b, std::size_t n);
// Copies at most n characters of src and always terminates: dst must hold n + 1
// bytes. Unlike strncpy it does not pad with zeros, reads src no further than
// n characters, and allows overlap. A null src gives "". Returns dst (null
// when dst is null).
char* KRT_Strncpy(char* dst, const char* src, std::size_t n);
void KRT_ZeroMemory(void* p, std::size_t n);  // no-op for null p

// Byte order: host to network (big-endian) and back, on any host.
std::uint32_t KRT_Htonl(std::uint32_t v);
std::uint32_t KRT_Ntohl(std::uint32_t v);
std::uint16_t KRT_Htons(std::uint16_t v);
std::uint16_t KRT_Ntohs(std::uint16_t v);

#endif
