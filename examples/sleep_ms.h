/* sleep_ms(ms): the examples' one platform difference. */
#ifndef EXAMPLES_SLEEP_MS_H
#define EXAMPLES_SLEEP_MS_H

#if defined(_WIN32)
#include <windows.h>
static void sleep_ms(int nMs)
{
    Sleep((DWORD)nMs);
}
#else
#include <time.h>
static void sleep_ms(int nMs)
{
    /* Splits the delay because tv_nsec must stay below one second: 1500 gives 1 s and 500000000
       ns. */
    struct timespec ts = {nMs / 1000, (nMs % 1000) * 1000000L};
    nanosleep(&ts, NULL);
}
#endif

#endif
