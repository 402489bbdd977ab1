// Writes the seed corpora of the fuzz targets over the bundled plugin from
// tiny clips ffmpeg makes now (64x48, a few frames), so that no binary is
// kept in the tree:
//   zent_fuzz_seeds OUTDIR    OUTDIR/{zent_live,zent_probe,zent_file}/<name>
// Each seed is the target's set-up bytes followed by the clip as that
// target reads it: native frames as frame records, probed streams and
// files as they are.
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "VideoFixture.h"
#include "NativeProgram.h"
#include "nativemux/NativeMux.h"
#include "packparse/FrameCipher.h"
#include "packparse/FrameHeader.h"

namespace fs = std::filesystem;
using tolmfuzz::Bytes;
using tolmtest::EAudioCodec;
using tolmtest::EVideoCodec;
using tolmtest::SVideoSpec;

namespace {

SVideoSpec Tiny(const std::string& strName, EVideoCodec eVideo, EAudioCodec eAudio = EAudioCodec::None)
{
    SVideoSpec st;
    st.strName = strName;
    st.eVideo = eVideo;
    st.nWidth = 64;
    st.nHeight = 48;
    st.nFrames = 6;
    st.nGop = 3;
    st.nBFrames = 1;
    st.eAudio = eAudio;
    return st;
}

Bytes ReadFile(const fs::path& path)
{
    std::ifstream is(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(is), std::istreambuf_iterator<char>());
}

void WriteSeed(const fs::path& pathDir, const std::string& strName, const Bytes& vecPrefix, const Bytes& vecBody)
{
    fs::create_directories(pathDir);
    std::ofstream os(pathDir / strName, std::ios::binary);
    os.write(reinterpret_cast<const char*>(vecPrefix.data()), static_cast<std::streamsize>(vecPrefix.size()));
    os.write(reinterpret_cast<const char*>(vecBody.data()), static_cast<std::streamsize>(vecBody.size()));
}

// Metadata packets for the live seeds: valid ones of every kind and a
// damaged one, so mutations start from packets the schema takes.
nativemux::SMuxOptions WithMetadata()
{
    nativemux::SMuxOptions opt;
    opt.vecMetadata = {
        {0, R"({"objects":[{"id":1,"rect":[0,0,4096,4096],"label":"car","color":"#FF0000","score":0.9}]})"},
        {40000, R"({"rules":[{"id":2,"kind":"polygon","points":[[0,0],[8191,0],[4096,8191]]}],)"
                R"("text":[{"pos":[10,10],"text":"t"}]})"},
        {80000, R"({"objects":[{"id":3,"rect":[0,0,9000,1]}]})"},
    };
    return opt;
}

// The clips encrypted with the targets' key.
const packparse::CFrameCipher& FuzzCipher()
{
    static const packparse::CFrameCipher* pCipher = [] {
        auto* p = new packparse::CFrameCipher;
        p->SetKey(packparse::kCipherAes128Ctr, tolmfuzz::nativeprog::kFuzzKey, sizeof(tolmfuzz::nativeprog::kFuzzKey));
        return p;
    }();
    return *pCipher;
}

nativemux::SMuxOptions Options(bool bEncrypted)
{
    nativemux::SMuxOptions st = WithMetadata();
    st.pCipher = bEncrypted ? &FuzzCipher() : nullptr;
    return st;
}

// The native frames of a clip as the live target's frame records.
Bytes FrameProgram(const fs::path& pathClip, bool bEncrypted)
{
    nativemux::SNativeStream st;
    const nativemux::SMuxResult r = nativemux::MuxToMemory(pathClip.string(), st, Options(bEncrypted));
    if (!r.bOk) {
        throw std::runtime_error("nativemux: " + r.strError);
    }
    Bytes vecProgram;
    for (const auto& vecFrame : st.vecFrames) {
        packparse::SFrameInfo stInfo;
        std::uint32_t uLen = 0;
        std::uint32_t uCheck = 0;
        if (vecFrame.size() < packparse::kFrameOverhead ||
            !packparse::CFrameHeader::Decode(vecFrame.data(), stInfo, uLen, uCheck)) {
            throw std::runtime_error("nativemux wrote a frame that does not read back");
        }
        tolmfuzz::nativeprog::AppendFrame(vecProgram, stInfo.uType, stInfo.uFlags, stInfo.uCodec,
                                          static_cast<std::uint32_t>(stInfo.uTimestamp), stInfo.uDuration,
                                          vecFrame.data() + packparse::kFrameHeaderSize, uLen);
    }
    return vecProgram;
}

struct SClip {
    SVideoSpec stSpec;
    const char* pszEncoder;  // needed to make it; null: always there
};

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const fs::path pathOut = argv[1];
    const fs::path pathClips = pathOut / "clips";
    try {
        fs::create_directories(pathClips);
        auto make = [&pathClips](const SClip& c) -> fs::path {
            if (c.pszEncoder != nullptr && !tolmtest::HaveEncoder(c.pszEncoder)) {
                std::fprintf(stderr, "seeds: no %s, %s left out\n", c.pszEncoder, c.stSpec.strName.c_str());
                return {};
            }
            return tolmtest::MakeVideo(pathClips, c.stSpec);
        };

        // Live native: set-up (bound, framed head; unbound; bound behind a
        // private head; bound with no head and one decoding thread), source
        // buffer (default), first block size, controls, encoding type; then
        // the frames.
        const Bytes aLiveSetups[] = {{0x01, 0x00, 0x10, 0x00, 0x00},
                                     {0x00, 0x08, 0x00, 0x40, 0x01},
                                     {0x03, 0x00, 0x03, 0x03, 0x00},
                                     {0x45, 0x00, 0xFF, 0xC4, 0x00}};
        const SClip aLive[] = {{Tiny("h264.mkv", EVideoCodec::H264, EAudioCodec::Alaw), nullptr},
                               {Tiny("mjpeg.mkv", EVideoCodec::Mjpeg), nullptr},
                               {Tiny("h265.mkv", EVideoCodec::H265, EAudioCodec::Aac), "libx265"}};
        for (const SClip& c : aLive) {
            const fs::path path = make(c);
            if (path.empty()) {
                continue;
            }
            for (const bool bEncrypted : {false, true}) {
                const Bytes vecProgram = FrameProgram(path, bEncrypted);
                for (std::size_t i = 0; i < std::size(aLiveSetups); ++i) {
                    WriteSeed(pathOut / "zent_live",
                              path.stem().string() + (bEncrypted ? "_encrypted_" : "_") + std::to_string(i),
                              aLiveSetups[i], vecProgram);
                }
            }
        }

        // Probed live: bound with no head or unbound behind a private head;
        // block size; controls.
        const Bytes aProbeSetups[] = {{0x01, 0x20, 0x10}, {0x00, 0x7F, 0x04}, {0xC1, 0x08, 0x01}};
        const SClip aProbe[] = {{Tiny("probe.ts", EVideoCodec::H264, EAudioCodec::Aac), nullptr},
                                {Tiny("probe.mpg", EVideoCodec::H264), nullptr},
                                {Tiny("probe.h264", EVideoCodec::H264), nullptr},
                                {Tiny("probe.h265", EVideoCodec::H265), "libx265"},
                                {Tiny("probe_hevc.ts", EVideoCodec::H265), "libx265"}};
        for (const SClip& c : aProbe) {
            const fs::path path = make(c);
            if (path.empty()) {
                continue;
            }
            const Bytes vecClip = ReadFile(path);
            for (std::size_t i = 0; i < std::size(aProbeSetups); ++i) {
                WriteSeed(pathOut / "zent_probe", path.filename().string() + "_" + std::to_string(i), aProbeSetups[i],
                          vecClip);
            }
        }

        // Files: the extension's index, set-up (bound or not, 16 times
        // fast, wait for the end), then eight controls (ZentFileFuzz's
        // EControl: 3 seek frame, 4 seek time, 6 reverse, 7 step, 8 step
        // back, 10 JPEG, 11 BMP, 12 wait, 0 play, 1 pause).
        const Bytes aControls[] = {{12, 3 + 14 * 2, 12, 8, 10, 6, 12, 0},
                                   {1, 7, 7, 8, 11, 4 + 14 * 8, 12, 13},
                                   {12, 12, 5 + 14 * 8, 6, 12, 12, 7, 10}};
        const struct {
            SClip c;
            std::uint8_t uExtension;
        } aFiles[] = {{{Tiny("file.mp4", EVideoCodec::H264, EAudioCodec::Aac), nullptr}, 0},
                      {{Tiny("file.mkv", EVideoCodec::Mjpeg, EAudioCodec::Alaw), nullptr}, 1},
                      {{Tiny("file.ts", EVideoCodec::H264), nullptr}, 2},
                      {{Tiny("file.mpg", EVideoCodec::H264), nullptr}, 3},
                      {{Tiny("file.h264", EVideoCodec::H264), nullptr}, 5},
                      {{Tiny("file.h265", EVideoCodec::H265), "libx265"}, 6},
                      {{Tiny("file.avi", EVideoCodec::Mpeg4), nullptr}, 7}};
        for (const auto& f : aFiles) {
            const fs::path path = make(f.c);
            if (path.empty()) {
                continue;
            }
            for (std::size_t i = 0; i < std::size(aControls); ++i) {
                Bytes vecPrefix{f.uExtension, static_cast<std::uint8_t>(i == 1 ? 0x00 : 0x11)};
                vecPrefix.insert(vecPrefix.end(), aControls[i].begin(), aControls[i].end());
                WriteSeed(pathOut / "zent_file", path.filename().string() + "_" + std::to_string(i), vecPrefix,
                          ReadFile(path));
                if (f.uExtension == 0) {
                    // The same clip as a native record file, clear and encrypted.
                    for (const bool bEncrypted : {false, true}) {
                        Bytes vecNative;
                        const nativemux::SMuxResult r =
                            nativemux::MuxToMemory(path.string(), vecNative, Options(bEncrypted));
                        if (!r.bOk) {
                            throw std::runtime_error("nativemux: " + r.strError);
                        }
                        vecPrefix[0] = 4;
                        WriteSeed(pathOut / "zent_file",
                                  std::string(bEncrypted ? "file_encrypted.native_" : "file.native_") +
                                      std::to_string(i),
                                  vecPrefix, vecNative);
                    }
                }
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "seeds: %s\n", e.what());
        return 1;
    }
    return 0;
}
