// A play plugin that does nothing, so a benchmark measures the library's own
// cost of forwarding a call. Built twice: with the ten entry points the
// benchmarks call, and (NOOP_ALL_ENTRY_POINTS) with every entry point, the
// rest answering zero.
#include <cstring>

// What leaves this plugin is its export list's choice, not the header's.
#ifndef TPLAY_PLUGIN_EXPORT
#define TPLAY_PLUGIN_EXPORT
#endif
#include "tolm_play_plugin.h"

#if defined(_WIN32)
#define NOOP_EXPORT extern "C" __declspec(dllexport)
#else
#define NOOP_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {
int g_iPorts[64];
int g_iNext = 0;
}  // namespace

namespace impl {

int Init(char* pszIdent)
{
    std::memcpy(pszIdent, "decodeid_zent", 13);
    return 0;
}
int Fini()
{
    return 0;
}
// Ports are handed out at set-up only, on one thread.
PLAY_PORT GetPlayHandle()
{
    return &g_iPorts[g_iNext++ % 64];
}
int FreePlayHandle(PLAY_PORT)
{
    return 0;
}
unsigned int GetLastError(PLAY_PORT)
{
    return 0;
}
unsigned int GetVolume(PLAY_PORT)
{
    return 50;
}
int Play(PLAY_PORT, void*)
{
    return 0;
}
int Stop(PLAY_PORT)
{
    return 0;
}
int OpenStream(PLAY_PORT, unsigned char*, unsigned int, uint64_t)
{
    return 0;
}
int InputStreamData(PLAY_PORT, unsigned char*, uint64_t)
{
    return 0;
}

}  // namespace impl

#ifdef NOOP_ALL_ENTRY_POINTS

namespace impl {

// Every other entry point: a template the functions above win against.
struct SNone {};
#define NOOP_FALLBACK(slot, name, ret, params, args) \
    template <class... TArgs>                        \
    SNone name(TArgs...)                             \
    {                                                \
        return SNone();                              \
    }
PLAY_PLUGIN_ENTRY_POINTS(NOOP_FALLBACK)
#undef NOOP_FALLBACK

template <class TResult>
TResult Answer(SNone)
{
    return TResult();
}
template <class TResult, class TValue>
TResult Answer(TValue value)
{
    return value;
}

}  // namespace impl

#define NOOP_ENTRY(slot, name, ret, params, args)  \
    NOOP_EXPORT ret Play_##name params             \
    {                                              \
        return impl::Answer<ret>(impl::name args); \
    }
PLAY_PLUGIN_ENTRY_POINTS(NOOP_ENTRY)
#undef NOOP_ENTRY

#else

NOOP_EXPORT int Play_Init(char* pszIdent)
{
    return impl::Init(pszIdent);
}
NOOP_EXPORT int Play_Fini()
{
    return impl::Fini();
}
NOOP_EXPORT PLAY_PORT Play_GetPlayHandle()
{
    return impl::GetPlayHandle();
}
NOOP_EXPORT int Play_FreePlayHandle(PLAY_PORT port)
{
    return impl::FreePlayHandle(port);
}
NOOP_EXPORT unsigned int Play_GetLastError(PLAY_PORT port)
{
    return impl::GetLastError(port);
}
NOOP_EXPORT unsigned int Play_GetVolume(PLAY_PORT port)
{
    return impl::GetVolume(port);
}
NOOP_EXPORT int Play_Play(PLAY_PORT port, void* hWnd)
{
    return impl::Play(port, hWnd);
}
NOOP_EXPORT int Play_Stop(PLAY_PORT port)
{
    return impl::Stop(port);
}
NOOP_EXPORT int Play_OpenStream(PLAY_PORT port, unsigned char* pHead, unsigned int uLen, uint64_t uBuf)
{
    return impl::OpenStream(port, pHead, uLen, uBuf);
}
NOOP_EXPORT int Play_InputStreamData(PLAY_PORT port, unsigned char* pData, uint64_t uLen)
{
    return impl::InputStreamData(port, pData, uLen);
}

#endif
