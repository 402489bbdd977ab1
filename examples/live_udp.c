/* live_udp PORT HEAD OUT SECONDS: receives a native stream sent as RTP
 * packets to 127.0.0.1:PORT, plays it headless and records it to OUT, for
 * SECONDS at most or until the sender has been silent for a second.
 *
 * The stream head comes from outside the stream, as a device's signalling
 * would give it: HEAD is a file holding the 40-byte native stream head. It
 * goes behind a private media head whose system format 0xC300 tells the
 * library that every block is an RTP packet: the library removes the RTP
 * headers before the data reaches the plugin and the record file.
 * The socket is POSIX's, or Winsock's on Windows (udp_socket.h). */
#define _POSIX_C_SOURCE 200809L /* sockets: also under strict C */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "udp_socket.h"

#include <tolm_playctrl.h>
#include <tolm_playctrl_errors.h>
#include <zent_play_plugin.h>

#include "abs_path.h"

static int g_nPictures; /* written on the plugin's decode thread, read after TPLAY_Stop */

static void OnDecoded(int iHandle, void* pBuf, int nSize, void* pInfo, void* pUser)
{
    (void)iHandle, (void)pBuf, (void)nSize, (void)pInfo, (void)pUser;
    ++g_nPictures;
}

int main(int argc, char** argv)
{
    if (argc != 5) {
        fprintf(stderr, "usage: live_udp PORT HEAD OUT SECONDS\n");
        return 2;
    }
    unsigned char byHead[sizeof(TPLAY_MEDIA_HEAD) + 40] = {0};
    FILE* pHead = fopen(argv[2], "rb");
    size_t nRead = pHead ? fread(byHead + sizeof(TPLAY_MEDIA_HEAD), 1, 40, pHead) : 0;
    if (pHead) fclose(pHead);
    if (nRead != 40) {
        fprintf(stderr, "live_udp: %s holds no 40-byte head\n", argv[2]);
        return 1;
    }
    /* The private media head, in network form (big-endian codes). */
    TPLAY_MEDIA_HEAD stSys;
    memset(&stSys, 0, sizeof(stSys));
    memcpy(stSys.chFlag, "QTLM", 4);
    stSys.nSystemFormat = htons(0xC300); /* RTP */
    stSys.nEncodeType = htons(0xC000);   /* not stated: the stream names its codec */
    strcpy(stSys.chDecodeId, "zent");
    stSys.nStreamHeadLen = htons(40);
    memcpy(byHead, &stSys, sizeof(stSys));

    /* Wakes every 100 ms to check the time. */
    udp_socket nSock = udp_open((unsigned short)atoi(argv[1]), 100);
    if (!udp_valid(nSock)) {
        fprintf(stderr, "live_udp: cannot receive on port %s\n", argv[1]);
        return 1;
    }
    /* Before TPLAY_Init, which makes the executable's directory current. */
    static char szOut[4096];
    if (!abs_path(argv[3], szOut, sizeof(szOut))) {
        fprintf(stderr, "live_udp: cannot make %s absolute\n", argv[3]);
        return 2;
    }
    if (TPLAY_Init() != 0) {
        return 1;
    }
    /* Unbound: the library reads the private head, binds the "zent" plugin and strips RTP. */
    int h = TPLAY_GetPlayHandle(NULL);
    /* Kept by the library and handed on at the open: a block the source
     * buffer cannot take yet is waited for (up to a second), not refused. */
    if (TPLAY_SetStreamOpenMode(h, ZPP_STREAM_REALTIME | ZPP_STREAM_WAIT_FOR_ROOM) != 0 ||
        TPLAY_OpenStream(h, byHead, (int)sizeof(byHead), 0) != 0 ||
        TPLAY_SetDecodeDataCallBack(h, OnDecoded, NULL) != 0 ||      /* after the open: it reaches the plugin */
        TPLAY_SaveFile(h, szOut) != 0 || TPLAY_Play(h, NULL) != 0) { /* input before Play is dropped */
        unsigned int nCode = TPLAY_GetLastError();
        fprintf(stderr, "live_udp: %s (0x%08x)\n", TPLAY_ErrorText(nCode), nCode);
        TPLAY_Fini();
        return 1;
    }
    static unsigned char byPacket[65536];
    long nPackets = 0;
    time_t tEnd = time(NULL) + atoi(argv[4]), tLast = 0;
    while (time(NULL) < tEnd && (nPackets == 0 || time(NULL) - tLast < 2)) {
        long n = udp_recv(nSock, byPacket, sizeof(byPacket));
        if (n > 0) {
            ++nPackets;
            tLast = time(NULL);
            TPLAY_InputStreamData(h, byPacket, (uint64_t)n);
        }
    }
    int iClosed = TPLAY_CloseSaveFile(h); /* writes the trailing head */
    TPLAY_Stop(h);
    TPLAY_FreePlayHandle(h);
    TPLAY_Fini();
    udp_close(nSock);
    printf("%ld RTP packets, %d pictures decoded, recorded to %s%s\n", nPackets, g_nPictures, szOut,
           iClosed == 0 ? "" : " (close failed)");
    return nPackets > 0 && iClosed == 0 ? 0 : 1;
}
