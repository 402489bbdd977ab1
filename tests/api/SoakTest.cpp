// A soak: 64 handles fed on 8 threads with parsed and recorded streams,
// while other threads set and clear callbacks and free handles at random
// (their feeders make new ones), and the plugin fires callbacks from its own
// threads. Runs for a few seconds under AddressSanitizer and
// ThreadSanitizer. Afterwards every record file parses back into frames
// that follow each other with none missing, the plugin has every port back
// and saw no call with a released one.
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "RecordFile.h"
#include "TestSupport.h"
#include "packparse/NativeFormat.h"
#include "packparse/NativeHead.h"
#include "packparse/StreamWriter.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

constexpr int kFeeders = 8;
constexpr int kHandlesPerFeeder = 8;
constexpr int kHandles = kFeeders * kHandlesPerFeeder;
constexpr auto kRunTime = std::chrono::seconds(3);

std::atomic<long> g_lTransBytes{0};
std::atomic<long> g_lDraws{0};
void OnTrans(int, unsigned int, unsigned char*, unsigned int uLen, void*)
{
    g_lTransBytes += uLen;
}
void OnDraw(int, void*, void*)
{
    ++g_lDraws;
}
void OnDecode(int, void*, int, void*, void*)
{
    ++g_lDraws;
}

// One frame of a handle's stream; its payload starts with its number in the
// stream, so a record file shows whether a frame is missing. A group is a
// header packet, a key frame and three P frames.
Bytes NumberedFrame(packparse::CStreamWriter& writer, std::uint64_t uNumber)
{
    packparse::SFrameInfo stInfo;
    switch (uNumber % 5) {
    case 0:
        stInfo.uType = packparse::kTypeHeader;
        break;
    case 1:
        stInfo.uType = packparse::kTypeVideo;
        stInfo.uFlags = packparse::kFlagKeyFrame;
        stInfo.uCodec = packparse::kCodecH264;
        break;
    default:
        stInfo.uType = packparse::kTypeVideo;
        stInfo.uCodec = packparse::kCodecH264;
        break;
    }
    Bytes vecPayload(stInfo.uType == packparse::kTypeHeader ? 24 : 200 + uNumber % 700, 0x5A);
    std::memcpy(vecPayload.data(), &uNumber, sizeof uNumber);
    Bytes vecFrame;
    EXPECT_TRUE(writer.Append(stInfo, vecPayload.data(), vecPayload.size(), vecFrame));
    return vecFrame;
}

std::uint64_t FrameNumber(const Bytes& vecFrame)
{
    std::uint64_t uNumber = 0;
    if (vecFrame.size() >= packparse::kFrameHeaderSize + sizeof uNumber) {
        std::memcpy(&uNumber, vecFrame.data() + packparse::kFrameHeaderSize, sizeof uNumber);
    }
    return uNumber;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }

    // A new handle with parsing on (small buffers), the stream open and
    // playing, a recording started; -1 when a racing free got in between.
    int NewHandle(const std::string& strRecord)
    {
        const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        if (iHandle < 0) {
            return -1;
        }
        (void)TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 1 << 16, 1 << 12, 1 << 15, 0, 4096, 1);
        auto head = packparse::CNativeHead::Build(packparse::SHeadInfo());
        if (TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, head.data(), 40, 1 << 20) != 0 ||
            TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr) != 0 ||
            TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, strRecord.c_str()) != 0) {
            (void)TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle);
            return -1;
        }
        return iHandle;
    }

    void Feeder(int iFeeder, std::chrono::steady_clock::time_point tEnd)
    {
        auto input = TPLAY_FN(m_lib, TPLAY_InputStreamData);
        std::mt19937 rng(static_cast<unsigned>(iFeeder));
        struct SStream {
            packparse::CStreamWriter writer;
            std::uint64_t uNext = 0;
            int iRecords = 0;
        };
        std::array<SStream, kHandlesPerFeeder> aStreams;
        while (std::chrono::steady_clock::now() < tEnd) {
            for (int i = 0; i < kHandlesPerFeeder; ++i) {
                const int iSlot = iFeeder * kHandlesPerFeeder + i;
                SStream& st = aStreams[i];
                int iHandle = m_aHandles[iSlot].load();
                if (iHandle < 0) {
                    // Every record starts at a group, with numbers going on.
                    st.uNext += (5 - st.uNext % 5) % 5;
                    const std::string strRecord =
                        ToUtf8(m_dir / ("h" + std::to_string(iSlot) + "_" + std::to_string(st.iRecords++) + ".rec"));
                    {
                        std::lock_guard<std::mutex> lock(m_mutexRecords);
                        m_vecRecords.push_back(strRecord);
                    }
                    iHandle = NewHandle(strRecord);
                    m_aHandles[iSlot] = iHandle;
                    if (iHandle < 0) {
                        continue;
                    }
                }
                // A few frames, cut where the random numbers say.
                Bytes vecData;
                for (int iFrame = 0; iFrame < 3; ++iFrame) {
                    const Bytes vecFrame = NumberedFrame(st.writer, st.uNext++);
                    vecData.insert(vecData.end(), vecFrame.begin(), vecFrame.end());
                }
                const std::size_t uCut = rng() % vecData.size();
                bool bFreed = input(iHandle, vecData.data(), uCut) != 0;
                bFreed = input(iHandle, vecData.data() + uCut, vecData.size() - uCut) != 0 || bFreed;
                if (bFreed || rng() % 50 == 0) {
                    // Freed under us, or time for a new one: the next round makes it.
                    (void)TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle);
                    m_aHandles[iSlot] = -1;
                }
            }
        }
    }

    CProbe m_probe{"probe"};
    CPlayctrlLib m_lib{"probe"};
    CTempDir m_dir;
    std::array<std::atomic<int>, kHandles> m_aHandles;
    std::mutex m_mutexRecords;
    std::vector<std::string> m_vecRecords;
};

TEST_F(Soak, ManyHandlesFedRecordedCalledBackAndFreedAtOnce)
{
    for (auto& iHandle : m_aHandles) {
        iHandle = -1;
    }
    const auto tEnd = std::chrono::steady_clock::now() + kRunTime;
    std::vector<std::thread> vecThreads;
    for (int i = 0; i < kFeeders; ++i) {
        vecThreads.emplace_back([this, i, tEnd] { Feeder(i, tEnd); });
    }
    auto setTrans = TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback);
    auto setDraw = TPLAY_FN(m_lib, TPLAY_SetDrawCallback);
    auto setDecode = TPLAY_FN(m_lib, TPLAY_SetDecodeDataCallBack);
    auto freeHandle = TPLAY_FN(m_lib, TPLAY_FreePlayHandle);
    for (int iSetter = 0; iSetter < 2; ++iSetter) {
        vecThreads.emplace_back([&, iSetter] {
            std::mt19937 rng(100 + iSetter);
            while (std::chrono::steady_clock::now() < tEnd) {
                const int iHandle = m_aHandles[rng() % kHandles].load();
                const bool bSet = rng() % 2 == 0;
                (void)setTrans(iHandle, bSet ? &OnTrans : nullptr, nullptr);
                (void)setDraw(iHandle, bSet ? &OnDraw : nullptr, nullptr);
                (void)setDecode(iHandle, &OnDecode, nullptr);
            }
        });
    }
    vecThreads.emplace_back([&] {
        // Frees handles at random; their feeders make new ones.
        std::mt19937 rng(7);
        while (std::chrono::steady_clock::now() < tEnd) {
            (void)freeHandle(m_aHandles[rng() % kHandles].load());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    vecThreads.emplace_back([&] {
        // The plugin's own threads call back on ports it has given out.
        std::mt19937 rng(11);
        const char* const apszEntries[] = {"Play_SetDrawCallback", "Play_SetDecodeDataCallBack"};
        while (std::chrono::steady_clock::now() < tEnd) {
            const std::vector<std::uint64_t> vecLive = m_probe.LivePorts();
            for (int i = 0; i < 4 && !vecLive.empty(); ++i) {
                m_probe.StartFiring(vecLive[rng() % vecLive.size()], apszEntries[rng() % 2], 50);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            (void)m_probe.JoinFiring();
        }
    });
    for (std::thread& thread : vecThreads) {
        thread.join();
    }
    for (auto& iHandle : m_aHandles) {
        (void)freeHandle(iHandle.load());
    }
    (void)m_probe.StopFiring();
    TPLAY_FN(m_lib, TPLAY_Fini)();
    EXPECT_TRUE(m_probe.LivePorts().empty());
    const std::vector<std::string> vecViolations = m_probe.Violations();
    EXPECT_TRUE(vecViolations.empty()) << vecViolations.size() << " violations, first: " << vecViolations.front();

    // Each record holds whole groups' frames in their order, none left out.
    std::size_t uFrames = 0;
    for (const std::string& strRecord : m_vecRecords) {
        if (!fs::exists(strRecord)) {
            continue;  // its handle was freed before the recording started
        }
        const std::vector<Bytes> vecFrames = ParseRecord(ReadAll(strRecord));
        for (std::size_t i = 0; i < vecFrames.size(); ++i) {
            if (i == 0) {
                EXPECT_EQ(FrameNumber(vecFrames[0]) % 5, 0u) << strRecord << " starts with a header packet";
            } else {
                ASSERT_EQ(FrameNumber(vecFrames[i]), FrameNumber(vecFrames[i - 1]) + 1)
                    << strRecord << ": frame " << i << " follows the one before";
            }
        }
        uFrames += vecFrames.size();
    }
    EXPECT_GT(uFrames, 1000u) << m_vecRecords.size() << " records";
    EXPECT_GT(g_lTransBytes.load(), 0);
    std::printf("%zu records, %zu frames recorded, %ld callbacks\n", m_vecRecords.size(), uFrames, g_lDraws.load());
}

}  // namespace
