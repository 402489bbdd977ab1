/* A C application using the public header and the library: the header
 * compiles as C99, and the library links and answers. The plugin SDK header
 * compiles beside it. */
#include <stdio.h>
#include <tolm_play_plugin.h>
#include <tolm_playctrl.h>

static void OnDraw(int iPlayHandle, void* hDc, void* pUserData)
{
    (void)iPlayHandle;
    (void)hDc;
    (void)pUserData;
}

int main(void)
{
    TPLAY_MEDIA_ANALYZE_INFO stInfo;
    const unsigned char byHead[40] = {'I', 'M', 'T', 'Z'};
    TPLAY_DRAW_CB pfnDraw = &OnDraw;
    int iFailures = 0;

    (void)pfnDraw;
    if (TPLAY_GetSdkVersion() != TPLAY_SDK_VERSION) {
        ++iFailures;
    }
    if (TPLAY_AnalyzeMediaHead(byHead, 40, &stInfo) != 0 || stInfo.iStreamHeadLen != 40) {
        ++iFailures;
    }
    if (TPLAY_GetLastError() != TPLAY_ERR_NOT_INIT) {
        ++iFailures;
    }
    printf("%d passed, %d failed\n", 3 - iFailures, iFailures);
    return iFailures == 0 ? 0 : 1;
}
