// Every export that forwards to one plugin entry point, through the real
// library and the probe plugin: what the plugin receives, and what the caller
// gets back on success, on a plugin failure, when the plugin cannot be asked,
// for an unknown handle and before TPLAY_Init.
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

// Drives the exports from one table: a row holds the call to make, the plugin entry point it must
// reach and the arguments the plugin should see. The tests walk that table under different
// conditions, and each row's kind and check letter decide which result and last error are
// expected. The fixtures pair a probe, which scripts the plugin's answers and records its calls,
// with a loaded library; most tests then call Init and NewHandle before touching the rows. Two
// tests at the end use hand-written cases for null pointers and for unusual plugin return values.
enum class EKind { Status, Count, Volume, Position, BoolTrue, BoolZero, Format };

// A row ties the two sides of a forwarded call together. The export and entry names are kept apart
// because they can differ: TPLAY_RegisterDisplayCallBack, for example, lands in
// Play_SetDisplayCallBack.
struct SRow {
    const char* pszExport;
    const char* pszEntry;
    // Tells what happens when the handle has no port. Z fails with TPLAY_ERR_NO_PORT, C returns 0
    // with TPLAY_OK, and A fails with TPLAY_ERR_PLUGIN. N and X still call the plugin if the entry
    // point can be called: N passes a zero port, while X entry points take no port argument at
    // all.
    char cCheck;  // A, N, X, Z, C
    // Selects the result convention, that is, which plugin return means failure and which value
    // the caller then gets. ForceFailure holds the plugin side, FailureValue and NotInitValue the
    // caller's side.
    EKind eKind;
    bool bStoresZero;  // success leaves 0 as the last error, not TPLAY_OK
    // Results of different types are widened to double so that one signature fits the whole table.
    // The library is a parameter, not a capture, because the table outlives the fixture of a
    // single test.
    std::function<double(CPlayctrlLib&, int)> fnCall;
    std::vector<std::uint64_t> vecArgs;  // as the plugin receives them after the port
    // Stays empty for rows without such a record, and the success test then expects the plugin
    // call to carry an empty blob too.
    std::vector<std::uint8_t> vecBlob;   // a record passed by value
};

template <class T>
double ToDouble(T value)
{
    // Signedness survives the conversion: an int of -1 becomes -1.0, while an unsigned 0xFFFFFFFF
    // becomes 4294967295.0, so the two failure values stay distinct.
    return static_cast<double>(value);
}

// Sign-extends to the 64-bit form in which arguments are compared: I(-4) gives 0xFFFFFFFFFFFFFFFC,
// not 0x00000000FFFFFFFC.
std::uint64_t I(int iValue)
{
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(iValue));
}
// Gives the bit pattern of the float in the low 32 bits with the upper half zero, so 0.25f becomes
// 0x3E800000. A plain cast would turn 0.25f into 0.
std::uint64_t F(float fValue)
{
    std::uint32_t uBits = 0;
    std::memcpy(&uBits, &fValue, sizeof(uBits));
    return uBits;
}
// Makes a pointer out of a plain number. It points to no object, so it suits only arguments that
// are handed on and compared, not followed.
void* P(std::uintptr_t uValue)
{
    return reinterpret_cast<void*>(uValue);
}
// The counterpart of P for pointers to real objects: the expected argument is the address itself,
// known only at run time.
std::uint64_t A(const void* p)
{
    return ToU64(p);
}

// Values that are only passed on, never read.
int g_iWidth = 0, g_iHeight = 0, g_iB = 0, g_iC = 0, g_iS = 0, g_iH = 0;
// The field values all differ, so two swapped fields would change the bytes and fail the
// comparison.
const TPLAY_BASE_TIME kBaseTime = {2026, 12, 22, 15, 16, 54, 321};
// Starting from st{} zeroes the members that are not set below, including the rest of the path
// buffer, which matters because the record is compared as raw bytes.
const TPLAY_PRERECORD_INFO kPreRecord = [] {
    TPLAY_PRERECORD_INFO st{};
    st.bEnable = 1;
    st.nPreRecordSeconds = 5;
    st.nPostRecordSeconds = 7;
    std::strcpy(st.szSavePath, "/records/pre");
    // The path above ends with its terminator at index 12, so a copy that stopped there, as a
    // string copy does, would lose this byte.
    st.szSavePath[135] = 'Z';  // the last byte arrives too
    return st;
}();

template <class T>
std::vector<std::uint8_t> BytesOf(const T& value)
{
    // Any object may be read through a pointer to unsigned char, so this view of the record is
    // allowed by the language. It covers sizeof(T) bytes, padding included.
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    return std::vector<std::uint8_t>(p, p + sizeof(T));
}

// callArgs is passed with its own parentheses, as in (h, 3), so its commas do not split the macro
// arguments and it can follow the function directly as the call. What comes after it becomes the
// expected argument list, which is empty for calls that take only the handle. The last braces
// leave vecBlob empty.
#define ROW(exp, entry, check, kind, zero, callArgs, ...)                                   \
    SRow                                                                                    \
    {                                                                                       \
#exp, "Play_" #entry, check, EKind::kind, zero,                                           \
         [=](CPlayctrlLib& lib, int h) { (void)h; return ToDouble(TPLAY_FN(lib, exp) callArgs); }, \
         {__VA_ARGS__}, \
        {                                                                                   \
        }                                                                                   \
    }

const std::vector<SRow>& Rows()
{
    // Built once, on the first call, and shared by the tests after that. The rows are handed out
    // as const, so a test must change the probe, not the table, to vary a case.
    static const std::vector<SRow> rows = [] {
        // Arguments within a row mostly differ from one another, so a swapped pair shows up. Some
        // are wider than 32 bits on purpose of the check: 0x100000002 would arrive as 2 if it were
        // narrowed on the way. For the records passed by value, the expected argument is 0 and the
        // content is compared through vecBlob.
        std::vector<SRow> v = {
            // Stream set-up and decoding
            ROW(TPLAY_SetDecodeEngineEx, SetDecodeEngineEx, 'A', Status, false, (h, 3), 3),
            ROW(TPLAY_SetDecodeERC, SetDecodeERC, 'A', Status, false, (h, -4), I(-4)),
            ROW(TPLAY_GetDecodeEngine, GetDecodeEngine, 'A', Status, false, (h, P(0x1001)), 0x1001),
            ROW(TPLAY_PlayDisplayLostFrames, PlayDisplayLostFrames, 'A', Status, false, (h, 1, 2, 3), 1, 2, 3),
            ROW(TPLAY_PlaySetDecodeThreadNum, PlaySetDecodeThreadNum, 'A', Status, false, (h, 4), 4),
            ROW(TPLAY_ThrowBFrameNum, ThrowBFrameNum, 'A', Status, false, (h, 5), 5),
            ROW(TPLAY_SetDecodeFrameType, SetDecodeFrameType, 'A', Status, false, (h, 6), 6),
            ROW(TPLAY_SkipErrorData, SkipErrorData, 'A', Status, false, (h, static_cast<unsigned char>(2)), 2),
            ROW(TPLAY_SetDemuxModel, SetDemuxModel, 'A', Status, false, (h, 7, 8), 7, 8),
            ROW(TPLAY_SetSycGroup, SetSycGroup, 'A', Status, false, (h, 9), 9),
            ROW(TPLAY_SetStreamNoPlayEnd, SetStreamNoPlayEnd, 'N', Status, true, (h)),
            ROW(TPLAY_SetSupplementaryTimeZone, SetSupplementaryTimeZone, 'N', Status, true, (h, -8), I(-8)),
            ROW(TPLAY_GetSupplementaryTimeZone, GetSupplementaryTimeZone, 'N', Status, true, (h, P(0x1002)), 0x1002),
            // Source buffer
            ROW(TPLAY_GetSourceBufferRemain, GetSourceBufferRemain, 'A', Count, false, (h)),
            ROW(TPLAY_GetBufferValue, GetBufferValue, 'A', Count, false, (h, 11), 11),
            ROW(TPLAY_ResetSourceBuffer, ResetSourceBuffer, 'A', Status, false, (h)),
            ROW(TPLAY_GetSpecialData, GetSpecialData, 'A', Count, false, (h)),
            ROW(TPLAY_GetSpecialDataEx, GetSpecialDataEx, 'A', Count, false, (h)),
            // Recording
            ROW(TPlay_SetPreRecordInfo, SetPreRecordInfo, 'C', Status, false, (h, kPreRecord), 0),
            // File position
            ROW(TPLAY_GetFilePlayPos, GetFilePlayPos, 'A', Position, false, (h)),
            ROW(TPLAY_SetFilePlayPos, SetFilePlayPos, 'A', Status, false, (h, 0.25f), F(0.25f)),
            ROW(TPLAY_GetFileTime, GetFileTime, 'A', Count, false, (h)),
            ROW(TPLAY_GetFileTotalFrames, GetFileTotalFrames, 'A', Count, false, (h)),
            ROW(TPLAY_GetFilePlayedFrames, GetFilePlayedFrames, 'A', Count, false, (h)),
            ROW(TPLAY_GetFilePlayedTime, GetFilePlayedTime, 'A', Count, false, (h)),
            ROW(TPLAY_GetFileCurrentFrame, GetFileCurrentFrame, 'A', Count, false, (h)),
            ROW(TPLAY_SetFileCurrentFrame, SetFileCurrentFrame, 'A', Status, false, (h, 0x100000002ull),
                0x100000002ull),
            ROW(TPLAY_FileOneByOneBack, FileOneByOneBack, 'A', Status, false, (h)),
            ROW(TPLAY_SetPlayedTimeEx, SetPlayedTimeEx, 'A', Status, false, (h, 12345678901ull), 12345678901ull),
            // Playback
            ROW(TPLAY_Play, Play, 'A', Status, false, (h, P(0x1003)), 0x1003),
            ROW(TPLAY_Stop, Stop, 'A', Status, false, (h)),
            ROW(TPLAY_Slow, Slow, 'A', Status, false, (h)),
            ROW(TPLAY_Fast, Fast, 'A', Status, false, (h)),
            ROW(TPLAY_Pause, Pause, 'A', Status, false, (h, static_cast<unsigned char>(1)), 1),
            ROW(TPLAY_OneByOne, OneByOne, 'A', Status, false, (h)),
            ROW(TPLAY_ReversePlay, ReversePlay, 'A', Status, false, (h)),
            ROW(TPLAY_RefreshPlay, RefreshPlay, 'A', Status, false, (h)),
            ROW(TPLAY_AutoRefreshPlay, AutoRefreshPlay, 'N', BoolZero, true, (h, static_cast<unsigned char>(1), 40), 1,
                40),
            ROW(TPLAY_NotifySyncPosition, NotifySyncPosition, 'N', Status, false, (h)),
            ROW(TPLAY_SetStretchPlay, SetStretchPlay, 'N', Status, true, (h, 2, 3), 2, 3),
            // Stream information
            ROW(TPLAY_GetCurrentFrameRate, GetCurrentFrameRate, 'A', Count, false, (h)),
            ROW(TPLAY_GetVideoFormat, GetVideoFormat, 'A', Format, false, (h, P(0x1004)), 0x1004),
            ROW(TPLAY_GetSystemFormat, GetSystemFormat, 'A', Format, false, (h, P(0x1005)), 0x1005),
            ROW(TPLAY_GetPictureSize, GetPictureSize, 'A', Status, false, (h, &g_iWidth, &g_iHeight), A(&g_iWidth),
                A(&g_iHeight)),
            // Display
            ROW(TPLAY_GetColorParam, GetColorParam, 'A', Status, false, (h, &g_iB, &g_iC, &g_iS, &g_iH), A(&g_iB),
                A(&g_iC), A(&g_iS), A(&g_iH)),
            ROW(TPLAY_SetColorParam, SetColorParam, 'A', Status, false, (h, 1, 2, 3, 4), 1, 2, 3, 4),
            ROW(TPLAY_SetDDrawDevice, SetDDrawDevice, 'A', Status, false, (h, 2), 2),
            ROW(TPLAY_LeaveDigitalZoom, LeaveDigitalZoom, 'A', Status, false, (h)),
            ROW(TPLAY_SetDisplayZoom, SetDisplayZoom, 'A', Status, false, (h, P(0x1006)), 0x1006),
            ROW(TPLAY_SetDisplayRegion, SetDisplayRegion, 'N', Status, false,
                (h, 1, P(0x1007), P(0x1008), static_cast<unsigned char>(1)), 1, 0x1007, 0x1008, 1),
            ROW(TPLAY_SetRotateAngle, SetRotateAngle, 'N', Status, false, (h, 90), 90),
            ROW(TPLAY_RenderPrivateData, RenderPrivateData, 'A', Status, false, (h, 3, static_cast<unsigned char>(1)),
                3, 1),
            ROW(TPLAY_RenderPrivateDataEx, RenderPrivateDataEx, 'A', Status, false,
                (h, 3, 4, static_cast<unsigned char>(0)), 3, 4, 0),
            ROW(TPLAY_SetOverlayPriInfoFlag, SetOverlayPriInfoFlag, 'Z', Status, false,
                (h, 5, static_cast<unsigned char>(1)), 5, 1),
            ROW(TPLAY_GetRenderNode, GetRenderNode, 'N', BoolZero, true, (h, 1, 2, 3, P(0x1009), P(0x100A)), 1, 2, 3,
                0x1009, 0x100A),
            // Audio
            ROW(TPLAY_PlaySound, PlaySound, 'A', Status, false, (h)),
            ROW(TPLAY_StopSound, StopSound, 'A', Status, false, (h)),
            ROW(TPLAY_PlaySoundShare, PlaySoundShare, 'A', Status, false, (h)),
            ROW(TPLAY_StopSoundShare, StopSoundShare, 'A', Status, false, (h)),
            ROW(TPLAY_GetVolume, GetVolume, 'A', Volume, false, (h)),
            ROW(TPLAY_SetVolume, SetVolume, 'A', Status, false, (h, 70), 70),
            ROW(TPLAY_AdjustWaveAudio, AdjustWaveAudio, 'A', Status, false, (h, -20), I(-20)),
            ROW(TPLAY_GetSoundStatus, GetSoundStatus, 'A', BoolTrue, false, (h)),
            // Snapshots and pictures
            ROW(TPLAY_StopSnapShot, StopSnapShot, 'A', Status, false, (h)),
            ROW(TPLAY_GetJPEG, GetJPEG, 'Z', Status, false, (h, P(0x100B), 100, P(0x100C)), 0x100B, 100, 0x100C),
            ROW(TPLAY_GetBMP, GetBMP, 'Z', Status, false, (h, P(0x100D), 200, P(0x100E)), 0x100D, 200, 0x100E),
            ROW(TPLAY_ConvertToJpegFile, ConvertToJpegFile, 'X', Status, false, (h, P(0x100F), 1, 2, 3, 4, P(0x1010)),
                0x100F, 1, 2, 3, 4, 0x1010),
            ROW(TPLAY_ConvertToBmpFile, ConvertToBmpFile, 'X', Status, false, (h, P(0x1011), 5, 6, 7, 8, P(0x1012)),
                0x1011, 5, 6, 7, 8, 0x1012),
            ROW(TPLAY_SetJpegQuality, SetJpegQuality, 'X', Status, false, (h, 80), 80),
            // Callbacks the plugin receives unchanged
            ROW(TPLAY_SetDisplayCallBackYUV, SetDisplayCallBackYuv, 'C', Status, false, (h, P(0x1013), P(0x1014)),
                0x1013, 0x1014),
            ROW(TPLAY_SetEncryptTypeCallBack, SetEncryptTypeCallBack, 'Z', Status, false, (h, 1, P(0x1015), P(0x1016)),
                1, 0x1015, 0x1016),
            ROW(TPLAY_SetAdditionDataCallBack, SetAdditionDataCallBack, 'Z', Status, false,
                (h, 2, P(0x1017), P(0x1018)), 2, 0x1017, 0x1018),
            ROW(TPLAY_SetRenderNodeCallBack, SetRenderNodeCallBack, 'Z', Status, false,
                (h, 3, P(0x1019), P(0x101A), P(0x101B)), 3, 0x1019, 0x101A, 0x101B),
            ROW(TPLAY_RegisterDisplayCallBack, SetDisplayCallBack, 'Z', BoolZero, true, (h, P(0x101C), P(0x101D)),
                0x101C, 0x101D),
            ROW(TPLAY_SetRunTimeInfoCallBack, SetRunTimeInfoCallBackEx, 'A', BoolTrue, false,
                (h, 2, P(0x101E), P(0x101F)), 2, 0x101E, 0x101F),
            // Stream decryption
            ROW(TPLAY_SetSecretKey, SetSecretKey, 'A', Status, false, (h, 1, P(0x1020), 16), 1, 0x1020, 16),
            // Fisheye correction
            ROW(TPLAY_FEC_Enable, FEC_Enable, 'N', Status, false, (h)),
            ROW(TPLAY_FEC_Disable, FEC_Disable, 'N', Status, false, (h)),
            ROW(TPLAY_FEC_SetConfig, FEC_SetConfig, 'N', Status, false, (h, 3), 3),
            ROW(TPLAY_FEC_GetSubPort, FEC_GetSubPort, 'N', Status, false, (h, P(0x1021), 1, 2), 0x1021, 1, 2),
            ROW(TPLAY_FEC_DelSubPort, FEC_DelSubPort, 'N', Status, false, (h, 4), 4),
            ROW(TPLAY_FEC_SetParam, FEC_SetParam, 'N', Status, false, (h, 1, P(0x1022)), 1, 0x1022),
            ROW(TPLAY_FEC_GetParam, FEC_GetParam, 'N', Status, false, (h, 2, P(0x1023)), 2, 0x1023),
            ROW(TPLAY_FEC_SetWnd, FEC_SetWnd, 'N', Status, false, (h, 1, P(0x1024)), 1, 0x1024),
            ROW(TPLAY_FEC_GetViewParam, FEC_GetViewParam, 'N', Status, false, (h, 1, 2, P(0x1025)), 1, 2, 0x1025),
            ROW(TPLAY_FEC_SetViewParam, FEC_SetViewParam, 'N', Status, false, (h, 1, 2, 0.5f), 1, 2, F(0.5f)),
            ROW(TPLAY_FEC_SetCorrectEffect, FEC_SetCorrectEffect, 'N', Status, false, (h, 3, 4, 1.5f), 3, 4, F(1.5f)),
            ROW(TPLAY_FEC_SetCallBack, FEC_SetCallBack, 'N', Status, false, (h, 1, P(0x1026), P(0x1027)), 1, 0x1026,
                0x1027),
            // Video image enhancement
            ROW(TPLAY_VIE_SetModuConfig, VIE_SetModuConfig, 'N', Status, false, (h, 2, static_cast<unsigned char>(1)),
                2, 1),
            ROW(TPLAY_VIE_SetRegion, VIE_SetRegion, 'N', Status, false, (h, 2, P(0x1028)), 2, 0x1028),
            ROW(TPLAY_VIE_GetModuConfig, VIE_GetModuConfig, 'N', Status, false, (h, P(0x1029)), 0x1029),
            ROW(TPLAY_VIE_SetParaConfig, VIE_SetParaConfig, 'N', Status, false, (h, P(0x102A)), 0x102A),
            ROW(TPLAY_VIE_GetParaConfig, VIE_GetParaConfig, 'N', Status, false, (h, P(0x102B)), 0x102B),
            // Super resolution
            ROW(TPLAY_SR_SetConfig, SR_SetConfig, 'N', Status, false, (h, 1, P(0x102C)), 1, 0x102C),
            ROW(TPLAY_SR_GetConfig, SR_GetConfig, 'N', Status, false, (h, 2, P(0x102D)), 2, 0x102D),
            ROW(TPLAY_SR_Capture, SR_Capture, 'N', Status, false, (h, 3, P(0x102E)), 3, 0x102E),
            ROW(TPLAY_SR_Rotate, SR_Rotate, 'N', Status, false, (h, P(0x102F)), 0x102F),
            ROW(TPlay_SR_Rotate, SR_Rotate, 'N', Status, false, (h, P(0x1030)), 0x1030),
        };
        // Records passed by value arrive byte for byte.
        v.push_back(ROW(TPLAY_SetGlobalBaseTime, SetGlobalBaseTime, 'A', Status, false, (h, kBaseTime), 0));
        // The macro cannot fill vecBlob, so it is set afterwards; back() is the row just added,
        // and this line has to follow its push_back directly.
        v.back().vecBlob = BytesOf(kBaseTime);
        for (SRow& row : v) {
            // Looks the row up by name because it sits in the middle of the list, among the
            // recording calls. Comparing through std::string compares the characters, not the two
            // pointers.
            if (std::string(row.pszExport) == "TPlay_SetPreRecordInfo") {
                row.vecBlob = BytesOf(kPreRecord);
            }
        }
        return v;
    }();
    return rows;
}

// The value a caller gets when the call fails, and before TPLAY_Init.
double FailureValue(EKind eKind)
{
    // The default covers Status, Position and Format, which report failure as -1. Volume needs
    // 0xFFFFFFFF because 0 is a valid volume, and the counts and booleans fall back to 0.
    switch (eKind) {
    case EKind::Count:
    case EKind::BoolTrue:
    case EKind::BoolZero:
        return 0;
    case EKind::Volume:
        return 0xFFFFFFFFu;
    default:
        return -1;
    }
}

double NotInitValue(EKind eKind)
{
    // Format is the one kind that differs: before TPLAY_Init it answers 0, whereas a later failure
    // gives -1.
    return eKind == EKind::Format ? 0 : FailureValue(eKind);
}

// Makes the probe's entry point fail in the way its result convention knows.
void ForceFailure(const CProbe& probe, const SRow& row)
{
    // The failing value depends on the kind: 0 for counts and BoolTrue, all 32 bits set for a
    // volume, -1.0 for a position. The default covers Status, BoolZero and Format, where a
    // non-zero return is the failure; 5 also proves that the caller gets the converted value and
    // not the plugin's own number.
    switch (row.eKind) {
    case EKind::Count:
    case EKind::BoolTrue:
        probe.SetReturn(row.pszEntry, 0);
        break;
    case EKind::Volume:
        probe.SetReturn(row.pszEntry, 0xFFFFFFFFll);
        break;
    case EKind::Position:
        probe.SetReturnFloat(row.pszEntry, -1.0f);
        break;
    default:
        probe.SetReturn(row.pszEntry, 5);
    }
}

// The variant name goes to both the probe and the library, so the two always refer to the same
// build of the plugin. Derived fixtures change only that name and reuse the helpers. Init is not
// called here, because one test needs the state before it.
class Forwarding : public ::testing::Test {
protected:
    explicit Forwarding(const char* pszVariant = "probe") : m_probe(pszVariant), m_lib(pszVariant) {}

    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper, not
    // the test that called it.
    void Init() { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }
    // Uses EXPECT_GE because an ASSERT macro cannot be used in a function that returns a value.
    // The decode id may be null, as the test with the unsupported id does.
    int NewHandle(const char* pszDecodeId)
    {
        const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(pszDecodeId);
        EXPECT_GE(iHandle, 0);
        return iHandle;
    }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }

    // Members are constructed in the order of declaration and destroyed in reverse, so the probe
    // exists before the library is loaded and outlives it.
    CProbe m_probe;
    CPlayctrlLib m_lib;
};

// Takes the plugin through one successful call per row and checks the result, the last error, the
// port, the remaining arguments and the blob.
TEST_F(Forwarding, SuccessReachesTheEntryPointWithTheCallersArguments)
{
    Init();
    const int iHandle = NewHandle("zent");
    // Read while this handle is the only one, so the first live port belongs to it. at() throws if
    // no port was opened.
    const std::uint64_t uPort = m_probe.LivePorts().at(0);
    for (const SRow& row : Rows()) {
        SCOPED_TRACE(row.pszExport);
        // Drops the calls recorded so far, including those from creating the handle; the counts
        // below would otherwise include earlier rows.
        m_probe.Reset();
        double dExpected = 0;
        switch (row.eKind) {
        case EKind::Count:  // passed on unchanged
            // Needs 33 bits, so a result cut to 32 bits would come back as 0x23456789. A double
            // holds the value exactly, which makes the equality check sound.
            m_probe.SetReturn(row.pszEntry, 0x123456789ll);
            dExpected = 0x123456789ll;
            break;
        case EKind::Volume:  // 0 is a volume like any other
            m_probe.SetReturn(row.pszEntry, 0);
            break;
        case EKind::Position:
            // 0.75 is exact in binary, so widening the float to double leaves it equal to the
            // expected value.
            m_probe.SetReturnFloat(row.pszEntry, 0.75f);
            dExpected = 0.75;
            break;
        case EKind::BoolTrue:
        case EKind::BoolZero:
            // The caller sees 1 for both kinds, although their plugin conventions are opposite:
            // for BoolZero it is a non-zero plugin return that means failure.
            dExpected = 1;
            break;
        default:
            break;
        }
        EXPECT_EQ(row.fnCall(m_lib, iHandle), dExpected);
        EXPECT_EQ(LastError(), row.bStoresZero ? 0u : TPLAY_OK);
        const std::vector<SProbeCall> vecCalls = m_probe.Calls(row.pszEntry);
        // Must stop the test on a mismatch, since the next line reads element 0.
        ASSERT_EQ(vecCalls.size(), 1u);
        std::vector<std::uint64_t> vecArgs = vecCalls[0].vecArgs;
        // X entry points receive no port, so their arguments are compared as they are. For the
        // others the port is checked and removed first: SetVolume arrives as port, 70 and is
        // compared as 70.
        if (row.cCheck != 'X') {
            ASSERT_FALSE(vecArgs.empty());
            EXPECT_EQ(vecArgs.front(), uPort) << "the handle's port comes first";
            vecArgs.erase(vecArgs.begin());
        }
        EXPECT_EQ(vecArgs, row.vecArgs);
        EXPECT_EQ(vecCalls[0].vecBlob, row.vecBlob);
        EXPECT_EQ(m_probe.CallCount(), 1) << "nothing else reaches the plugin";
        // Removes the scripted return so that it cannot affect a later row; two exports share
        // Play_SR_Rotate, for instance.
        m_probe.ClearReturn(row.pszEntry);
    }
}

TEST_F(Forwarding, PluginFailureGivesThePluginsCode)
{
    Init();
    const int iHandle = NewHandle("dahua");
    // Set once for the whole loop: each failing row must fetch this code from the plugin and store
    // it, including the rows that store 0 on success.
    m_probe.SetLastError(0x5A5A0042);
    for (const SRow& row : Rows()) {
        SCOPED_TRACE(row.pszExport);
        ForceFailure(m_probe, row);
        EXPECT_EQ(row.fnCall(m_lib, iHandle), FailureValue(row.eKind));
        EXPECT_EQ(LastError(), 0x5A5A0042u);
        m_probe.ClearReturn(row.pszEntry);
    }
}

TEST_F(Forwarding, UnknownHandleFailsWithoutReachingThePlugin)
{
    Init();
    NewHandle("zent");
    // Creating the handle may itself reach the plugin, so the record is cleared here; the final
    // count then covers only the rows.
    m_probe.Reset();
    for (const SRow& row : Rows()) {
        SCOPED_TRACE(row.pszExport);
        EXPECT_EQ(row.fnCall(m_lib, 0x7FFF0000), FailureValue(row.eKind));
        EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    }
    EXPECT_EQ(m_probe.CallCount(), 0);
}

// Leaves out Init on purpose, so the handle value 0 is just a placeholder: the calls must answer
// before any handle matters.
TEST_F(Forwarding, BeforeInitEveryExportAnswersItsNotInitialisedValue)
{
    for (const SRow& row : Rows()) {
        SCOPED_TRACE(row.pszExport);
        EXPECT_EQ(row.fnCall(m_lib, 0), NotInitValue(row.eKind));
    }
    EXPECT_EQ(LastError(), TPLAY_ERR_NOT_INIT);
    EXPECT_EQ(m_probe.CallCount(), 0);
}

// What a call gives when the plugin cannot be asked, by its check.
void ExpectNotAvailable(CPlayctrlLib& lib, const CProbe& probe, int iHandle, bool bPortMissing, bool bEntryCallable)
{
    // bPortMissing says the handle has no port, and bEntryCallable says the plugin's entry points
    // can still be reached. Together with the row's check letter they select one of the branches
    // below.
    auto lastError = TPLAY_FN(lib, TPLAY_GetLastError);
    for (const SRow& row : Rows()) {
        SCOPED_TRACE(row.pszExport);
        probe.Reset();
        const double dResult = row.fnCall(lib, iHandle);
        // Read straight after the call, before another library call can replace the stored error.
        const std::uint32_t uError = lastError();
        if (bPortMissing && row.cCheck == 'Z') {
            EXPECT_EQ(dResult, FailureValue(row.eKind));
            EXPECT_EQ(uError, TPLAY_ERR_NO_PORT);
        } else if (bPortMissing && row.cCheck == 'C') {
            EXPECT_EQ(dResult, 0) << "nothing to do without a port";
            EXPECT_EQ(uError, TPLAY_OK);
        } else if (bPortMissing && bEntryCallable && (row.cCheck == 'N' || row.cCheck == 'X')) {
            // These do not need the port: the plugin is called with a null one.
            EXPECT_NE(dResult, FailureValue(row.eKind));
            // A failed assertion leaves this helper at once, which protects the read of the first
            // call below.
            ASSERT_EQ(probe.Count(row.pszEntry), 1);
            if (row.cCheck == 'N') {
                EXPECT_EQ(probe.Calls(row.pszEntry)[0].U64(0), 0u);
            }
            // Skips the final check, which expects no plugin call; here exactly one was expected.
            continue;
        } else {
            // Reached by every row when the port exists but the entry point does not, and by A
            // rows when the port is missing. Without a callable entry point, N and X rows end up
            // here as well.
            EXPECT_EQ(dResult, FailureValue(row.eKind));
            EXPECT_EQ(uError, TPLAY_ERR_PLUGIN);
        }
        EXPECT_EQ(probe.CallCount(), 0);
    }
}

class ForwardingMissingEntryPoints : public Forwarding {
protected:
    ForwardingMissingEntryPoints() : Forwarding("minimal") {}
};

TEST_F(ForwardingMissingEntryPoints, EveryOperationFailsWithPluginError)
{
    Init();
    const int iHandle = NewHandle("zent");
    // Shows that the handle did get its port, so the failures that follow come from the absent
    // entry points.
    ASSERT_EQ(m_probe.LivePorts().size(), 1u);
    ExpectNotAvailable(m_lib, m_probe, iHandle, false, false);
}

class ForwardingNoPort : public Forwarding {
protected:
    ForwardingNoPort() : Forwarding("noport") {}
};

TEST_F(ForwardingNoPort, OnlyTheOperationsThatNeedNoPortReachThePlugin)
{
    Init();
    const int iHandle = NewHandle("zent");
    // With no port but callable entry points, the table splits four ways: Z reports the missing
    // port, C succeeds with nothing done, N and X reach the plugin, and A reports a plugin error.
    ExpectNotAvailable(m_lib, m_probe, iHandle, true, true);
}

TEST_F(Forwarding, UnsupportedDecodeIdReachesNoPlugin)
{
    Init();
    // A file naming a decode id that has no plugin leaves the handle with
    // that decode id and no port.
    CTempDir dir;
    const fs::path pathFile = dir / "abc.rec";
    const Bytes vecHead = PrivateHead(40, "abc", 0xC000, 0xC000, 0, false);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before TPLAY_OpenFile reads it.
    std::ofstream(pathFile, std::ios::binary).write(reinterpret_cast<const char*>(vecHead.data()), 40);
    // Created without a decode id, so the id comes from the file opened next.
    const int iHandle = NewHandle(nullptr);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(iHandle, ToUtf8(pathFile).c_str()), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    // Opening failed, but the handle is still known: the calls below report a missing port or
    // plugin, not a bad handle. Z and C rows behave as without a port, and all the others give
    // TPLAY_ERR_PLUGIN.
    ExpectNotAvailable(m_lib, m_probe, iHandle, true, false);
}

TEST_F(Forwarding, NullPointersThatTheCallNeedsAreRefusedFirst)
{
    Init();
    const int iHandle = NewHandle("zent");
    m_probe.Reset();
    // A valid address for the pointers that are not under test, so in the picture size and colour
    // cases only one argument is null.
    int iValue = 0;
    // These cases also cover exports that have no row in the table, such as StartSnapShot and
    // SaveFile. The kind is needed because SetRunTimeInfoCallBack reports failure as 0, while the
    // others return -1.
    const struct {
        const char* pszName;
        std::function<double()> fnCall;
        EKind eKind;
    } cases[] = {
        {"GetPictureSize 1st",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_GetPictureSize)(iHandle, nullptr, &iValue)); }, EKind::Status},
        {"GetPictureSize 2nd",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_GetPictureSize)(iHandle, &iValue, nullptr)); }, EKind::Status},
        {"GetColorParam 4th",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_GetColorParam)(iHandle, &iValue, &iValue, &iValue, nullptr)); },
         EKind::Status},
        {"SetSecretKey", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetSecretKey)(iHandle, 1, nullptr, 16)); },
         EKind::Status},
        {"SetDisplayZoom", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetDisplayZoom)(iHandle, nullptr)); },
         EKind::Status},
        {"StartSnapShot",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_StartSnapShot)(iHandle, nullptr, nullptr, nullptr)); },
         EKind::Status},
        {"SetFileEndCallback",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetFileEndCallback)(iHandle, nullptr, &iValue)); }, EKind::Status},
        {"SetEncTypeChangeCallBack",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetEncTypeChangeCallBack)(iHandle, nullptr, nullptr)); },
         EKind::Status},
        {"SetDecodeDataCallBack",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack)(iHandle, nullptr, nullptr)); },
         EKind::Status},
        {"SetDisplayCallBackYUV",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetDisplayCallBackYUV)(iHandle, nullptr, nullptr)); },
         EKind::Status},
        {"SetDecodeDataCallBackEx",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBackEx)(iHandle, nullptr, nullptr)); },
         EKind::Status},
        {"SetRunTimeInfoCallBack",
         [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SetRunTimeInfoCallBack)(iHandle, 1, nullptr, nullptr)); },
         EKind::BoolTrue},
        {"FEC_GetSubPort", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_FEC_GetSubPort)(iHandle, nullptr, 1, 2)); },
         EKind::Status},
        {"FEC_SetParam", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_FEC_SetParam)(iHandle, 1, nullptr)); },
         EKind::Status},
        {"FEC_GetParam", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_FEC_GetParam)(iHandle, 1, nullptr)); },
         EKind::Status},
        {"SaveFile", [&] { return ToDouble(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, nullptr)); }, EKind::Status},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.fnCall(), FailureValue(c.eKind)) << c.pszName;
        EXPECT_EQ(LastError(), TPLAY_ERR_PARAM) << c.pszName;
    }
    EXPECT_EQ(m_probe.CallCount(), 0);
    // The handle is looked up first, except by SaveFile.
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetPictureSize)(0x7FFF0000, nullptr, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_HANDLE);
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(0x7FFF0000, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
}

TEST_F(Forwarding, ResultConventionsAtTheirEdges)
{
    Init();
    const int iHandle = NewHandle("zent");
    m_probe.SetLastError(0x5A5A0077);

    // A sound status of 0 is a failure and brings the plugin's code.
    m_probe.SetReturn("Play_GetSoundStatus", 0);
    EXPECT_FALSE(TPLAY_FN(m_lib, TPLAY_GetSoundStatus)(iHandle));
    EXPECT_EQ(LastError(), 0x5A5A0077u);
    // Only the low byte 1 is success for the run-time info callback.
    m_probe.SetReturn("Play_SetRunTimeInfoCallBackEx", 0x101);
    // 0x101 has the low byte 0x01 and so counts as success, though the whole number is not 1. P(1)
    // only has to be non-null, since a null callback is refused before the plugin is asked; the
    // last argument may be null.
    EXPECT_TRUE(TPLAY_FN(m_lib, TPLAY_SetRunTimeInfoCallBack)(iHandle, 1, P(1), nullptr));
    // 2 is non-zero, yet its low byte is not 1, so a plain test for non-zero would wrongly accept
    // it.
    m_probe.SetReturn("Play_SetRunTimeInfoCallBackEx", 2);
    EXPECT_FALSE(TPLAY_FN(m_lib, TPLAY_SetRunTimeInfoCallBack)(iHandle, 1, P(1), nullptr));
    // A plugin format failure is told from success.
    m_probe.SetReturn("Play_GetVideoFormat", 3);
    // The caller gets -1, not the plugin's 3, and the reason is available only through the last
    // error.
    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_GetVideoFormat)(iHandle, P(1)), -1);
    EXPECT_EQ(LastError(), 0x5A5A0077u);
}

}  // namespace
