/* A play plugin in as few entry points as makes it useful: it takes a
 * stream and hands every block it is given, unchanged, to the decode-data
 * callback, as a decoder would hand on its pictures. Everything else is left
 * out, and the library answers those calls with TPLAY_ERR_PLUGIN itself.
 *
 * The definitions must match tolm_play_plugin.h letter for letter: the
 * compiler refuses one that differs. */
#include <stdlib.h>
#include <string.h>

#include <tolm_play_plugin.h>

#define MP_OK 0u
#define MP_ERR_PORT 0x4D500001u  /* null port */
#define MP_ERR_ORDER 0x4D500002u /* input before the stream was opened and played */

typedef struct MP_PORT {
    int nId; /* the port's 32-bit value, given to callbacks first */
    int bOpen, bPlaying;
    PLAY_DECODE_DATA_CB pfnDecoded;
    void* pDecodedUser;
} MP_PORT;

/* The library calls from the application's threads, several ports at once:
 * the last error is kept per thread, as the library reads it right after a
 * failure on the same thread. */
static _Thread_local unsigned int t_nLastError;

static int Result(unsigned int nCode)
{
    t_nLastError = nCode;
    return nCode == MP_OK ? 0 : -1;
}

int Play_Init(char* pszIdent)
{
    /* Called once per decode id the library serves with this file (three
     * times, one image): the "zent" and "db33" ids need this identity. */
    strcpy(pszIdent, "decodeid_zent"); /* 14 bytes of the 15 */
    return 0;
}

int Play_Fini(void)
{
    return 0;
}

PLAY_PORT Play_GetPlayHandle(void)
{
    static _Atomic int s_nNext = 1;
    MP_PORT* p = calloc(1, sizeof(MP_PORT));
    if (p != NULL) {
        p->nId = s_nNext++;
    }
    return p;
}

int Play_FreePlayHandle(PLAY_PORT port)
{
    free(port);
    return Result(port != NULL ? MP_OK : MP_ERR_PORT);
}

unsigned int Play_GetLastError(PLAY_PORT port)
{
    (void)port;
    return t_nLastError;
}

int Play_GetPluginAbility(void* pAbility)
{
    memset(pAbility, 0, PLAY_PLUGIN_ABILITY_LEN);
    strcpy((char*)pAbility, "minimal plugin: blocks to the decode-data callback");
    return Result(MP_OK);
}

int Play_OpenStream(PLAY_PORT port, unsigned char* pHead, unsigned int nHeadLen, uint64_t nBufSize)
{
    MP_PORT* p = port;
    (void)pHead, (void)nHeadLen, (void)nBufSize; /* any head will do here */
    if (p == NULL) return Result(MP_ERR_PORT);
    p->bOpen = 1;
    return Result(MP_OK);
}

/* Sent unasked before every Play_OpenStream; taken and ignored. */
int Play_SetStreamOpenMode(PLAY_PORT port, unsigned int nMode)
{
    (void)nMode;
    return Result(port ? MP_OK : MP_ERR_PORT);
}
int Play_SetDisplayBuf(PLAY_PORT port, unsigned int nCount)
{
    (void)nCount;
    return Result(port ? MP_OK : MP_ERR_PORT);
}

int Play_Play(PLAY_PORT port, void* hWnd)
{
    MP_PORT* p = port;
    (void)hWnd; /* the window (X11 window id, HWND, or null): nothing is drawn */
    if (p == NULL) return Result(MP_ERR_PORT);
    if (!p->bOpen) return Result(MP_ERR_ORDER);
    p->bPlaying = 1;
    return Result(MP_OK);
}

int Play_Stop(PLAY_PORT port)
{
    MP_PORT* p = port;
    if (p == NULL) return Result(MP_ERR_PORT);
    p->bPlaying = 0;
    return Result(MP_OK);
}

int Play_SetDecodeDataCallBack(PLAY_PORT port, PLAY_DECODE_DATA_CB pfnCallback, void* pUser)
{
    MP_PORT* p = port;
    if (p == NULL) return Result(MP_ERR_PORT);
    p->pfnDecoded = pfnCallback;
    p->pDecodedUser = pUser;
    return Result(MP_OK);
}

int Play_InputStreamData(PLAY_PORT port, unsigned char* pData, uint64_t nSize)
{
    MP_PORT* p = port;
    if (p == NULL) return Result(MP_ERR_PORT);
    if (!p->bPlaying) return Result(MP_ERR_ORDER);
    if (p->pfnDecoded != NULL) {
        p->pfnDecoded(p->nId, pData, (int)nSize, NULL, p->pDecodedUser);
    }
    return Result(MP_OK);
}
