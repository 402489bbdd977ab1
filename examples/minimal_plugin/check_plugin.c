/* check_plugin: loads the library staged beside this program, which loads
 * the minimal plugin from its play_plugins folder, and plays a few blocks
 * through it. Exits 0 when the plugin was loaded and called as expected. */
#include <stdio.h>
#include <string.h>

#include <tolm_playctrl.h>

static char g_szGot[64];

static void OnDecoded(int iHandle, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    (void)pInfo;
    if (iHandle == *(int*)pUser && nSize < (int)sizeof(g_szGot)) { /* the play handle, not the port */
        strncat(g_szGot, (const char*)pBuf, (size_t)nSize);
    }
}

#define CHECK(cond)                                           \
    if (!(cond)) {                                            \
        fprintf(stderr, "check_plugin: failed: %s\n", #cond); \
        return 1;                                             \
    }

int main(void)
{
    static TPLAY_SDK_ABILITY stAbility;
    CHECK(TPLAY_Init() == 0);
    CHECK(TPLAY_GetSdkAbility(&stAbility) == 0 && stAbility.nNum == 3);
    printf("%s: %s\n", stAbility.stPluginAbility[0].szDecodeId, (const char*)stAbility.stPluginAbility[0].byAbility);
    CHECK(strncmp((const char*)stAbility.stPluginAbility[0].byAbility, "minimal plugin", 14) == 0);

    int h = TPLAY_GetPlayHandle("zent");
    CHECK(h != -1);
    CHECK(TPLAY_SetDecodeDataCallBack(h, OnDecoded, &h) == 0);
    CHECK(TPLAY_OpenStream(h, NULL, 0, 0) == 0);
    CHECK(TPLAY_InputStreamData(h, (unsigned char*)"lost ", 5) == 0); /* before Play: dropped by the library */
    CHECK(TPLAY_Play(h, NULL) == 0);
    CHECK(TPLAY_InputStreamData(h, (unsigned char*)"hello ", 6) == 0);
    CHECK(TPLAY_InputStreamData(h, (unsigned char*)"plugin", 6) == 0);
    CHECK(strcmp(g_szGot, "hello plugin") == 0);
    CHECK(TPLAY_Pause(h, 1) == -1 && TPLAY_GetLastError() == TPLAY_ERR_PLUGIN); /* not implemented */
    CHECK(TPLAY_Stop(h) == 0);
    CHECK(TPLAY_FreePlayHandle(h) == 0);
    TPLAY_Fini();
    printf("decoded \"%s\"\n", g_szGot);
    return 0;
}
