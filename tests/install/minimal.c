/* The README's minimal program. */
#include <stdio.h>
#include <tolm_playctrl.h>

int main(void)
{
    /* The failure path skips TPLAY_Fini, which pairs with a successful TPLAY_Init. */
    if (TPLAY_Init() != 0) {
        return 1;
    }
    printf("SDK version 0x%08x\n", TPLAY_GetSdkVersion());
    TPLAY_Fini();
    return 0;
}
