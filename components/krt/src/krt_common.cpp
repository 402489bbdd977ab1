// krt: the portable parts of the runtime (start count, random numbers, last
// error, strings, memory and byte order). Nothing here calls the operating
// system beyond the C++ standard library.
#include "krt/krt.h"

#include "krt_internal.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <random>
#include <thread>

namespace {

// ---- start count ----------------------------------------------------------

std::mutex g_initMutex;
int g_initCount = 0;  // guarded by g_initMutex

#ifdef KRT_TEST_HOOKS
// Test-only: KRT_TEST_FAIL_INIT=1 makes every KRT_Init fail, so that tests
// that load the real shared library can reach its start-failure path.
bool TestHookFailInit()
{
    const char* pszValue = std::getenv("KRT_TEST_FAIL_INIT");
    return pszValue != nullptr && std::strcmp(pszValue, "1") == 0;
}
#endif

// ---- random numbers -------------------------------------------------------

// One engine for the process, seeded on first use and guarded by a mutex.
class RandomSource {
public:
    RandomSource() : m_engine(MakeEngine()) {}

    int Next()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // mt19937 yields 32 random bits; keep the low 31 so the result is in
        // [0, 2147483647] and never negative.
        return static_cast<int>(m_engine() & 0x7FFFFFFFu);
    }

private:
    static std::mt19937 MakeEngine()
    {
        std::uint32_t seeds[4] = {0, 0, 0, 0};
        bool seeded = false;
        try {
            std::random_device device;
            for (std::uint32_t& seed : seeds) {
                seed = device();
            }
            seeded = true;
        } catch (...) {
            // No entropy source on this platform: fall back to the clocks.
        }
        if (!seeded) {
            const auto now =
                static_cast<std::uint64_t>(std::chrono::high_resolution_clock::now().time_since_epoch().count());
            const auto wall = static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            seeds[0] = static_cast<std::uint32_t>(now);
            seeds[1] = static_cast<std::uint32_t>(now >> 32);
            seeds[2] = static_cast<std::uint32_t>(wall);
            seeds[3] = static_cast<std::uint32_t>(wall >> 32);
        }
        std::seed_seq sequence(std::begin(seeds), std::end(seeds));
        return std::mt19937(sequence);
    }

    std::mutex m_mutex;
    std::mt19937 m_engine;  // guarded by m_mutex
};

RandomSource& GetRandomSource()
{
    static RandomSource source;  // thread-safe initialisation (C++11)
    return source;
}

// ---- last error -----------------------------------------------------------

thread_local int t_lastError = 0;

// ---- byte order -----------------------------------------------------------

// Network byte order is big-endian. Going through the bytes of the value makes
// these independent of the host's byte order; compilers turn them into a byte
// swap (or nothing) at -O1 and above.
std::uint32_t ToBigEndian32(std::uint32_t v)
{
    const unsigned char bytes[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint32_t result;
    std::memcpy(&result, bytes, sizeof(result));
    return result;
}

std::uint32_t FromBigEndian32(std::uint32_t v)
{
    unsigned char bytes[4];
    std::memcpy(bytes, &v, sizeof(bytes));
    return (static_cast<std::uint32_t>(bytes[0]) << 24) | (static_cast<std::uint32_t>(bytes[1]) << 16) |
           (static_cast<std::uint32_t>(bytes[2]) << 8) | static_cast<std::uint32_t>(bytes[3]);
}

std::uint16_t ToBigEndian16(std::uint16_t v)
{
    const unsigned char bytes[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    std::uint16_t result;
    std::memcpy(&result, bytes, sizeof(result));
    return result;
}

std::uint16_t FromBigEndian16(std::uint16_t v)
{
    unsigned char bytes[2];
    std::memcpy(bytes, &v, sizeof(bytes));
    return static_cast<std::uint16_t>((static_cast<unsigned>(bytes[0]) << 8) | bytes[1]);
}

}  // namespace

namespace krt_detail {

void SetLastError(int nError)
{
    t_lastError = nError;
}

}  // namespace krt_detail

// ---- start and stop -------------------------------------------------------

int KRT_Init()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
#ifdef KRT_TEST_HOOKS
    if (TestHookFailInit()) {
        return -1;  // not counted: no KRT_Fini follows a failed KRT_Init
    }
#endif
    if (g_initCount == 0) {
        // First start: create the random engine now rather than on the first
        // KRT_Rand call (which may sit on a time-critical path).
        GetRandomSource();
    }
    ++g_initCount;
    return 0;
}

int KRT_Fini()
{
    std::lock_guard<std::mutex> lock(g_initMutex);
    if (g_initCount <= 0) {
        return -1;  // unmatched: more KRT_Fini than successful KRT_Init calls
    }
    --g_initCount;
    return 0;
}

// ---- sharded reader/writer lock -------------------------------------------

namespace {

std::atomic<unsigned> g_uNextShard{0};

}  // namespace

unsigned KRT_ShardedRWMutex::AssignShard()
{
    t_uShard = g_uNextShard.fetch_add(1, std::memory_order_relaxed) % kShards;
    return t_uShard;
}

void KRT_ShardedRWMutex::WaitForWriter(std::atomic<std::uint32_t>& uReaders)
{
    do {
        uReaders.fetch_sub(1, std::memory_order_release);
        while (m_bWriting.load(std::memory_order_acquire)) {
            std::this_thread::yield();
        }
        uReaders.fetch_add(1, std::memory_order_seq_cst);
    } while (m_bWriting.load(std::memory_order_seq_cst));
}

void KRT_ShardedRWMutex::Lock()
{
    m_mutexWriters.lock();
    m_bWriting.store(true, std::memory_order_seq_cst);
    // Read in the same single order as the readers' counter and flag.
    for (SShard& stShard : m_aShards) {
        while (stShard.m_uReaders.load(std::memory_order_seq_cst) != 0) {
            std::this_thread::yield();
        }
    }
}

void KRT_ShardedRWMutex::Unlock()
{
    m_bWriting.store(false, std::memory_order_release);
    m_mutexWriters.unlock();
}

// ---- random numbers -------------------------------------------------------

int KRT_Rand()
{
    return GetRandomSource().Next();
}

// ---- last error -----------------------------------------------------------

int KRT_GetLastError()
{
    return t_lastError;
}

// ---- strings and memory ---------------------------------------------------

int KRT_Strcmp(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) {
        // Null sorts before every string (also the empty one); two nulls are equal.
        return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    }
    return std::strcmp(a, b);
}

int KRT_Strncmp(const char* a, const char* b, std::size_t n)
{
    if (n == 0) {
        return 0;  // no characters compared
    }
    if (a == nullptr || b == nullptr) {
        return (a == b) ? 0 : (a == nullptr ? -1 : 1);
    }
    return std::strncmp(a, b, n);
}

char* KRT_Strncpy(char* dst, const char* src, std::size_t n)
{
    if (dst == nullptr) {
        return nullptr;
    }
    std::size_t len = 0;
    if (src != nullptr) {
        // Never read src beyond n characters: it need not be terminated there.
        while (len < n && src[len] != '\0') {
            ++len;
        }
        std::memmove(dst, src, len);  // tolerates overlap, unlike strncpy
    }
    dst[len] = '\0';
    return dst;
}

void KRT_ZeroMemory(void* p, std::size_t n)
{
    if (p != nullptr && n != 0) {
        std::memset(p, 0, n);
    }
}

// ---- byte order -----------------------------------------------------------

std::uint32_t KRT_Htonl(std::uint32_t v)
{
    return ToBigEndian32(v);
}

std::uint32_t KRT_Ntohl(std::uint32_t v)
{
    return FromBigEndian32(v);
}

std::uint16_t KRT_Htons(std::uint16_t v)
{
    return ToBigEndian16(v);
}

std::uint16_t KRT_Ntohs(std::uint16_t v)
{
    return FromBigEndian16(v);
}
