/* play_file FILE SNAPSHOT.jpg: plays a file headless as fast as the plugin
 * paces it, counts the decoded pictures, waits for the end, and writes the
 * last picture as a JPEG. */
#define _POSIX_C_SOURCE 200809L /* nanosleep, sockets: also under strict C */
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>

#include <tolm_playctrl.h>
#include <tolm_playctrl_errors.h>
#include <zent_play_plugin.h>

#include "abs_path.h"
#include "sleep_ms.h"

static atomic_int g_nPictures;
static atomic_int g_bEnd;

/* On the plugin's decode thread; pBuf and pInfo are valid during the call only. */
static void OnDecoded(int iHandle, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    const ZPP_FRAME_INFO* pFrame = (const ZPP_FRAME_INFO*)pInfo;
    (void)iHandle, (void)pBuf, (void)nSize, (void)pUser;
    if (pFrame->nType == ZPP_FRAME_VIDEO) {
        atomic_fetch_add(&g_nPictures, 1);
    }
}

static void OnEnd(int iHandle, void* pUser)
{
    (void)iHandle, (void)pUser;
    atomic_store(&g_bEnd, 1);
}

static int Fail(const char* pszWhat)
{
    unsigned int nCode = TPLAY_GetLastError();
    fprintf(stderr, "play_file: %s: %s (0x%08x)\n", pszWhat, TPLAY_ErrorText(nCode), nCode);
    TPLAY_Fini();
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: play_file FILE SNAPSHOT.jpg\n");
        return 2;
    }
    /* Before TPLAY_Init, which makes the executable's directory current. */
    static char szFile[4096], szSnapshot[4096];
    if (!abs_path(argv[1], szFile, sizeof(szFile)) || !abs_path(argv[2], szSnapshot, sizeof(szSnapshot))) {
        fprintf(stderr, "play_file: cannot make the paths absolute\n");
        return 2;
    }
    if (TPLAY_Init() != 0) {
        return 1;
    }
    /* Bound to the bundled plugin at once, so every call below reaches it. */
    int h = TPLAY_GetPlayHandle("zent");
    if (h == -1) {
        return Fail("no play plugin (see tplay doctor)");
    }
    TPLAY_SetDecodeDataCallBack(h, OnDecoded, NULL);
    TPLAY_SetFileEndCallback(h, OnEnd, NULL);
    if (TPLAY_OpenFile(h, szFile) != 0) {
        return Fail(szFile);
    }
    printf("%llu frames, %llu ms\n", (unsigned long long)TPLAY_GetFileTotalFrames(h),
           (unsigned long long)TPLAY_GetFileTime(h));
    if (TPLAY_Play(h, NULL) != 0) { /* NULL: no window */
        return Fail("play");
    }
    for (int i = 0; i < 6000 && !atomic_load(&g_bEnd); ++i) { /* at most a minute */
        sleep_ms(10);
    }
    /* The last picture shown: ask for the size first, then encode into a buffer of that size. */
    unsigned int nSize = 0;
    if (TPLAY_GetJPEG(h, NULL, 0, &nSize) == 0 || TPLAY_GetLastError() != ZPP_ERR_BUF_TOO_SMALL) {
        return Fail("snapshot size");
    }
    unsigned char* pJpeg = malloc(nSize);
    if (pJpeg == NULL || TPLAY_GetJPEG(h, pJpeg, (int)nSize, &nSize) != 0) {
        free(pJpeg);
        return Fail("snapshot");
    }
    FILE* pOut = fopen(szSnapshot, "wb");
    int bWritten = pOut != NULL && fwrite(pJpeg, 1, nSize, pOut) == nSize;
    if (pOut != NULL && fclose(pOut) != 0) {
        bWritten = 0;
    }
    free(pJpeg);
    printf("end %s, %d pictures decoded, snapshot %u bytes%s\n", atomic_load(&g_bEnd) ? "reached" : "not reached",
           atomic_load(&g_nPictures), nSize, bWritten ? "" : " NOT written");
    TPLAY_Stop(h);
    TPLAY_FreePlayHandle(h);
    TPLAY_Fini();
    return atomic_load(&g_bEnd) && bWritten ? 0 : 1;
}
