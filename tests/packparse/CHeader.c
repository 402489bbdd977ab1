/* The public headers used from C99: a drain loop as a C caller writes it;
 * the writer's header compiles beside it. */
#include "PackParse.h"
#include "PackParseWriter.h"

#include "CHeader.h"

int PackParseCountPackets(const unsigned char* pHead, const unsigned char* pData, unsigned int nLen, long long* pnBytes)
{
    ZENTANA_PACKET stPacket = {0};
    int nCount = 0;
    void* hStream = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, pHead);
    if (hStream == NULL) {
        return -1;
    }
    *pnBytes = 0;
    if (ZENTANA_InputData(hStream, pData, nLen) == 1) {
        while (ZENTANA_GetOnePacketEx(hStream, &stPacket) == 0) {
            ++nCount;
            *pnBytes += stPacket.nLength;
        }
    }
    ZENTANA_Destroy(hStream);
    return nCount;
}
