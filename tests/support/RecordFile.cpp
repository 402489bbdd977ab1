#include "RecordFile.h"

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "PackParse.h"

namespace tolmtest {

Bytes ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<Bytes> ParseRecord(const Bytes& vecFile)
{
    std::vector<Bytes> vecFrames;
    if (vecFile.size() < ZENTANA_HEAD_SIZE) {
        return vecFrames;
    }
    void* hStream = ZENTANA_CreateStreamEx(ZENTANA_DEFAULT_BUFFER_SIZE, vecFile.data());
    EXPECT_NE(hStream, nullptr) << "the record's head is one the parser takes";
    if (hStream == nullptr) {
        return vecFrames;
    }
    EXPECT_EQ(ZENTANA_InputData(hStream, vecFile.data() + ZENTANA_HEAD_SIZE,
                                static_cast<unsigned int>(vecFile.size() - ZENTANA_HEAD_SIZE)),
              1);
    ZENTANA_PACKET stPacket{};
    while (ZENTANA_GetOnePacketEx(hStream, &stPacket) == 0) {
        vecFrames.emplace_back(stPacket.pData, stPacket.pData + stPacket.nLength);
    }
    ZENTANA_Destroy(hStream);
    return vecFrames;
}

}  // namespace tolmtest
