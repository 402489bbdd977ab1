#include "NativeFileReader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace nativemux {
namespace detail {

namespace {

// Large enough for any frame the play plugin itself takes (16 MiB).
constexpr int kParserBuffer = 32 * 1024 * 1024;
constexpr std::size_t kReadChunk = 1024 * 1024;

std::string ReadError()
{
    return "cannot be read: " + std::string(std::strerror(errno));
}

}  // namespace

bool ReadNativeStart(const std::string& strPath, SNativeStart& st, std::string& strError)
{
    std::ifstream file(std::filesystem::u8path(strPath), std::ios::binary);
    if (!file.is_open()) {
        strError = ReadError();
        return false;
    }
    unsigned char arrStart[packparse::kHeadSize + 4] = {};
    file.read(reinterpret_cast<char*>(arrStart), sizeof(arrStart));
    const auto nRead = static_cast<std::size_t>(file.gcount());
    if (nRead < packparse::kHeadSize) {
        return true;  // too short to be native
    }
    if (packparse::CNativeHead::IsFramed(arrStart)) {
        st.bNative = true;
        std::memcpy(st.arrHead, arrStart, packparse::kHeadSize);
        packparse::CNativeHead::Read(arrStart, st.stHead);
    } else if (nRead == sizeof(arrStart) &&
               std::memcmp(arrStart + packparse::kHeadSize, packparse::kStartCode, 4) == 0) {
        st.bNative = true;
        const auto arrBuilt = packparse::CNativeHead::Build(packparse::SHeadInfo{});
        std::memcpy(st.arrHead, arrBuilt.data(), arrBuilt.size());
    }
    return true;
}

bool ForEachPacket(const std::string& strPath, const SNativeStart& stStart,
                   const std::function<bool(const ZENTANA_PACKET&)>& fn, SReadStats& stStats, std::string& strError)
{
    std::ifstream file(std::filesystem::u8path(strPath), std::ios::binary);
    if (!file.is_open() || !file.seekg(static_cast<std::streamoff>(packparse::kHeadSize))) {
        strError = ReadError();
        return false;
    }
    std::unique_ptr<void, int (*)(void*)> hStream(ZENTANA_CreateStreamEx(kParserBuffer, stStart.arrHead),
                                                  &ZENTANA_Destroy);
    if (!hStream) {
        strError = "the packet parser does not take its head";
        return false;
    }
    std::vector<unsigned char> vecChunk(kReadChunk);
    bool bGoOn = true;
    bool bEnd = false;
    while (bGoOn && !bEnd) {
        file.read(reinterpret_cast<char*>(vecChunk.data()), static_cast<std::streamsize>(vecChunk.size()));
        const auto nRead = static_cast<std::size_t>(file.gcount());
        if (nRead == 0) {
            if (file.bad()) {
                strError = ReadError();
                return false;
            }
            // The end of the file: a header still waiting for its claimed
            // length is no frame, and the frames it held back follow.
            ZENTANA_InputEnd(hStream.get());
            bEnd = true;
        } else {
            ZENTANA_InputData(hStream.get(), vecChunk.data(), static_cast<unsigned>(nRead));
        }
        // Drained to the end even after a stop, so the parser lets go of the chunk.
        ZENTANA_PACKET stPacket{};
        while (ZENTANA_GetOnePacketEx(hStream.get(), &stPacket) == 0) {
            if (!bGoOn) {
                continue;
            }
            if (stPacket.nFlags & ZENTANA_PACKET_LOSS) {
                ++stStats.nLosses;
            }
            stStats.nSkippedBytes += stPacket.nSkippedBytes;
            if (stPacket.nFlags & ZENTANA_PACKET_ENCRYPTED) {
                // Written out as it is, it would pass for the clear stream.
                strError = "is encrypted; convert writes encrypted native files but does not decrypt them";
                bGoOn = false;
                continue;
            }
            bGoOn = fn(stPacket);
        }
    }
    return bGoOn;
}

}  // namespace detail
}  // namespace nativemux
