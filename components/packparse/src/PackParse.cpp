// The exported C interface over CPacketParser. Nothing below can throw: the
// parser allocates only with new (std::nothrow) and calls no throwing code.
#include "PackParse.h"

#include "PacketParser.h"

using packparse::CPacketParser;

namespace {

CPacketParser* Parser(void* hStream)
{
    return static_cast<CPacketParser*>(hStream);
}

}  // namespace

extern "C" {

ZENTANA_API void* ZENTANA_CreateStreamEx(int nBufSize, const unsigned char* pNativeHead)
{
    return CPacketParser::Create(nBufSize, pNativeHead);
}

ZENTANA_API int ZENTANA_InputData(void* hStream, const unsigned char* pData, unsigned int nLen)
{
    CPacketParser* pParser = Parser(hStream);
    if (pParser == nullptr) {
        return 0;
    }
    if (pData == nullptr && nLen > 0) {
        pParser->SetLastError(ZENTANA_ERR_ARGUMENT);
        return 0;
    }
    pParser->Input(pData, nLen);
    return 1;
}

ZENTANA_API int ZENTANA_InputEnd(void* hStream)
{
    CPacketParser* pParser = Parser(hStream);
    if (pParser == nullptr) {
        return 0;
    }
    pParser->End();
    return 1;
}

ZENTANA_API int ZENTANA_GetOnePacketEx(void* hStream, ZENTANA_PACKET* pPacket)
{
    CPacketParser* pParser = Parser(hStream);
    if (pParser == nullptr) {
        return -1;
    }
    if (pPacket == nullptr) {
        pParser->SetLastError(ZENTANA_ERR_ARGUMENT);
        return -1;
    }
    return pParser->Next(*pPacket);
}

ZENTANA_API int ZENTANA_GetLastErrorH(void* hStream)
{
    CPacketParser* pParser = Parser(hStream);
    return pParser != nullptr ? pParser->LastError() : ZENTANA_ERR_ARGUMENT;
}

ZENTANA_API int ZENTANA_Destroy(void* hStream)
{
    CPacketParser* pParser = Parser(hStream);
    if (pParser == nullptr) {
        return -1;
    }
    delete pParser;
    return 0;
}

}  // extern "C"
