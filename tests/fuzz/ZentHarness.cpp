/*
 * Ties the callbacks of one play handle to a CZentWatch and gives the fuzz targets a loaded
 * library, a snapshot check and a teardown. Attach registers static functions with the watch as
 * user pointer; those that track progress change a count or flag under m_mtx and then notify m_cv,
 * on which WaitEnd and WaitShown sleep. Because callbacks hold a bare pointer to the watch,
 * Finish, which stops the port, has to run while the watch is still alive. A broken expectation
 * ends in an abort or a trap, so the fuzzer records it as a crash.
 */
#include "ZentHarness.h"

#include <cstdlib>

#include <cstdio>
#include <cstring>

#include "FuzzHarness.h"
#include "NativeProgram.h"

namespace tolmfuzz {

void CZentWatch::Attach(int iHandle)
{
    (void)ZENT_FN(TPLAY_SetDecodeDataCallBack)(iHandle, &CZentWatch::OnDecode, this);
    (void)ZENT_FN(TPLAY_SetDisplayCallBackYUV)(iHandle, reinterpret_cast<void*>(&CZentWatch::OnShown), this);
    (void)ZENT_FN(TPLAY_SetFileEndCallback)(iHandle, &CZentWatch::OnEnd, this);
    (void)ZENT_FN(TPLAY_SetRunTimeInfoCallBack)(iHandle, 0, reinterpret_cast<void*>(&CZentWatch::OnRunTime), this);
    // Encrypted native packets: the seeds' key, and the callback that tells
    // of streams it does not open.
    std::uint8_t arrKey[sizeof(nativeprog::kFuzzKey)];
    std::memcpy(arrKey, nativeprog::kFuzzKey, sizeof(arrKey));
    (void)ZENT_FN(TPLAY_SetSecretKey)(iHandle, ZPP_CIPHER_AES128_CTR, arrKey, static_cast<int>(sizeof(arrKey)));
    (void)ZENT_FN(TPLAY_SetEncryptTypeCallBack)(iHandle, 0, reinterpret_cast<void*>(&CZentWatch::OnKey), this);
    (void)ZENT_FN(TPLAY_SetIVSDrawCallback)(iHandle, &CZentWatch::OnIvsDraw, this);
    (void)ZENT_FN(TPLAY_SetAdditionDataCallBack)(iHandle, ZPP_ADDITION_ALL,
                                                 reinterpret_cast<void*>(&CZentWatch::OnAddition), this);
}

void CZentWatch::OnIvsDraw(int, void* pData, void* pLen, void*, void*)
{
    // The length travels in the pointer argument itself, so it is converted back to an integer and
    // not dereferenced.
    const auto nLen = static_cast<std::intptr_t>(reinterpret_cast<std::uintptr_t>(pLen));
    // Null goes with 0 and a real pointer with 1 to ZPP_MAX_METADATA_BYTES; null with 16, or a
    // pointer with 0, aborts.
    if ((pData == nullptr) != (nLen == 0) || nLen < 0 || nLen > ZPP_MAX_METADATA_BYTES) {
        std::abort();  // the documented contract broken
    }
    ReadAll(pData, static_cast<int>(nLen));
}

void CZentWatch::OnAddition(int, int nKind, const void* pData, int nLen, long long, void*)
{
    if ((nKind != ZPP_ADDITION_JSON && nKind != ZPP_ADDITION_PRIVATE) || nLen < 0) {
        std::abort();
    }
    ReadAll(pData, nLen);
}

void CZentWatch::OnKey(int, int, int, void* pUser)
{
    auto* p = static_cast<CZentWatch*>(pUser);
    std::lock_guard<std::mutex> lock(p->m_mtx);
    // Neither wait looks at this count, so m_cv is not notified.
    ++p->m_nKeyCalls;
}

void CZentWatch::WaitEnd(unsigned uMs)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // The predicate is tested before sleeping, so an end that came earlier returns at once.
    m_cv.wait_for(lock, std::chrono::milliseconds(uMs), [this] { return m_bEnd || m_bFailed; });
}

void CZentWatch::WaitShown(int nPictures, unsigned uMs)
{
    std::unique_lock<std::mutex> lock(m_mtx);
    // Relative to the count at the call: with 5 shown and nPictures 1, the wait is for 6. The end
    // flag does not cut it short.
    const int nWant = m_nShown + nPictures;
    m_cv.wait_for(lock, std::chrono::milliseconds(uMs), [&] { return m_nShown >= nWant || m_bFailed; });
}

void CZentWatch::ReadAll(const void* pBuf, int nSize)
{
    // Every byte handed over is read, so a short buffer is the sanitizer's.
    const auto* p = static_cast<const volatile std::uint8_t*>(pBuf);
    std::uint8_t uSum = 0;
    for (int i = 0; p != nullptr && i < nSize; ++i) {
        // Reading through volatile keeps the compiler from dropping the loop, though the sum is
        // unused.
        uSum = static_cast<std::uint8_t>(uSum + p[i]);
    }
    (void)uSum;
}

void CZentWatch::OnDecode(int, void* pBuf, int nSize, void* pInfo, void*)
{
    ReadAll(pBuf, nSize);
    ReadAll(pInfo, static_cast<int>(sizeof(ZPP_FRAME_INFO)));
}

void CZentWatch::OnShown(int, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    ReadAll(pBuf, nSize);
    ReadAll(pInfo, static_cast<int>(sizeof(ZPP_FRAME_INFO)));
    auto* pWatch = static_cast<CZentWatch*>(pUser);
    {
        std::lock_guard<std::mutex> lock(pWatch->m_mtx);
        ++pWatch->m_nShown;
    }
    pWatch->m_cv.notify_all();
}

void CZentWatch::OnEnd(int, void* pUser)
{
    auto* pWatch = static_cast<CZentWatch*>(pUser);
    {
        std::lock_guard<std::mutex> lock(pWatch->m_mtx);
        pWatch->m_bEnd = true;
    }
    pWatch->m_cv.notify_all();
}

void CZentWatch::OnRunTime(int, ZPP_RUNTIME_INFO* p, void* pUser)
{
    // Statistics are routine; a report of another type counts as failure and releases both waits.
    if (p == nullptr || p->nType == ZPP_RUNTIME_STATS) {
        return;
    }
    auto* pWatch = static_cast<CZentWatch*>(pUser);
    {
        std::lock_guard<std::mutex> lock(pWatch->m_mtx);
        pWatch->m_bFailed = true;
    }
    pWatch->m_cv.notify_all();
}

CZentHarness& CZentHarness::Get()
{
    static CZentHarness harness;
    return harness;
}

// The comma expression runs WithQuietLog before the library is loaded. It may use m_dir because
// that member is declared, and so constructed, before m_lib.
CZentHarness::CZentHarness() : m_lib((WithQuietLog(m_dir), tolmtest::CPlayctrlLib::FromFile(TOLM_TEST_BUILD_LIBRARY)))
{
    if (TPLAY_FN(m_lib, TPLAY_Init)() != 0) {
        std::fprintf(stderr, "fuzz: TPLAY_Init failed\n");
        __builtin_trap();
    }
}

std::string CZentHarness::Path(const std::string& strName) const
{
    return tolmtest::ToUtf8(m_dir / strName);
}

void CZentHarness::Snapshot(int iHandle, bool bBmp)
{
    auto get = bBmp ? ZENT_FN(TPLAY_GetBMP) : ZENT_FN(TPLAY_GetJPEG);
    int nSize = 0;
    // Having no picture is a normal outcome, and sizes above 64 MiB are not allocated.
    if (get(iHandle, nullptr, 0, &nSize) == 0 || nSize <= 0 || nSize > (64 << 20)) {
        return;
    }
    Bytes vecImage(static_cast<std::size_t>(nSize));
    int nWritten = 0;
    // The second call may fail; only a success that reports a count outside 1 to nSize traps.
    if (get(iHandle, vecImage.data(), nSize, &nWritten) == 0 && (nWritten <= 0 || nWritten > nSize)) {
        std::fprintf(stderr, "fuzz: a snapshot of %d bytes in a buffer of %d\n", nWritten, nSize);
        __builtin_trap();
    }
}

void CZentHarness::Finish(int iHandle)
{
    // Stopped first: no callback runs once it returns, so the free cannot
    // meet one.
    (void)ZENT_FN(TPLAY_Stop)(iHandle);
    // Targets also come here when no handle was given out, so a refused free of a negative handle
    // is accepted.
    if (ZENT_FN(TPLAY_FreePlayHandle)(iHandle) != 0 && iHandle >= 0) {
        std::fprintf(stderr, "fuzz: handle %d could not be freed\n", iHandle);
        __builtin_trap();
    }
}

}  // namespace tolmfuzz
