/* transform IN OUT: passes a native stream file through the library's
 * transform input, without a plugin decoding it, and writes what the
 * trans-format callback delivers: the media head, then the stream cut into
 * packets from its first header packet on. OUT is again a native stream. */
#include <stdio.h>

#include <tolm_playctrl.h>
#include <tolm_playctrl_errors.h>

typedef struct OUTPUT {
    FILE* pFile;
    unsigned long nHeads, nBlocks;
    int bFailed;
} OUTPUT;

/* Called on the feeding thread, during TPLAY_InputTransformData. */
static void OnTransFormat(int iHandle, unsigned int nType, unsigned char* pData, unsigned int nLen, void* pUser)
{
    OUTPUT* pOut = (OUTPUT*)pUser;
    (void)iHandle;
    if (nType == TPLAY_TRANS_MEDIA_HEAD) {
        ++pOut->nHeads;
    } else {
        ++pOut->nBlocks; /* a packet, or the header packet (data type 2 unless set otherwise) */
    }
    if (fwrite(pData, 1, nLen, pOut->pFile) != nLen) {
        pOut->bFailed = 1;
    }
}

static int Fail(const char* pszWhat)
{
    unsigned int nCode = TPLAY_GetLastError();
    fprintf(stderr, "transform: %s: %s (0x%08x)\n", pszWhat, TPLAY_ErrorText(nCode), nCode);
    TPLAY_Fini();
    return 1;
}

int main(int argc, char** argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: transform IN OUT\n");
        return 2;
    }
    FILE* pIn = fopen(argv[1], "rb");
    OUTPUT stOut = {fopen(argv[2], "wb"), 0, 0, 0};
    unsigned char byHead[40];
    if (pIn == NULL || stOut.pFile == NULL || fread(byHead, 1, sizeof(byHead), pIn) != sizeof(byHead)) {
        fprintf(stderr, "transform: cannot read %s or write %s\n", argv[1], argv[2]);
        return 1;
    }
    if (TPLAY_Init() != 0) {
        return 1;
    }
    int h = TPLAY_GetPlayHandle(NULL); /* the transform path never binds a plugin */
    /* Cut into packets (default sizes), so the output starts at a header packet. */
    TPLAY_SetFrameAnalyzeParam(h, 0, 0, 0, 0, 0, 1);
    TPLAY_SetTransFormatCallback(h, OnTransFormat, &stOut);
    if (TPLAY_InputTransformData(h, TPLAY_TRANS_MEDIA_HEAD, byHead, sizeof(byHead)) != 0) {
        return Fail("media head");
    }
    static unsigned char byChunk[64 * 1024];
    size_t n;
    while ((n = fread(byChunk, 1, sizeof(byChunk), pIn)) > 0) {
        if (TPLAY_InputTransformData(h, TPLAY_TRANS_STREAM_DATA, byChunk, n) != 0) {
            return Fail("stream data");
        }
    }
    TPLAY_FreePlayHandle(h);
    TPLAY_Fini();
    fclose(pIn);
    if (fclose(stOut.pFile) != 0) {
        stOut.bFailed = 1;
    }
    printf("%lu media head, %lu blocks written to %s%s\n", stOut.nHeads, stOut.nBlocks, argv[2],
           stOut.bFailed ? " (write failed)" : "");
    return stOut.nHeads == 1 && stOut.nBlocks > 0 && !stOut.bFailed ? 0 : 1;
}
