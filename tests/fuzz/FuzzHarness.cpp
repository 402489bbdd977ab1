/*
 * Sets up the library once per process for the fuzz targets, turns fuzz input into heads and
 * streams, and judges the state after each input. The constructor prepares the log configuration,
 * the probe and the library in that order and then initialises the library. The generators draw
 * their choices from the input in a fixed order, so the same bytes give the same data. Finish
 * frees the handles, traps if the probe has something to report and otherwise clears it for the
 * next input.
 */
#include "FuzzHarness.h"

#include <cstdio>
#include <cstring>

#include "Env.h"
#include "packparse/NativeHead.h"
#include "packparse/RtpWrapper.h"
#include "packparse/StreamWriter.h"

namespace tolmfuzz {

namespace {

// The Pick calls in MakeHead repeat the sizes of these three tables as 6, 6 and 5, so a changed
// table needs its call changed too.
const char* const kDecodeIds[] = {"zent", "dahua", "db33", "abc", "", "zentx"};
const std::uint16_t kSystemFormats[] = {0xC200, 0xC300, 0xC400, 0xC000, 0x0002, 0xFFFF};
const std::uint16_t kEncodeTypes[] = {0xC000, 0xC001, 0x0100, 0x0002, 0xFFFF};

// High byte first: 0xC200 is stored as C2 00. The caller makes sure that uAt + 1 is inside v.
void PutBe16(Bytes& v, std::size_t uAt, std::uint16_t uValue)
{
    v[uAt] = static_cast<std::uint8_t>(uValue >> 8);
    v[uAt + 1] = static_cast<std::uint8_t>(uValue);
}

Bytes NativeHead(CFuzzBytes& in)
{
    packparse::SHeadInfo stInfo;
    const std::uint16_t aVersions[] = {0x0101, 0x0102, 0x0103, 0xFFFF};
    stInfo.uVersion = aVersions[in.Pick(4)];
    stInfo.uSystemFormat = in.U16();
    stInfo.uEncodeType = in.U16();
    // Half of the bit values give 0x81; the others take any byte.
    stInfo.uPacking = in.Bit() ? 0x81 : in.Byte();
    const auto head = packparse::CNativeHead::Build(stInfo);
    return Bytes(head.begin(), head.end());
}

}  // namespace

CFuzzHarness& CFuzzHarness::Get()
{
    static CFuzzHarness harness;
    return harness;
}

// Warnings are still made: their formatting is code under test.
tolmtest::CTempDir& WithQuietLog(tolmtest::CTempDir& dir)
{
    const std::string strConfig = tolmtest::ToUtf8(dir / "log.conf");
    if (std::FILE* pFile = std::fopen(strConfig.c_str(), "w")) {
        // With no file named and the console off, the warnings have nowhere to go.
        std::fputs("level = warn\nconsole = false\n", pFile);
        std::fclose(pFile);
    }
    tolmtest::SetEnvVar("TOLM_PLAYCTRL_LOG_CONFIG", strConfig);
    return dir;
}

// The comma expression runs WithQuietLog after m_dir exists and before the probe is made; m_lib
// follows as the last member. Reordering the members would break this.
CFuzzHarness::CFuzzHarness() : m_probe((WithQuietLog(m_dir), "probe")), m_lib("probe")
{
    if (TPLAY_FN(m_lib, TPLAY_Init)() != 0) {
        std::fprintf(stderr, "fuzz: TPLAY_Init failed\n");
        // Trapping makes the fuzzer stop with a crash instead of running on without a working
        // library.
        __builtin_trap();
    }
}

std::string CFuzzHarness::Path(const std::string& strName) const
{
    return tolmtest::ToUtf8(m_dir / strName);
}

// The handles are freed first, so a port still live afterwards was really not returned. All
// findings are printed before the trap, since nothing runs after it.
void CFuzzHarness::Finish(const std::vector<int>& vecHandles)
{
    auto freeHandle = TPLAY_FN(m_lib, TPLAY_FreePlayHandle);
    for (const int iHandle : vecHandles) {
        (void)freeHandle(iHandle);
    }
    const std::vector<std::string> vecViolations = m_probe.Violations();
    for (const std::string& strViolation : vecViolations) {
        std::fprintf(stderr, "fuzz: plugin contract violated: %s\n", strViolation.c_str());
    }
    const std::vector<std::uint64_t> vecLive = m_probe.LivePorts();
    for (const std::uint64_t uPort : vecLive) {
        std::fprintf(stderr, "fuzz: port 0x%llx not returned\n", static_cast<unsigned long long>(uPort));
    }
    if (!vecViolations.empty() || !vecLive.empty()) {
        __builtin_trap();
    }
    m_probe.Reset();
    m_probe.ForgetFreedPorts();
}

Bytes CFuzzHarness::MakeHead(CFuzzBytes& in)
{
    switch (in.Pick(4)) {
    case 0:
        return NativeHead(in);
    case 1: {
        // System media head in network form, then a stream head (often a
        // native one) of the length the head declares, or not.
        Bytes vecStream = in.Bit() ? NativeHead(in) : in.Take(in.Pick(64));
        // The marker is at 0, 16-bit values at 4, 8 and 10, the id at 24 and the stream length at
        // 38; the rest stays zero. The id is copied without its terminator, and the zeros after it
        // end it.
        Bytes v(40, 0);
        std::memcpy(v.data(), "QTLM", 4);
        PutBe16(v, 4, 0x0101);
        PutBe16(v, 8, kSystemFormats[in.Pick(6)]);
        PutBe16(v, 10, kEncodeTypes[in.Pick(5)]);
        const char* pszId = kDecodeIds[in.Pick(6)];
        std::memcpy(v.data() + 24, pszId, std::strlen(pszId));
        // One choice in four declares an arbitrary length; the others declare the true one.
        const std::uint16_t uDeclared = in.Pick(4) == 0 ? in.U16() : static_cast<std::uint16_t>(vecStream.size());
        PutBe16(v, 38, uDeclared);
        v.insert(v.end(), vecStream.begin(), vecStream.end());
        return v;
    }
    case 2: {
        Bytes v = in.Take(40 + in.Pick(16));
        // Take may return fewer bytes than asked, even none, so this makes room for the four set
        // next.
        v.resize(std::max<std::size_t>(v.size(), 4));
        std::memset(v.data(), 0x04, 4);
        return v;
    }
    default:
        return in.Take(in.Pick(96));
    }
}

Bytes CFuzzHarness::MakeStream(CFuzzBytes& in, bool bRtp)
{
    packparse::CStreamWriter writer;
    Bytes vecStream;
    // Once the input is used up every draw is 0, which gives a single header frame without
    // payload.
    const std::size_t uFrames = 1 + in.Pick(8);
    for (std::size_t i = 0; i < uFrames; ++i) {
        packparse::SFrameInfo stFrame;
        const std::uint8_t aTypes[] = {packparse::kTypeHeader, packparse::kTypeVideo, packparse::kTypeVideo,
                                       packparse::kTypeAudio, packparse::kTypePlain};
        stFrame.uType = aTypes[in.Pick(5)];
        stFrame.uFlags = in.Byte() & 0x03;
        stFrame.uCodec = stFrame.uType == packparse::kTypeVideo ? packparse::kCodecH264 : packparse::kCodecNone;
        // Mostly small, now and then larger than a small group cache.
        const std::size_t uPayload = in.Pick(8) == 0 ? 256u * in.Byte() : in.Byte();
        const Bytes vecPayload(uPayload, static_cast<std::uint8_t>(i));
        (void)writer.Append(stFrame, vecPayload.data(), vecPayload.size(), vecStream);
    }
    if (!vecStream.empty() && in.Pick(4) == 0) {
        // The mask is 1 to 255, never 0, so the chosen byte really changes. The empty check above
        // keeps the modulo from dividing by zero.
        vecStream[in.U16() % vecStream.size()] ^= static_cast<std::uint8_t>(1 + in.Byte() % 255);
    }
    if (!bRtp) {
        return vecStream;
    }
    packparse::SRtpOptions stOptions;
    stOptions.vecCsrc.resize(in.Pick(3));
    stOptions.bExtension = in.Bit();
    // Without the extension no byte is drawn for its size.
    stOptions.vecExtension.resize(stOptions.bExtension ? in.Pick(3) : 0);
    stOptions.uPadding = static_cast<std::uint8_t>(in.Pick(3));
    packparse::CRtpWrapper rtp(stOptions);
    return rtp.Wrap(vecStream.data(), vecStream.size(), 0);
}

void ReadAllTrans(int, unsigned int, unsigned char* pData, unsigned int uLen, void* pUser)
{
    // Summed so that every byte is read and the read is not left out.
    unsigned int uSum = 0;
    for (unsigned int i = 0; i < uLen; ++i) {
        uSum += pData[i];
    }
    // pUser may be null; otherwise it must point to an unsigned int, and the volatile write keeps
    // the sum in use.
    if (pUser != nullptr) {
        *static_cast<volatile unsigned int*>(pUser) += uSum;
    }
}

}  // namespace tolmfuzz
