// tplay snapshot FILE --at TIME -o OUT.jpg|.bmp: the picture shown at a time.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "Key.h"
#include "Commands.h"
#include "Common.h"
#include "Fisheye.h"
#include "Media.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

// The fields are written by CLI11 during parsing. AddSnapshotCommand's callback then makes both
// paths absolute before RunSnapshot reads them.
struct SSnapshotOptions {
    std::string strFile;
    std::string strAt = "0";
    std::string strOut;
    SFisheyeOptions stFisheye;
};

// Returns 2 for a bad argument and 1 for a failure after that. Both argument checks come first, so
// a typing mistake is reported without starting the library or touching the output path.
int RunSnapshot(const SSnapshotOptions& opt)
{
    std::uint64_t nAtMs = 0;
    if (!ParseTime(opt.strAt, nAtMs)) {
        PrintError(opt.strFile, "--at is not a time (seconds, m:s or h:m:s)");
        return 2;
    }
    // Compared in lower case, so OUT.JPG is taken as .jpg. The extension alone picks the encoder.
    std::string strExt = Utf8Text(Utf8Path(opt.strOut).extension());
    std::transform(strExt.begin(), strExt.end(), strExt.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool bBmp = strExt == ".bmp";
    if (!bBmp && strExt != ".jpg" && strExt != ".jpeg") {
        PrintError(opt.strOut, "the output must end in .jpg, .jpeg or .bmp");
        return 2;
    }
    // Must be declared before the COpenFile: locals are destroyed in reverse order, so the handle
    // is stopped and freed before TPLAY_Fini runs.
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    COpenFile file;
    if (!file.Open(opt.strFile)) {
        return 1;
    }
    const int h = file.Handle();
    if (!ApplyFisheye(h, opt.stFisheye, opt.strFile)) {
        return 1;
    }
    // Paused right after the start, so that playback does not run on past the wanted picture while
    // it is fetched.
    if (TPLAY_Play(h, nullptr) != 0 || TPLAY_Pause(h, 1) != 0) {
        PrintError(opt.strFile, "cannot play", LastError());
        return 1;
    }
    if (TPLAY_SetPlayedTimeEx(h, nAtMs) != 0) {
        PrintError(opt.strFile, "--at lies outside the file", LastError());
        return 1;
    }
    auto fnGet = bBmp ? TPLAY_GetBMP : TPLAY_GetJPEG;
    unsigned int nSize = 0;
    fnGet(h, nullptr, 0, &nSize);  // asks for the size
    if (nSize == 0) {
        PrintError(opt.strFile, "no picture to take", LastError());
        return 1;
    }
    std::vector<unsigned char> vecImage(nSize);
    // nSize goes in a second time, and what the call leaves there is the count written and printed
    // below, not the buffer's size.
    if (fnGet(h, vecImage.data(), static_cast<int>(vecImage.size()), &nSize) != 0) {
        PrintError(opt.strFile, "the picture could not be encoded", LastError());
        return 1;
    }
    std::FILE* pOut = OpenFile(opt.strOut, "wb");
    bool bOk = pOut != nullptr && std::fwrite(vecImage.data(), 1, nSize, pOut) == nSize;
    // Saved at once, because the fclose below may overwrite errno.
    int nErrno = errno;
    // fclose flushes what stdio still buffers, so a full disk may show up only here. Testing bOk
    // last keeps the errno of an earlier fwrite failure.
    if (pOut != nullptr && std::fclose(pOut) != 0 && bOk) {
        bOk = false;
        nErrno = errno;
    }
    if (!bOk) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): glibc and the Windows CRT keep strerror's text per thread
        std::string strWhat = "cannot be written: " + std::string(std::strerror(nErrno));
        // Opening it emptied the file: the part of the image that reached
        // it is no picture and must not pass for one.
        std::error_code ec;
        // Removed only if the open succeeded. When it failed, whatever stands at that path is left
        // alone.
        if (pOut != nullptr && std::filesystem::remove(Utf8Path(opt.strOut), ec)) {
            strWhat += "; the part written is removed";
        }
        PrintError(opt.strOut, strWhat);
        return 1;
    }
    int nWidth = 0;
    int nHeight = 0;
    TPLAY_GetPictureSize(h, &nWidth, &nHeight);
    // Frame number and time are asked of the handle, so the line tells the position reached and
    // does not just repeat --at.
    std::printf("%s: frame %llu at %s, %dx%d, %u bytes\n", opt.strOut.c_str(),
                static_cast<unsigned long long>(TPLAY_GetFileCurrentFrame(h)),
                FormatTime(TPLAY_GetFilePlayedTime(h)).c_str(), nWidth, nHeight, nSize);
    return 0;
}

}  // namespace

void AddSnapshotCommand(CLI::App& app, int& nStatus)
{
    // Shared with the callback, which holds a copy: CLI11 keeps references to these fields and
    // fills them after this function has returned.
    auto opt = std::make_shared<SSnapshotOptions>();
    CLI::App* cmd = app.add_subcommand("snapshot", "Write the picture shown at a time as JPEG or BMP");
    cmd->add_option("FILE", opt->strFile, "a native record file or any container libavformat opens")->required();
    cmd->add_option("--at", opt->strAt, "the time: seconds, m:s or h:m:s")->capture_default_str();
    cmd->add_option("-o,--output", opt->strOut, "OUT.jpg or OUT.bmp")->required();
    AddKeyOptions(cmd);
    AddFisheyeOptions(*cmd, opt->stFisheye);
    cmd->callback([opt, &nStatus] {
        // Done before RunSnapshot constructs CLibrary, whose start changes the current directory
        // and would shift relative paths.
        opt->strFile = AbsolutePath(opt->strFile);
        opt->strOut = AbsolutePath(opt->strOut);
        nStatus = RunSnapshot(*opt);
    });
}

}  // namespace tplay
