// Stream input that the play plugin refuses and the application gives again,
// as the plugin guide's input loop does: through the real library and the
// bundled plugin, with a source buffer small enough to fill. What the library
// records and hands to the trans-format callback is then what a handle given
// each block once makes of the same stream.
#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MediaHeadBytes.h"
#include "PlayctrlLib.h"
#include "RecordFile.h"
#include "Stage.h"
#include "TempDir.h"
#include "VideoFixture.h"
#include "packparse/RtpWrapper.h"
#include "tolm_play_plugin.h"
#include "zent_play_plugin.h"

namespace fs = std::filesystem;
using namespace tolmtest;
using namespace std::chrono_literals;

namespace {

static_assert(PLAY_ERR_BLOCK_NOT_KEPT == ZPP_ERR_BUF_FULL, "the bundled plugin refuses a full buffer with it");

constexpr std::size_t kBlock = 4096;

// What the trans-format callback was given, in order: each call's type and bytes.
struct STransLog {
    std::vector<std::pair<unsigned int, Bytes>> vecCalls;
    static void OnTrans(int, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
    {
        static_cast<STransLog*>(pUser)->vecCalls.emplace_back(uType, Bytes(pData, pData + uLen));
    }
};

struct SCase {
    const char* pszName;
    bool bRtp;  // behind a private head carrying RTP: recorded unparsed, as it came
};
void PrintTo(const SCase& stCase, std::ostream* pOut)
{
    *pOut << stCase.pszName;
}

class RetriedInput : public ::testing::TestWithParam<SCase> {
protected:
    void SetUp() override
    {
        if (!HaveFfmpeg()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        m_pLib = std::make_unique<CPlayctrlLib>(CPlayctrlLib::FromFile(TOLM_TEST_BUILD_LIBRARY));
        ASSERT_EQ(Lib<decltype(&TPLAY_Init)>("TPLAY_Init")(), 0);
        SVideoSpec spec;
        spec.strName = "clip.mp4";
        spec.nWidth = 320;
        spec.nHeight = 240;
        spec.dSeconds = 4.0;
        m_vecStream = MakeNativeStream(MakeVideo(m_dir.Path(), spec));
        // The blocks the application gives, each as it travels.
        packparse::CRtpWrapper rtp(packparse::SRtpOptions{});
        for (std::size_t uAt = 40; uAt < m_vecStream.size(); uAt += kBlock) {
            const std::size_t uLen = std::min(kBlock, m_vecStream.size() - uAt);
            m_vecBlocks.push_back(GetParam().bRtp
                                      ? rtp.Wrap(m_vecStream.data() + uAt, uLen, static_cast<std::uint32_t>(uAt))
                                      : Bytes(m_vecStream.begin() + uAt, m_vecStream.begin() + uAt + uLen));
        }
    }
    void TearDown() override
    {
        if (m_pLib) {
            Lib<decltype(&TPLAY_Fini)>("TPLAY_Fini")();
        }
    }
    template <class TFn>
    TFn Lib(const char* pszName)
    {
        return m_pLib->Fn<TFn>(pszName);
    }

    // A handle with frame analysis, the trans-format callback and a
    // recording, opened on the stream's head (a private one carrying RTP, or
    // the native head itself on a bound handle).
    int OpenRecorded(const fs::path& pathRecord, STransLog& trans, std::uint64_t uBufSize)
    {
        const int iHandle =
            Lib<decltype(&TPLAY_GetPlayHandle)>("TPLAY_GetPlayHandle")(GetParam().bRtp ? nullptr : "zent");
        EXPECT_EQ(Lib<decltype(&TPLAY_SetFrameAnalyzeParam)>("TPLAY_SetFrameAnalyzeParam")(iHandle, 0, 0, 0, 0, 0, 1),
                  0);
        EXPECT_EQ(Lib<decltype(&TPLAY_SetTransFormatCallback)>(
                      "TPLAY_SetTransFormatCallback")(iHandle, &STransLog::OnTrans, &trans),
                  0);
        Bytes vecHead(m_vecStream.begin(), m_vecStream.begin() + 40);
        if (GetParam().bRtp) {
            vecHead = PrivateHead(80, "zent", 0xC300, 0xC001, 40, true);
            std::copy(m_vecStream.begin(), m_vecStream.begin() + 40, vecHead.begin() + 40);
        }
        EXPECT_EQ(Lib<decltype(&TPLAY_OpenStream)>("TPLAY_OpenStream")(iHandle, vecHead.data(),
                                                                       static_cast<int>(vecHead.size()), uBufSize),
                  0);
        EXPECT_EQ(Lib<decltype(&TPLAY_SaveFile)>("TPLAY_SaveFile")(iHandle, ToUtf8(pathRecord).c_str()), 0);
        return iHandle;
    }
    void Close(int iHandle)
    {
        EXPECT_EQ(Lib<decltype(&TPLAY_CloseSaveFile)>("TPLAY_CloseSaveFile")(iHandle), 0);
        EXPECT_EQ(Lib<decltype(&TPLAY_FreePlayHandle)>("TPLAY_FreePlayHandle")(iHandle), 0);
    }

    std::unique_ptr<CPlayctrlLib> m_pLib;
    CTempDir m_dir;
    Bytes m_vecStream;
    std::vector<Bytes> m_vecBlocks;
};

TEST_P(RetriedInput, RefusedBlocksAreRecordedAndDeliveredOnlyWhenTaken)
{
    auto input = Lib<decltype(&TPLAY_InputStreamData)>("TPLAY_InputStreamData");
    auto lastError = Lib<decltype(&TPLAY_GetLastError)>("TPLAY_GetLastError");

    // Once: never played, so every block is taken by the library alone.
    const fs::path pathOnce = m_dir / "once.rec";
    STransLog transOnce;
    const int iOnce = OpenRecorded(pathOnce, transOnce, 0);
    for (Bytes& vecBlock : m_vecBlocks) {
        ASSERT_EQ(input(iOnce, vecBlock.data(), vecBlock.size()), 0);
    }
    Close(iOnce);

    // Played, paced, from the smallest source buffer: blocks are refused
    // until the pictures shown make room, and given again.
    const fs::path pathRetried = m_dir / "retried.rec";
    STransLog transRetried;
    const int iRetried = OpenRecorded(pathRetried, transRetried, ZPP_MIN_SOURCE_BUF);
    ASSERT_EQ(Lib<decltype(&TPLAY_SetStreamOpenMode)>("TPLAY_SetStreamOpenMode")(iRetried, ZPP_STREAM_FILE), 0);
    ASSERT_EQ(Lib<decltype(&TPLAY_Play)>("TPLAY_Play")(iRetried, nullptr), 0);
    int iRefused = 0;
    const auto tEnd = std::chrono::steady_clock::now() + 60s;
    for (Bytes& vecBlock : m_vecBlocks) {
        while (input(iRetried, vecBlock.data(), vecBlock.size()) != 0) {
            ASSERT_EQ(lastError(), ZPP_ERR_BUF_FULL);
            ASSERT_LT(std::chrono::steady_clock::now(), tEnd) << "the source buffer never drained";
            ++iRefused;
            std::this_thread::sleep_for(2ms);
        }
    }
    ASSERT_EQ(Lib<decltype(&TPLAY_Stop)>("TPLAY_Stop")(iRetried), 0);
    Close(iRetried);
    ASSERT_GT(iRefused, 0) << "the source buffer never filled";

    const Bytes vecOnce = ReadAll(pathOnce);
    const Bytes vecRetried = ReadAll(pathRetried);
    ASSERT_GT(vecOnce.size(), m_vecStream.size() / 2);
    EXPECT_EQ(vecRetried.size(), vecOnce.size());
    EXPECT_TRUE(vecRetried == vecOnce) << "the record files differ";
    if (!GetParam().bRtp) {
        // Every frame of the stream, once and whole.
        EXPECT_EQ(ParseRecord(vecRetried), ParseRecord(m_vecStream));
    }
    EXPECT_EQ(transRetried.vecCalls.size(), transOnce.vecCalls.size());
    EXPECT_TRUE(transRetried.vecCalls == transOnce.vecCalls) << "the trans-format callback got other data";
}

INSTANTIATE_TEST_SUITE_P(Streams, RetriedInput,
                         ::testing::Values(SCase{"NativeParsed", false}, SCase{"RtpUnparsed", true}),
                         [](const ::testing::TestParamInfo<SCase>& paramInfo) {
                             return std::string(paramInfo.param.pszName);
                         });

}  // namespace
