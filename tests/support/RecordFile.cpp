/*
 * Loads a recording whole and takes it through the packet parser: the head opens the stream,
 * everything behind it goes in with one call, and packets are then drawn until the parser returns
 * something other than 0.
 */
#include "RecordFile.h"

#include <fstream>

#include <gtest/gtest.h>

#include "PackParse.h"

namespace tolmtest {

Bytes ReadAll(const std::filesystem::path& path)
{
    // In one read: byte by byte is slow in a debug build.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return Bytes();
    }
    // The file was opened at its end, so the position is its size.
    Bytes vecData(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(vecData.data()), static_cast<std::streamsize>(vecData.size()));
    vecData.resize(static_cast<std::size_t>(in.gcount()));
    return vecData;
}

std::vector<Bytes> ParseRecord(const Bytes& vecFile)
{
    std::vector<Bytes> vecFrames;
    // Also keeps the unsigned subtraction below from wrapping.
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
        // A copy of the bytes, so the frames outlive the stream destroyed below.
        vecFrames.emplace_back(stPacket.pData, stPacket.pData + stPacket.nLength);
    }
    ZENTANA_Destroy(hStream);
    return vecFrames;
}

}  // namespace tolmtest
