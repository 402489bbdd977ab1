// tplay ability: what every loaded play plugin says it can do.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <cstring>
#include <memory>

#include "Commands.h"
#include "Common.h"
#include "tolm_playctrl.h"
#include "zent_play_plugin.h"

namespace tplay {

namespace {

// Prints, for the entries of the library's ability table, the names of the capability bits that
// are set. The subcommand's callback runs one query into a zeroed heap struct and leaves the
// outcome in the caller's status. An entry's raw bytes are read as a ZPP_ABILITY only once its
// magic matches; its masks are then looked up in tables that pair a bit with a name. A bit without
// a row in its table is not shown.
struct SBit {
    unsigned nBit;
    const char* pszName;
};

// Names come out in table order, joined by ", ". A mask with the H.264 and AAC bits prints "H.264,
// AAC". "none" means no row matched, which can also happen with a non-zero mask whose bits have no
// row.
void PrintBits(const char* pszLabel, unsigned nBits, const SBit* pBits, std::size_t nCount)
{
    std::printf("  %-12s", pszLabel);
    bool bAny = false;
    for (std::size_t i = 0; i < nCount; ++i) {
        if (nBits & pBits[i].nBit) {
            std::printf("%s%s", bAny ? ", " : "", pBits[i].pszName);
            bAny = true;
        }
    }
    std::printf("%s\n", bAny ? "" : "none");
}

int RunAbility()
{
    CLibrary lib;
    if (!lib.Ok()) {
        return 1;
    }
    auto pAbility = std::make_unique<TPLAY_SDK_ABILITY>();
    if (TPLAY_GetSdkAbility(pAbility.get()) != 0) {
        PrintError("tolm_playctrl", "capability query failed", LastError());
        return 1;
    }
    if (pAbility->nNum == 0) {
        PrintError("tolm_playctrl", "no play plugin is loaded");
        return 1;
    }
    static const SBit kCodecs[] = {{ZPP_CAP_H264, "H.264"},   {ZPP_CAP_H265, "H.265"}, {ZPP_CAP_MPEG4, "MPEG-4"},
                                   {ZPP_CAP_MJPEG, "MJPEG"},  {ZPP_CAP_AV1, "AV1"},    {ZPP_CAP_G711A, "G.711A"},
                                   {ZPP_CAP_G711U, "G.711U"}, {ZPP_CAP_G726, "G.726"}, {ZPP_CAP_AAC, "AAC"}};
    static const SBit kContainers[] = {
        {ZPP_CAP_NATIVE_STREAM, "native stream"}, {ZPP_CAP_PS_STREAM, "PS stream"},
        {ZPP_CAP_TS_STREAM, "TS stream"},         {ZPP_CAP_RAW_STREAM, "raw H.264/H.265 stream"},
        {ZPP_CAP_NATIVE_FILE, "native file"},     {ZPP_CAP_AV_FILE, "libavformat files"}};
    static const SBit kControls[] = {{ZPP_CAP_PLAYBACK, "playback"},
                                     {ZPP_CAP_FILE_POSITION, "file position"},
                                     {ZPP_CAP_CALLBACKS, "callbacks"},
                                     {ZPP_CAP_SNAPSHOT, "snapshots"},
                                     {ZPP_CAP_DECODE_SETUP, "decode set-up"},
                                     {ZPP_CAP_DISPLAY, "display"},
                                     {ZPP_CAP_SOUND, "sound"},
                                     {ZPP_CAP_FISHEYE, "fisheye"},
                                     {ZPP_CAP_ENHANCE, "enhancement"},
                                     {ZPP_CAP_DECRYPT, "decryption"}};
    static const SBit kPictures[] = {{ZPP_CAP_PIXEL_I420, "I420"}};
    // The reported count is capped at the array's size, since a larger one would make the loop
    // read past stPluginAbility.
    const std::uint32_t nEntries = std::min<std::uint32_t>(pAbility->nNum, TPLAY_MAX_PLUGIN_ABILITY);
    for (std::uint32_t i = 0; i < nEntries; ++i) {
        const TPLAY_PLUGIN_ABILITY& entry = pAbility->stPluginAbility[i];
        if (entry.szDecodeId[0] == '\0') {
            continue;
        }
        std::printf("%s\n", entry.szDecodeId);
        ZPP_ABILITY st;
        // Copied rather than cast, because a byte array need not be aligned for ZPP_ABILITY.
        std::memcpy(&st, entry.byAbility, sizeof(st));
        if (std::memcmp(st.szMagic, ZPP_ABILITY_MAGIC, 4) != 0) {
            std::printf("  a capability block of another plugin (layout not known)\n");
            continue;
        }
        // The precisions stop at 32 and 64 characters, so a text field that fills its room without
        // a terminator is not overrun.
        std::printf("  %-12s%.32s, layout %u, %.64s\n", "plugin", st.szVersion, st.nVersion, st.szBackend);
        std::printf("  %-12s%u\n", "ports", st.nMaxPorts);
        PrintBits("codecs", st.nCodecs, kCodecs, sizeof(kCodecs) / sizeof(kCodecs[0]));
        PrintBits("inputs", st.nContainers, kContainers, sizeof(kContainers) / sizeof(kContainers[0]));
        // The count is written by hand here: a second row in kPictures stays unseen until this 1
        // is changed.
        PrintBits("pictures", st.nPixelFormats, kPictures, 1);
        PrintBits("controls", st.nControls, kControls, sizeof(kControls) / sizeof(kControls[0]));
    }
    return 0;
}

}  // namespace

void AddAbilityCommand(CLI::App& app, int& nStatus)
{
    CLI::App* cmd = app.add_subcommand("ability", "List the loaded play plugins and what each can do");
    // nStatus is held by reference, so the caller's variable must still exist when the command
    // line is parsed.
    cmd->callback([&nStatus] { nStatus = RunAbility(); });
}

}  // namespace tplay
