/* write_native IN.mjpeg OUT.native [FPS]: writes a native stream from a
 * Motion JPEG file (JPEG images back to back, as ffmpeg's "-f mjpeg" gives
 * them) with the native stream writer: the head, a header packet, and one
 * key frame per image, timed at FPS (default 25). */
#include <stdio.h>
#include <stdlib.h>

#include <PackParseWriter.h>

/* Appends one frame to pOut; 0 when it could not be written. */
static int PutFrame(void* hWriter, FILE* pOut, const ZENTANA_FRAME_INFO* pInfo, const unsigned char* p, size_t n)
{
    static unsigned char* s_pFrame;
    static size_t s_nCap;
    if (s_nCap < ZENTANA_FrameSize(n)) {
        free(s_pFrame);
        s_nCap = (size_t)ZENTANA_FrameSize(n);
        s_pFrame = malloc(s_nCap);
    }
    uint64_t nLen = s_pFrame ? ZENTANA_WriteFrame(hWriter, pInfo, p, n, s_pFrame, s_nCap) : 0;
    return nLen > 0 && fwrite(s_pFrame, 1, (size_t)nLen, pOut) == nLen;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: write_native IN.mjpeg OUT.native [FPS]\n");
        return 2;
    }
    const unsigned nFps = argc > 3 ? (unsigned)atoi(argv[3]) : 25;
    FILE* pIn = fopen(argv[1], "rb");
    FILE* pOut = fopen(argv[2], "wb");
    long nSize = -1;
    if (pIn && fseek(pIn, 0, SEEK_END) == 0) nSize = ftell(pIn);
    unsigned char* pData = nSize > 0 ? malloc((size_t)nSize) : NULL;
    if (!pOut || !pData || nFps == 0 || nFps > 600 || fseek(pIn, 0, SEEK_SET) != 0 ||
        fread(pData, 1, (size_t)nSize, pIn) != (size_t)nSize) {
        fprintf(stderr, "write_native: cannot read %s or write %s\n", argv[1], argv[2]);
        return 1;
    }
    fclose(pIn);

    ZENTANA_HEAD_INFO stHead = {ZENTANA_SYSTEM_STORED, ZENTANA_CODEC_MJPEG, 0, 0, (uint16_t)(nFps * 100), 0};
    unsigned char byHead[ZENTANA_HEAD_SIZE];
    ZENTANA_WriteHead(&stHead, byHead);
    int bOk = fwrite(byHead, 1, sizeof(byHead), pOut) == sizeof(byHead);

    void* hWriter = ZENTANA_CreateWriter(0);
    /* Motion JPEG needs no configuration: the header packet is empty, but
     * readers join the stream at it. */
    ZENTANA_FRAME_INFO stInfo = {ZENTANA_TYPE_HEADER, 0, ZENTANA_CODEC_MJPEG, 0, 0};
    bOk = bOk && hWriter && PutFrame(hWriter, pOut, &stInfo, NULL, 0);

    unsigned long nImages = 0;
    const uint32_t nDuration = 1000000u / nFps;
    for (long i = 0; bOk && i + 1 < nSize; ++i) {
        if (pData[i] != 0xFF || pData[i + 1] != 0xD8) continue; /* start of an image */
        long nEnd = i + 2;
        while (nEnd + 1 < nSize && !(pData[nEnd] == 0xFF && pData[nEnd + 1] == 0xD9)) ++nEnd; /* its end */
        nEnd = nEnd + 1 < nSize ? nEnd + 2 : nSize;
        ZENTANA_FRAME_INFO stImage = {ZENTANA_TYPE_VIDEO, ZENTANA_PACKET_KEY_FRAME, ZENTANA_CODEC_MJPEG, nDuration,
                                      (uint64_t)nImages * nDuration};
        bOk = PutFrame(hWriter, pOut, &stImage, pData + i, (size_t)(nEnd - i));
        ++nImages;
        i = nEnd - 1;
    }
    ZENTANA_DestroyWriter(hWriter);
    free(pData);
    if (fclose(pOut) != 0) bOk = 0;
    printf("%lu images written to %s%s\n", nImages, argv[2], bOk ? "" : " (failed)");
    return bOk && nImages > 0 ? 0 : 1;
}
