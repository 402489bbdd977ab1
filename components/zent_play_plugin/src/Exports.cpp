// The Play_* entry points the play control library looks up by name. Each
// finds its port, lets the port do the work, and turns the outcome into the
// result convention the library expects for that entry point; the reason of
// a failure is kept for Play_GetLastError.
#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

#include "tolm_play_plugin.h"
#include "decode/Decoder.h"
#include "output/ImageWriter.h"
#include "output/JpegQuality.h"
#include "port/LastError.h"
#include "port/Port.h"
#include "port/PortTable.h"
#include "output/SdlHost.h"
#include "output/SoundOut.h"
#include "zent_play_plugin.h"

#if defined(_WIN32)
// The definitions further down carry no export marking of their own. They take it from the
// declarations this macro goes into, and on Windows a function without it would not be found by
// name in the DLL.
#define ZPP_EXPORT __declspec(dllexport)
#else
// Keeps the entry points visible even when the rest of the library is built with symbols hidden by
// default.
#define ZPP_EXPORT __attribute__((visibility("default")))
#endif

// Declared from the library's own list, so every definition below must match
// the argument list the library calls it with.
#define ZPP_DECLARE_ENTRY(slot, name, ret, params, args) extern "C" ZPP_EXPORT ret Play_##name params;
// Expands to one prototype per entry; slot and args are not used in this expansion. The
// definitions below inherit both C linkage and export from these prototypes, so a new entry point
// has to be in the list first. With C linkage, a definition whose parameters differ from its
// prototype is a compile error instead of a silent overload.
PLAY_PLUGIN_ENTRY_POINTS(ZPP_DECLARE_ENTRY)
#undef ZPP_DECLARE_ENTRY

using namespace zpp;

namespace {

// A handle is a table number carried in a pointer type. It is not dereferenced here, only turned
// back into the number that Play_GetPlayHandle put into it.
std::uintptr_t PortValue(PLAY_PORT port)
{
    return reinterpret_cast<std::uintptr_t>(port);
}

// Runs fn(CPort&) -> ZPP code on a known port; 0 on success, -1 otherwise.
template <typename F>
int Status(PLAY_PORT port, F&& fn)
{
    // The number is kept next to the pointer because an unknown handle has no port object, and its
    // failure can then be recorded by number alone.
    const std::uintptr_t nPort = PortValue(port);
    PortPtr pPort = CPortTable::Instance().Find(nPort);
    // Starting from the port error means that an unknown handle skips fn and reaches the
    // bookkeeping below with the right reason already set.
    std::uint32_t uError = ZPP_ERR_PORT;
    if (pPort) {
        // The callers sit behind a C interface, so standard exceptions from the port's work are
        // turned into codes here instead of unwinding into the library.
        try {
            uError = fn(*pPort);
        } catch (const std::bad_alloc&) {
            // This handler must come before the one for std::exception. bad_alloc derives from it,
            // so in the other order an allocation failure would be reported as a bad parameter.
            uError = ZPP_ERR_ALLOC;
        } catch (const std::exception&) {
            uError = ZPP_ERR_PARAM;
        }
    }
    // Runs after success as well, passing ZPP_OK, so each call through Status reports its own
    // outcome. pPort has to stay in scope until here because its raw pointer is handed on; for an
    // unknown handle that pointer is null and nPort identifies the call.
    SetLastError(pPort.get(), nPort, uError);
    return uError == ZPP_OK ? 0 : -1;
}

// Runs fn(CPort&, T&) -> ZPP code; the value, or fail after a failure.
template <typename T, typename F>
T Value(PLAY_PORT port, T fail, F&& fn)
{
    // Value-initialised, so an fn that returns ZPP_OK without writing yields zero and not an
    // indeterminate value.
    T value{};
    int nResult = Status(port, [&](CPort& p) { return fn(p, value); });
    // Anything fn wrote before it failed is dropped in favour of fail. For example,
    // Play_GetFilePlayPos on an unknown handle gets -1 from Status and returns -1.0f, whatever
    // value holds.
    return nResult == 0 ? value : fail;
}

// Calls that need no port.
template <typename F>
int Global(F&& fn)
{
    // Left unset because both ways on assign it: fn returns a code, or the handler stores the
    // allocation error.
    std::uint32_t uError;
    try {
        uError = fn();
    } catch (const std::bad_alloc&) {
        uError = ZPP_ERR_ALLOC;
    }
    // With no port involved, the outcome is filed under a null pointer and number 0, the same
    // place Play_GetPlayHandle uses. A null handle converts to that number in Play_GetLastError.
    SetLastError(nullptr, 0, uError);
    return uError == ZPP_OK ? 0 : -1;
}

int NotSupported(PLAY_PORT port)
{
    // Going through Status means the handle is looked up first: an unknown one gives ZPP_ERR_PORT,
    // a known one ZPP_ERR_NOT_SUPPORTED. The result is -1 in both cases.
    return Status(port, [](CPort&) { return ZPP_ERR_NOT_SUPPORTED; });
}

// Typed callbacks arrive here cast to void*, so the compiler can no longer check them. enKind
// alone says which signature the pointer has, and a mismatched pair would still compile.
int SetCallback(PLAY_PORT port, ECallback enKind, void* pFn, void* pUser)
{
    return Status(port, [&](CPort& p) {
        // The pointer is handed on as it came, null included, and the entry point succeeds for
        // every known port.
        p.Callbacks().Set(enKind, pFn, pUser);
        return ZPP_OK;
    });
}

std::uint32_t ConvertToFile(void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile, EImageKind enKind)
{
    // The order of the tests matters. Width and height must be positive before the frame size is
    // computed, and a negative nSize must be refused before the cast, which would turn -1 into the
    // largest size_t and let it pass. A packed I420 picture of 1920x1080 needs 1920 * 1080 * 3 / 2
    // = 3110400 bytes; a larger buffer is accepted.
    if (pBuf == nullptr || pszFile == nullptr || nType != ZPP_PIXEL_I420 || nWidth <= 0 || nHeight <= 0 || nSize < 0 ||
        static_cast<std::size_t>(nSize) < PackedI420Size(nWidth, nHeight)) {
        return ZPP_ERR_PARAM;
    }
    // The view is laid out from width and height alone. nSize has done its work in the test above,
    // so surplus bytes at the end of the buffer play no part.
    SI420View stView = PackedI420View(static_cast<const std::uint8_t*>(pBuf), nWidth, nHeight);
    // The quality is read at the moment of the call and passed for both image kinds, so
    // Play_SetJpegQuality affects the conversions that follow it.
    return SaveImage(stView, enKind, GetJpegQuality(), static_cast<const char*>(pszFile));
}

}  // namespace

// ---- Life cycle -----------------------------------------------------------------

int Play_Init(char* pszIdent)
{
    // FFmpeg's libraries talk on standard error by default; an application
    // that chose a level of its own keeps it.
    if (av_log_get_level() == AV_LOG_INFO) {
        // INFO is the level libavutil starts with. The level is process-wide, so other users of
        // the same libavutil see the change too; fatal and panic messages still come through.
        av_log_set_level(AV_LOG_FATAL);
    }
    // A caller that does not want the identity may pass null; the table is initialised either way.
    if (pszIdent != nullptr) {
        // The buffer holds 15 bytes: the identity and its terminator fit.
        std::memcpy(pszIdent, ZPP_IDENT, sizeof(ZPP_IDENT));
    }
    // Counterpart of the Fini call in Play_Fini, whose result tells whether the last user has
    // gone.
    CPortTable::Instance().Init();
    return 0;
}

int Play_Fini(void)
{
    // The sound output and the SDL host are single instances shared by all ports, so they are
    // closed only when the table reports the last Fini. An earlier Play_Fini leaves them running
    // for the remaining users and still returns 0.
    if (CPortTable::Instance().Fini()) {
        // The last one: no port is left to draw or sound.
        CSoundOut::Instance().Close();
        CSdlHost::Instance().Shutdown();
    }
    return 0;
}

// Does not use Global, because the result is the handle itself and not a status.
PLAY_PORT Play_GetPlayHandle(void)
{
    std::uint32_t uError = ZPP_OK;
    // Zero becomes the null handle. If Create throws, the assignment never happens and the caller
    // receives null, with the reason set in the handler below.
    std::uintptr_t nPort = 0;
    try {
        nPort = CPortTable::Instance().Create(uError);
    } catch (const std::bad_alloc&) {
        uError = ZPP_ERR_ALLOC;
    }
    // A failed creation leaves no port to attach the reason to, so it is filed under number 0, and
    // a caller holding the null handle can ask with that.
    SetLastError(nullptr, 0, uError);
    return reinterpret_cast<PLAY_PORT>(nPort);
}

int Play_FreePlayHandle(PLAY_PORT port)
{
    // Status is not used here: it would look up the port and then record the result on an object
    // that this call is removing.
    const bool bKnown = CPortTable::Instance().Release(PortValue(port));
    // The port pointer is null on purpose, since after the release the outcome may be tied to the
    // number only. A handle that Release does not know gives ZPP_ERR_PORT and -1.
    SetLastError(nullptr, PortValue(port), bKnown ? ZPP_OK : ZPP_ERR_PORT);
    return bKnown ? 0 : -1;
}

unsigned int Play_GetLastError(PLAY_PORT port)
{
    // Looks the port up directly, because Status would record an outcome of its own and overwrite
    // the very error being asked for.
    PortPtr pPort = CPortTable::Instance().Find(PortValue(port));
    // An unknown handle is no obstacle: the pointer is then null and the number is still passed.
    // The arguments run number first, the reverse of SetLastError's pointer first.
    return zpp::GetLastError(PortValue(port), pPort.get());
}

int Play_GetPluginAbility(void* pAbility)
{
    // The declared return type gives the differing return statements one common type; without it
    // the lambda's type would be deduced from each of them and they would have to agree.
    return Global([&]() -> std::uint32_t {
        if (pAbility == nullptr) {
            return ZPP_ERR_PARAM;
        }
        // The answer is built in a zeroed local and copied out in one step at the end, so fields
        // not set below read as zero. The caller's buffer must hold at least sizeof(ZPP_ABILITY)
        // bytes.
        ZPP_ABILITY st{};
        // Exactly four bytes are copied; no terminator is added by this copy.
        std::memcpy(st.szMagic, ZPP_ABILITY_MAGIC, 4);
        st.nVersion = ZPP_ABILITY_VERSION;
        st.nSize = sizeof(ZPP_ABILITY);
        st.nMaxPorts = ZPP_MAX_PORTS;
        struct SCap {
            std::uint16_t uCodec;
            unsigned int nBit;
        };
        // Pairs each codec with the bit that announces it. A new codec needs a row here, or it
        // goes unreported even when a decoder is present.
        static const SCap kCaps[] = {
            {ZPP_CODEC_H264, ZPP_CAP_H264},   {ZPP_CODEC_H265, ZPP_CAP_H265}, {ZPP_CODEC_MPEG4, ZPP_CAP_MPEG4},
            {ZPP_CODEC_MJPEG, ZPP_CAP_MJPEG}, {ZPP_CODEC_AV1, ZPP_CAP_AV1},   {ZPP_CODEC_G711A, ZPP_CAP_G711A},
            {ZPP_CODEC_G711U, ZPP_CAP_G711U}, {ZPP_CODEC_G726, ZPP_CAP_G726}, {ZPP_CODEC_AAC, ZPP_CAP_AAC},
        };
        for (const auto& cap : kCaps) {
            // Codec bits are found by asking for a decoder at run time, unlike the containers,
            // pixel formats and controls below, which are fixed constants.
            if (HaveDecoder(cap.uCodec)) {
                st.nCodecs |= cap.nBit;
            }
        }
        st.nContainers = ZPP_CAP_NATIVE_STREAM | ZPP_CAP_PS_STREAM | ZPP_CAP_TS_STREAM | ZPP_CAP_RAW_STREAM |
                         ZPP_CAP_NATIVE_FILE | ZPP_CAP_AV_FILE;
        st.nPixelFormats = ZPP_CAP_PIXEL_I420;
        st.nControls = ZPP_CAP_PLAYBACK | ZPP_CAP_FILE_POSITION | ZPP_CAP_CALLBACKS | ZPP_CAP_SNAPSHOT |
                       ZPP_CAP_DECODE_SETUP | ZPP_CAP_SYNC | ZPP_CAP_DISPLAY | ZPP_CAP_SOUND | ZPP_CAP_DECRYPT |
                       ZPP_CAP_FISHEYE | ZPP_CAP_ENHANCE;
        st.nDefaultSourceBuf = ZPP_DEFAULT_SOURCE_BUF;
        // strncpy does not terminate a text that fills its limit. Stopping one byte short leaves
        // the last zero from the initialisation in place, so a text that is too long is cut but
        // still terminated.
        std::strncpy(st.szVersion, ZPP_VERSION_TEXT, sizeof(st.szVersion) - 1);
        // Asks the library that is actually loaded, which can differ from the headers the plugin
        // was built with.
        const unsigned nVersion = avcodec_version();
        // The version is packed as major, minor and micro, with eight bits each for the last two:
        // 0x010203 gives 1, 2 and 3 and prints as "libavcodec 1.2.3". snprintf cuts and terminates
        // if the field is too small.
        std::snprintf(st.szBackend, sizeof(st.szBackend), "libavcodec %u.%u.%u", nVersion >> 16, (nVersion >> 8) & 0xFF,
                      nVersion & 0xFF);
        std::memcpy(pAbility, &st, sizeof(st));
        return ZPP_OK;
    });
}

// ---- Streams and files --------------------------------------------------------------

int Play_OpenStream(PLAY_PORT port, unsigned char* pHead, unsigned int nHeadLen, uint64_t nBufSize)
{
    return Status(port, [&](CPort& p) { return p.OpenStream(pHead, nHeadLen, nBufSize); });
}

int Play_InputStreamData(PLAY_PORT port, unsigned char* pData, uint64_t nSize)
{
    return Status(port, [&](CPort& p) { return p.InputData(pData, nSize); });
}

int Play_OpenFile(PLAY_PORT port, const char* pszPath)
{
    return Status(port, [&](CPort& p) { return p.OpenFile(pszPath); });
}

int Play_SetStreamNoPlayEnd(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.SetStreamEnd(); });
}

uint64_t Play_GetSourceBufferRemain(PLAY_PORT port)
{
    // Same query as Play_GetBufferValue with the type fixed. A result of 0 can mean an empty
    // buffer or a failure; Play_GetLastError tells them apart.
    return Value<uint64_t>(port, 0, [](CPort& p, uint64_t& n) { return p.BufferValue(ZPP_BUF_SOURCE_USED, n); });
}

uint64_t Play_GetBufferValue(PLAY_PORT port, int nType)
{
    return Value<uint64_t>(port, 0, [&](CPort& p, uint64_t& n) { return p.BufferValue(nType, n); });
}

int Play_ResetSourceBuffer(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.ResetSourceBuffer(); });
}

// ---- Playback -------------------------------------------------------------------

int Play_Play(PLAY_PORT port, void* hWnd)
{
    return Status(port, [&](CPort& p) { return p.Play(hWnd); });
}

int Play_Stop(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.Stop(); });
}

int Play_Pause(PLAY_PORT port, unsigned char bPause)
{
    // Any non-zero byte counts as pause, not just 1; zero resumes.
    return Status(port, [&](CPort& p) { return p.Pause(bPause != 0); });
}

int Play_Fast(PLAY_PORT port)
{
    // Fast and slow are one operation with opposite signs: each call asks the port for one step up
    // or down, and the port decides where the steps end.
    return Status(port, [](CPort& p) { return p.ChangeSpeed(+1); });
}

int Play_Slow(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.ChangeSpeed(-1); });
}

int Play_OneByOne(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.OneByOne(); });
}

int Play_FileOneByOneBack(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.OneByOneBack(); });
}

int Play_ReversePlay(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.ReversePlay(); });
}

int Play_RefreshPlay(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.Refresh(); });
}

// ---- Set-up -----------------------------------------------------------------------

int Play_SetStreamOpenMode(PLAY_PORT port, unsigned int nMode)
{
    return Status(port, [&](CPort& p) { return p.SetStreamOpenMode(nMode); });
}

int Play_SetDisplayBuf(PLAY_PORT port, unsigned int nCount)
{
    return Status(port, [&](CPort& p) { return p.SetDisplayBuf(nCount); });
}

int Play_PlaySetDecodeThreadNum(PLAY_PORT port, int nNum)
{
    return Status(port, [&](CPort& p) { return p.SetDecodeThreads(nNum); });
}

int Play_SetDecodeFrameType(PLAY_PORT port, int nType)
{
    return Status(port, [&](CPort& p) { return p.SetDecodeFrameType(nType); });
}

int Play_ThrowBFrameNum(PLAY_PORT port, int nNum)
{
    return Status(port, [&](CPort& p) { return p.ThrowBFrames(nNum); });
}

int Play_SkipErrorData(PLAY_PORT port, int bSkip)
{
    return Status(port, [&](CPort& p) { return p.SkipErrorData(bSkip); });
}

int Play_SetDecodeERC(PLAY_PORT port, int nErc)
{
    return Status(port, [&](CPort& p) { return p.SetDecodeErc(nErc); });
}

int Play_SetDecodeEngineEx(PLAY_PORT port, int nEngine)
{
    return Status(port, [&](CPort& p) { return p.SetDecodeEngine(nEngine); });
}

int Play_GetDecodeEngine(PLAY_PORT port, void* pEngine)
{
    return Status(port, [&](CPort& p) { return p.GetDecodeEngine(static_cast<int*>(pEngine)); });
}

int Play_SetDemuxModel(PLAY_PORT port, int nModel, int nValue)
{
    return Status(port, [&](CPort& p) { return p.SetDemuxModel(nModel, nValue); });
}

int Play_SetWindowType(PLAY_PORT port, unsigned int nWndType, unsigned int, unsigned int)
{
    // The two unnamed arguments are accepted to match the library's argument list and are ignored.
    return Status(port, [&](CPort& p) { return p.SetWindowType(nWndType); });
}

// ---- Files ------------------------------------------------------------------------

#define ZPP_FILE_VALUE(name, method)                                                        \
    uint64_t Play_##name(PLAY_PORT port)                                                    \
    {                                                                                       \
        return Value<uint64_t>(port, 0, [](CPort& p, uint64_t& n) { return p.method(n); }); \
    }
// Each line defines one getter from an entry name and a CPort method: the first becomes
// Play_GetFileTime, which calls p.FileTime(n). All of them return 0 on failure, which is also a
// possible value, so a caller that must know has to ask Play_GetLastError.
ZPP_FILE_VALUE(GetFileTime, FileTime)
ZPP_FILE_VALUE(GetFileTotalFrames, TotalFrames)
ZPP_FILE_VALUE(GetFilePlayedFrames, PlayedFrames)
ZPP_FILE_VALUE(GetFilePlayedTime, PlayedTime)
ZPP_FILE_VALUE(GetFileCurrentFrame, CurrentFrame)
ZPP_FILE_VALUE(GetCurrentFrameRate, FrameRate)
#undef ZPP_FILE_VALUE

float Play_GetFilePlayPos(PLAY_PORT port)
{
    // Failure is -1.0f and not 0, so that it cannot be confused with a position at the very start.
    return Value<float>(port, -1.0f, [](CPort& p, float& f) { return p.PlayPos(f); });
}

int Play_SetFilePlayPos(PLAY_PORT port, float fPos)
{
    return Status(port, [&](CPort& p) { return p.SetPlayPos(fPos); });
}

int Play_SetFileCurrentFrame(PLAY_PORT port, uint64_t nFrame)
{
    return Status(port, [&](CPort& p) { return p.SetCurrentFrame(nFrame); });
}

int Play_SetPlayedTimeEx(PLAY_PORT port, uint64_t nTime)
{
    return Status(port, [&](CPort& p) { return p.SetPlayedTime(nTime); });
}

// ---- Stream properties --------------------------------------------------------------

int Play_GetPictureSize(PLAY_PORT port, void* pWidth, void* pHeight)
{
    // The library passes its output pointers as void*; they must point to int variables, since the
    // cast cannot check that.
    return Status(port, [&](CPort& p) { return p.PictureSize(static_cast<int*>(pWidth), static_cast<int*>(pHeight)); });
}

int Play_GetVideoFormat(PLAY_PORT port, void* pFormat)
{
    return Status(port, [&](CPort& p) { return p.VideoFormat(static_cast<int*>(pFormat)); });
}

int Play_GetSystemFormat(PLAY_PORT port, void* pFormat)
{
    return Status(port, [&](CPort& p) { return p.SystemFormat(static_cast<int*>(pFormat)); });
}

// ---- Callbacks ------------------------------------------------------------------------

int Play_SetDrawCallback(PLAY_PORT port, PLAY_DRAW_CB pfnCallback, void* pUser)
{
    // A function pointer kept in a void* is not guaranteed by standard C++, but it works on
    // Windows and POSIX systems, where both have the same size. Whoever calls it must cast it back
    // to the exact type.
    return SetCallback(port, ECallback::Draw, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetFileEndCallback(PLAY_PORT port, PLAY_FILE_END_CB pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::FileEnd, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetEncTypeChangeCallBack(PLAY_PORT port, PLAY_ENC_TYPE_CHANGE_CB pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::EncChange, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetDecodeDataCallBack(PLAY_PORT port, PLAY_DECODE_DATA_CB pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::DecodeData, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetDecodeDataCallBackEx(PLAY_PORT port, PLAY_DECODE_DATA_CB pfnCallback, void* pUser)
{
    // Takes the same callback type as Play_SetDecodeDataCallBack but registers it under a kind of
    // its own, so the two must not be swapped.
    return SetCallback(port, ECallback::DecodeDataEx, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetDisplayCallBackYuv(PLAY_PORT port, void* pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::DisplayYuv, pfnCallback, pUser);
}

int Play_SetDisplayCallBack(PLAY_PORT port, void* pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::Display, pfnCallback, pUser);
}

// Turns the usual convention round: a Status of 0 becomes 1 and -1 becomes 0. Code that treats 0
// as success, as for the neighbouring entry points, would misread it.
int Play_SetRunTimeInfoCallBackEx(PLAY_PORT port, int nType, void* pfnCallback, void* pUser)
{
    // Success is a low byte of 1 for this entry point.
    return Status(port, [&](CPort& p) { return p.SetRunTimeCallback(nType, pfnCallback, pUser); }) == 0 ? 1 : 0;
}

// ---- Snapshots ------------------------------------------------------------------------

int Play_GetJPEG(PLAY_PORT port, void* pBuf, int nBufSize, void* pJpegSize)
{
    return Status(port, [&](CPort& p) { return p.GetImage(EImageKind::Jpeg, pBuf, nBufSize, pJpegSize); });
}

int Play_GetBMP(PLAY_PORT port, void* pBuf, int nBufSize, void* pBmpSize)
{
    return Status(port, [&](CPort& p) { return p.GetImage(EImageKind::Bmp, pBuf, nBufSize, pBmpSize); });
}

int Play_StartSnapShot(PLAY_PORT port, const char* pszSavePath, PLAY_SNAPSHOT_CB pfnCallback, void* pUser)
{
    return Status(port, [&](CPort& p) { return p.StartSnapShot(pszSavePath, pfnCallback, pUser); });
}

int Play_StopSnapShot(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.StopSnapShot(); });
}

int Play_ConvertToJpegFile(void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile)
{
    // Works on the caller's pixels without a port, so a failure is filed under number 0 and not
    // under any handle.
    return Global([&] { return ConvertToFile(pBuf, nSize, nWidth, nHeight, nType, pszFile, EImageKind::Jpeg); });
}

int Play_ConvertToBmpFile(void* pBuf, int nSize, int nWidth, int nHeight, int nType, void* pszFile)
{
    return Global([&] { return ConvertToFile(pBuf, nSize, nWidth, nHeight, nType, pszFile, EImageKind::Bmp); });
}

int Play_SetJpegQuality(int nQuality)
{
    return Global([&]() -> std::uint32_t {
        // Both ends are allowed: 1 and 100 pass, 0 and 101 are refused, and a refused value leaves
        // the current quality as it was.
        if (nQuality < 1 || nQuality > 100) {
            return ZPP_ERR_PARAM;
        }
        SetJpegQuality(nQuality);
        return ZPP_OK;
    });
}

// ---- Display ------------------------------------------------------------------------

int Play_SetDisplayRegion(PLAY_PORT port, int nRegion, void* pRect, void* hWnd, unsigned char bEnable)
{
    return Status(port, [&](CPort& p) {
        return p.Video().SetRegion(nRegion, static_cast<const ZPP_RECT*>(pRect), hWnd, bEnable != 0);
    });
}

int Play_EnterDigitalZoom(PLAY_PORT port, void* hWnd, PLAY_DIGITAL_ZOOM_CB pfnCallback, void* pUser)
{
    return Status(port, [&](CPort& p) { return p.Video().EnterZoom(hWnd, pfnCallback, pUser); });
}

int Play_LeaveDigitalZoom(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.Video().LeaveZoom(); });
}

int Play_SetDisplayZoom(PLAY_PORT port, void* pZoom)
{
    return Status(port, [&](CPort& p) { return p.Video().SetZoom(static_cast<const ZPP_RECT*>(pZoom)); });
}

int Play_SetRotateAngle(PLAY_PORT port, int nAngle)
{
    return Status(port, [&](CPort& p) { return p.Video().SetRotation(nAngle); });
}

int Play_SetStretchPlay(PLAY_PORT port, int nStretch, int)
{
    return Status(port, [&](CPort& p) { return p.Video().SetStretch(nStretch); });
}

int Play_SetColorParam(PLAY_PORT port, int nBrightness, int nContrast, int nSaturation, int nHue)
{
    // The braces fill the colour structure by position. All four values are ints, so a changed
    // order here or in the structure would compile and quietly mix up the settings.
    return Status(port, [&](CPort& p) { return p.Video().SetColor({nBrightness, nContrast, nSaturation, nHue}); });
}

int Play_GetColorParam(PLAY_PORT port, void* pBrightness, void* pContrast, void* pSaturation, void* pHue)
{
    return Status(port, [&](CPort& p) -> std::uint32_t {
        // All four pointers are checked before the first write, so a refused call leaves every
        // output untouched.
        if (pBrightness == nullptr || pContrast == nullptr || pSaturation == nullptr || pHue == nullptr) {
            return ZPP_ERR_PARAM;
        }
        // One copy is taken and all four outputs are filled from it, so they belong to the same
        // reading.
        const SColorParams st = p.Video().Color();
        *static_cast<int*>(pBrightness) = st.nBrightness;
        *static_cast<int*>(pContrast) = st.nContrast;
        *static_cast<int*>(pSaturation) = st.nSaturation;
        *static_cast<int*>(pHue) = st.nHue;
        return ZPP_OK;
    });
}

int Play_AutoRefreshPlay(PLAY_PORT port, unsigned char bAutoRefresh, int nInterval)
{
    return Status(port, [&](CPort& p) { return p.Video().SetAutoRefresh(bAutoRefresh != 0, nInterval); });
}

int Play_PlayDisplayLostFrames(PLAY_PORT port, int nShowAll, int, int)
{
    return Status(port, [&](CPort& p) {
        // Only 0 and 1 are valid; a value such as 2 returns the parameter error without touching
        // the video output. The comparison with 1 then gives the flag.
        return nShowAll == 0 || nShowAll == 1 ? p.Video().SetShowAll(nShowAll == 1) : ZPP_ERR_PARAM;
    });
}

int Play_SetRenderNodeCallBack(PLAY_PORT port, int nType, void*, void* pfnCallback, void* pUser)
{
    return Status(port, [&](CPort& p) -> std::uint32_t {
        // I420 is the one node type accepted. The check comes before Set, so a refused type leaves
        // the registered callback in place.
        if (nType != ZPP_RENDER_NODE_I420) {
            return ZPP_ERR_PARAM;
        }
        p.Callbacks().Set(ECallback::RenderNode, pfnCallback, pUser);
        return ZPP_OK;
    });
}

int Play_GetRenderNode(PLAY_PORT port, int nType, int nBufSize, int, void* pBuf, void* pInfo)
{
    return Status(port, [&](CPort& p) { return p.RenderNode(nType, nBufSize, pBuf, pInfo); });
}

// ---- Analytics overlays and private data ------------------------------------------

int Play_RenderPrivateData(PLAY_PORT port, int nType, unsigned char bRender)
{
    // The same operation as Play_RenderPrivateDataEx, with the subtype fixed to the value that
    // stands for all of them.
    return Status(port, [&](CPort& p) { return p.Video().SetPrivateRender(nType, ZPP_SUBKIND_ALL, bRender != 0); });
}

int Play_RenderPrivateDataEx(PLAY_PORT port, int nType, int nSubType, unsigned char bRender)
{
    return Status(port, [&](CPort& p) { return p.Video().SetPrivateRender(nType, nSubType, bRender != 0); });
}

int Play_SetOverlayPriInfoFlag(PLAY_PORT port, int nType, unsigned char bEnable)
{
    return Status(port, [&](CPort& p) { return p.Video().SetOverlayInfo(nType, bEnable != 0); });
}

int Play_SetIVSDrawCallback(PLAY_PORT port, PLAY_IVS_DRAW_CB pfnCallback, void* pUser)
{
    return SetCallback(port, ECallback::IvsDraw, reinterpret_cast<void*>(pfnCallback), pUser);
}

int Play_SetAdditionDataCallBack(PLAY_PORT port, int nType, void* pfnCallback, void* pUser)
{
    return Status(port, [&](CPort& p) -> std::uint32_t {
        if (nType != ZPP_ADDITION_ALL && nType != ZPP_ADDITION_JSON && nType != ZPP_ADDITION_PRIVATE) {
            return ZPP_ERR_PARAM;
        }
        // Every accepted type registers under the single Addition kind. nType travels along as a
        // fourth argument, which the other registrations here leave out.
        p.Callbacks().Set(ECallback::Addition, pfnCallback, pUser, nType);
        return ZPP_OK;
    });
}

// ---- Sound --------------------------------------------------------------------------

int Play_PlaySound(PLAY_PORT port)
{
    // The four sound entry points differ only in two flags: the first switches sound on or off,
    // the second marks the shared variant. Start and stop of one variant must carry the same
    // second flag.
    return Status(port, [](CPort& p) { return p.SetSound(true, false); });
}

int Play_StopSound(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.SetSound(false, false); });
}

int Play_PlaySoundShare(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.SetSound(true, true); });
}

int Play_StopSoundShare(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.SetSound(false, true); });
}

int Play_SetVolume(PLAY_PORT port, int nVolume)
{
    return Status(port, [&](CPort& p) { return p.SetVolume(nVolume); });
}

unsigned int Play_GetVolume(PLAY_PORT port)
{
    // 0 would be a plausible volume, so failure is reported as the largest unsigned value instead.
    return Value<unsigned int>(port, 0xFFFFFFFFu, [](CPort& p, unsigned int& n) {
        n = p.Sound().Volume();
        return ZPP_OK;
    });
}

int Play_AdjustWaveAudio(PLAY_PORT port, int nCoefficient)
{
    return Status(port, [&](CPort& p) { return p.AdjustWave(nCoefficient); });
}

unsigned char Play_GetSoundStatus(PLAY_PORT port)
{
    // An unknown port also reads as 0, the same as sound switched off; the last error shows which
    // it was.
    return Value<unsigned char>(port, 0, [](CPort& p, unsigned char& b) {
        b = p.Sound().On() ? 1 : 0;
        return ZPP_OK;
    });
}

// ---- Wall-clock time and synchronisation groups ------------------------------------

int Play_SetGlobalBaseTime(PLAY_PORT port, TPLAY_BASE_TIME stBaseTime)
{
    // The structure is passed by value, so its size and layout must match those the library was
    // built with.
    return Status(port, [&](CPort& p) { return p.SetBaseTime(stBaseTime); });
}

int Play_SetSupplementaryTimeZone(PLAY_PORT port, int nTimeZone)
{
    return Status(port, [&](CPort& p) { return p.SetTimeZone(nTimeZone); });
}

int Play_GetSupplementaryTimeZone(PLAY_PORT port, void* pTimeZone)
{
    return Status(port, [&](CPort& p) { return p.GetTimeZone(static_cast<int*>(pTimeZone)); });
}

uint64_t Play_GetSpecialData(PLAY_PORT port)
{
    return Value<uint64_t>(port, 0, [](CPort& p, uint64_t& n) { return p.WallTimeMs(false, n); });
}

uint64_t Play_GetSpecialDataEx(PLAY_PORT port)
{
    // Differs from Play_GetSpecialData only in the flag given to WallTimeMs.
    return Value<uint64_t>(port, 0, [](CPort& p, uint64_t& n) { return p.WallTimeMs(true, n); });
}

int Play_SetSycGroup(PLAY_PORT port, int nGroup)
{
    return Status(port, [&](CPort& p) { return p.SetSyncGroup(nGroup); });
}

int Play_NotifySyncPosition(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.NotifySyncPosition(); });
}

int Play_SetPreRecordCallBack(PLAY_PORT port, PLAY_PRE_RECORD_CB pfnCallback, void* pUser)
{
    return Status(port, [&](CPort& p) { return p.SetPreRecordCallback(pfnCallback, pUser); });
}

int Play_SetPreRecordInfo(PLAY_PORT port, TPLAY_PRERECORD_INFO stInfo)
{
    return Status(port, [&](CPort& p) { return p.SetPreRecordInfo(stInfo); });
}

int Play_SetSecretKey(PLAY_PORT port, int nType, void* pKey, int nLen)
{
    return Status(port, [&](CPort& p) { return p.SetSecretKey(nType, pKey, nLen); });
}

int Play_SetEncryptTypeCallBack(PLAY_PORT port, int nType, void* pFn, void* pUser)
{
    return Status(port, [&](CPort& p) { return p.SetEncryptCallback(nType, pFn, pUser); });
}

// ---- Image processing: fisheye, enhancement, upscaling ---------------------------

int Play_FEC_Enable(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.Processor().FecEnable(true); });
}
int Play_FEC_Disable(PLAY_PORT port)
{
    return Status(port, [](CPort& p) { return p.Processor().FecEnable(false); });
}
int Play_FEC_SetConfig(PLAY_PORT port, int nLayout)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecSetLayout(nLayout); });
}
int Play_FEC_GetSubPort(PLAY_PORT port, void* pSub, int nPlace, int nKind)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecAddView(static_cast<int*>(pSub), nPlace, nKind); });
}
int Play_FEC_DelSubPort(PLAY_PORT port, int nSub)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecDelView(nSub); });
}
int Play_FEC_SetParam(PLAY_PORT port, int nSub, void* pParam)
{
    return Status(port,
                  [&](CPort& p) { return p.Processor().FecSetParam(nSub, static_cast<const ZPP_FEC_PARAM*>(pParam)); });
}
int Play_FEC_GetParam(PLAY_PORT port, int nSub, void* pParam)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecGetParam(nSub, static_cast<ZPP_FEC_PARAM*>(pParam)); });
}
int Play_FEC_SetWnd(PLAY_PORT port, int nSub, void* hWnd)
{
    return Status(port, [&](CPort& p) {
        // Number 0 is not a fisheye view but the port's own picture, so its window is set on the
        // video output and the processor is not asked. Other numbers go to FecSetWindow, which
        // decides whether they exist.
        if (nSub == 0) {
            p.Video().SetPlayWindow(hWnd);
            // This lambda declares no return type, so both returns must have the same one. The
            // cast brings the constant to the type of FecSetWindow's result; without it the
            // deduction fails to compile.
            return static_cast<std::uint32_t>(ZPP_OK);
        }
        return p.Processor().FecSetWindow(nSub, hWnd);
    });
}
int Play_FEC_SetViewParam(PLAY_PORT port, int nSub, int nType, float fValue)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecSetViewParam(nSub, nType, fValue); });
}
int Play_FEC_GetViewParam(PLAY_PORT port, int nSub, int nType, void* pValue)
{
    return Status(port,
                  [&](CPort& p) { return p.Processor().FecGetViewParam(nSub, nType, static_cast<float*>(pValue)); });
}
int Play_FEC_SetCorrectEffect(PLAY_PORT port, int nSub, int nType, float fValue)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecSetEffect(nSub, nType, fValue); });
}
int Play_FEC_SetCallBack(PLAY_PORT port, int nSub, void* pFn, void* pUser)
{
    return Status(port, [&](CPort& p) { return p.Processor().FecSetCallback(nSub, pFn, pUser); });
}
int Play_VIE_SetModuConfig(PLAY_PORT port, int nModule, unsigned char bOn)
{
    return Status(port, [&](CPort& p) { return p.Processor().VieSetModule(nModule, bOn != 0); });
}
int Play_VIE_SetRegion(PLAY_PORT port, int nModule, void* pRect)
{
    return Status(port, [&](CPort& p) { return p.Processor().VieSetRegion(nModule, static_cast<ZPP_RECT*>(pRect)); });
}
int Play_VIE_GetModuConfig(PLAY_PORT port, void* pModules)
{
    return Status(port, [&](CPort& p) { return p.Processor().VieGetModules(static_cast<unsigned int*>(pModules)); });
}
int Play_VIE_SetParaConfig(PLAY_PORT port, void* pPara)
{
    return Status(port, [&](CPort& p) { return p.Processor().VieSetPara(static_cast<ZPP_VIE_PARA*>(pPara)); });
}
int Play_VIE_GetParaConfig(PLAY_PORT port, void* pPara)
{
    return Status(port, [&](CPort& p) { return p.Processor().VieGetPara(static_cast<ZPP_VIE_PARA*>(pPara)); });
}
int Play_SR_SetConfig(PLAY_PORT port, int nType, void* pConfig)
{
    return Status(port,
                  [&](CPort& p) { return p.Processor().SrSetConfig(nType, static_cast<ZPP_SR_CONFIG*>(pConfig)); });
}
int Play_SR_GetConfig(PLAY_PORT port, int nType, void* pConfig)
{
    return Status(port,
                  [&](CPort& p) { return p.Processor().SrGetConfig(nType, static_cast<ZPP_SR_CONFIG*>(pConfig)); });
}
int Play_SR_Capture(PLAY_PORT port, int nType, void* pCapture)
{
    // Goes to the port itself, unlike the other SR calls, which go straight to its processor.
    return Status(port, [&](CPort& p) { return p.SrCapture(nType, static_cast<ZPP_SR_CAPTURE*>(pCapture)); });
}
int Play_SR_Rotate(PLAY_PORT port, void* pAngle)
{
    return Status(port, [&](CPort& p) { return p.Processor().SrRotate(static_cast<int*>(pAngle)); });
}

// ---- Not implemented ------------------------------------------------------------------
// The rest: each fails with ZPP_ERR_NOT_SUPPORTED rather than pretend.

#define ZPP_UNSUPPORTED(ret, name, params)           \
    ret Play_##name params                           \
    {                                                \
        return static_cast<ret>(NotSupported(port)); \
    }
#define ZPP_UNSUPPORTED_VALUE(ret, name, params) \
    ret Play_##name params                       \
    {                                            \
        NotSupported(port);                      \
        return 0;                                \
    }

// Keeps the slot filled with a callable function. The macro body refers to port, so the parameter
// list given here must name it exactly so.
ZPP_UNSUPPORTED(int, SetDDrawDevice, (PLAY_PORT port, int))

// Every entry point of the list is defined: taking all their addresses fails
// the link for any that is missing. The table itself stays inside the
// plugin: only the Play_ names are exported.
#define ZPP_ENTRY_ADDRESS(slot, name, ret, params, args) reinterpret_cast<const void*>(&Play_##name),
extern "C" const void* const g_zppEntryPoints[];
// A const object at namespace scope is private to its source file by default, and an unused one
// could be dropped along with its references. The extern declaration just above gives it external
// linkage, so the table is kept and the linker has to resolve every address in it.
const void* const g_zppEntryPoints[] = {PLAY_PLUGIN_ENTRY_POINTS(ZPP_ENTRY_ADDRESS)};
#undef ZPP_ENTRY_ADDRESS
