// Record files through the exports: what a recording holds with and without
// packet parsing, where it starts, how it ends, and what happens when the
// disk cannot take it.
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "FileSizeLimit.h"
#include "MediaHeadBytes.h"
#include "NativeStream.h"
#include "PackParse.h"
#include "RecordFile.h"
#include "TestSupport.h"

namespace fs = std::filesystem;
using namespace tolmtest;

namespace {

// What the trans-format callback was given, call by call.
struct STransLog {
    std::vector<std::pair<unsigned int, Bytes>> vecCalls;
};
void OnTrans(int, unsigned int uType, unsigned char* pData, unsigned int uLen, void* pUser)
{
    // pUser is the log registered in SetTrans. The bytes are copied, so the log does not rely on
    // the library's buffer after the call.
    static_cast<STransLog*>(pUser)->vecCalls.emplace_back(uType, Bytes(pData, pData + uLen));
}

// A path whose UTF-8 text is exactly uLen bytes, its directories made.
fs::path PathOfLength(const fs::path& dirBase, std::size_t uLen)
{
    const std::size_t uPart = 200;  // well below any file system's name limit
    fs::path path = dirBase;
    // Each pass adds a separator and 200 bytes, and stops while at least 11 bytes remain for the
    // file name. From a 40-byte base to 1040 bytes the path grows to 241, 442, 643 and 844, and
    // the name then takes 1040 - 844 - 1 = 195.
    while (ToUtf8(path).size() + 1 + uPart + 1 + 10 < uLen) {
        path /= std::string(uPart, 'd');
    }
    path /= std::string(uLen - ToUtf8(path).size() - 1, 'f');
    // Makes the directories but not the file, so a test can still check that a refused recording
    // created nothing.
    fs::create_directories(path.parent_path());
    return path;
}

// A camera's stream over UDP, with its codec, picture size and rate.
packparse::SHeadInfo CameraHead()
{
    packparse::SHeadInfo stHead;
    stHead.uSystemFormat = packparse::kSystemDatagram;
    stHead.uEncodeType = packparse::kEncodeH264;
    stHead.uWidth = 1920;
    stHead.uHeight = 1080;
    stHead.uFrameRate = 2500;
    return stHead;
}

class Recording : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Init)(), 0); }
    void TearDown() override
    {
        TPLAY_FN(m_lib, TPLAY_Fini)();
        EXPECT_TRUE(m_probe.Violations().empty());
    }

    // An unbound handle opened with the stream's own head.
    int OpenNative(const CNativeStream& st, bool bParse, int iCacheBufSize = 0)
    {
        const int iHandle = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
        EXPECT_GE(iHandle, 0);
        // Parsing and the cache size are set before the stream is opened. The last argument
        // switches packet parsing, and iCacheBufSize limits the group cache, with 0 passed when a
        // test does not care.
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SetFrameAnalyzeParam)(iHandle, 0, 0, iCacheBufSize, 0, 0, bParse ? 1 : 0), 0);
        Bytes vecHead = st.Head();
        EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_OpenStream)(iHandle, vecHead.data(), static_cast<int>(vecHead.size()), 1 << 20),
                  0);
        return iHandle;
    }
    // Takes the data by value, because the export wants a pointer to writable bytes and the
    // callers pass parts of a stream they compare later.
    int Feed(int iHandle, Bytes vecData)
    {
        return TPLAY_FN(m_lib, TPLAY_InputStreamData)(iHandle, vecData.data(), vecData.size());
    }
    void FeedAll(int iHandle, const Bytes& vecData, std::size_t uChunk)
    {
        for (const Bytes& vecChunk : Chunks(vecData, uChunk)) {
            // A fatal failure returns from FeedAll only; the test goes on and shows the damage in
            // its file comparison.
            ASSERT_EQ(Feed(iHandle, vecChunk), 0);
        }
    }
    int Save(int iHandle, const fs::path& path)
    {
        return TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, ToUtf8(path).c_str());
    }
    int Close(int iHandle) { return TPLAY_FN(m_lib, TPLAY_CloseSaveFile)(iHandle); }
    void SetTrans(int iHandle)
    {
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_SetTransFormatCallback)(iHandle, &OnTrans, &m_trans), 0);
    }
    std::uint32_t LastError() { return TPLAY_FN(m_lib, TPLAY_GetLastError)(); }

    // The head the plugin was given, which the instance keeps and a record
    // file starts with.
    Bytes PluginHead() { return m_probe.Calls("Play_OpenStream").back().vecBlob; }
    // The system media head the analysis made of a native head, which closes
    // a record file.
    static Bytes TrailingHead(const CNativeStream& st)
    {
        Bytes vec = st.Head();
        PutLe16(vec, 8, 0xC200);
        // The field takes the last two bytes of the 40-byte head, low byte first, like the one at
        // offset 8.
        PutLe16(vec, 38, 40);
        return vec;
    }

    CLogCapture m_log;
    CTempDir m_dir;
    CProbe m_probe;
    CPlayctrlLib m_lib{"probe"};
    STransLog m_trans;
};

// The stream holds an older group, the current group and later packets, with plain packets among
// them, so that each rule for what a late recording contains decides about at least one packet.
TEST_F(Recording, ParsedStreamIsRecordedFromItsHeaderAndCurrentGroup)
{
    CNativeStream st(CameraHead());
    const std::size_t uHeader = st.Header();
    st.KeyFrame(3000);
    st.PFrame(700);
    const std::size_t uKey = st.KeyFrame(2500);  // the group a late recording starts with
    st.Plain(48);                                // never cached
    const std::size_t uP = st.PFrame(600);
    const std::size_t uFirst = st.PFrame(650);  // the first packet after SaveFile
    st.PFrame(500);
    st.KeyFrame(2800);
    st.Plain(64);
    st.PFrame(900);

    const int iHandle = OpenNative(st, true);
    Bytes vecExpectedPluginHead = st.Head();
    PutLe16(vecExpectedPluginHead, 8, 2);   // system format 0xC200 as a native value
    PutLe16(vecExpectedPluginHead, 10, 0);  // 0x0100 is no encoding type code
    ASSERT_EQ(PluginHead(), vecExpectedPluginHead);

    // Range stops before uFirst, so at SaveFile the library has seen the header, the old group,
    // the current key frame, a plain packet and one P frame.
    ASSERT_EQ(Feed(iHandle, st.Range(0, uFirst)), 0);
    const fs::path path = m_dir / "parsed.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    EXPECT_EQ(ReadAll(path), PluginHead()) << "the media head only, until the next packet";
    // Chunks of 333 bytes cut through the packets, so the recorded packets have to be put together
    // again from several inputs.
    FeedAll(iHandle, st.Range(uFirst), 333);
    ASSERT_EQ(Close(iHandle), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);

    const Bytes vecFile = ReadAll(path);
    // The 3000-byte key frame and its P frame belong to the finished group and are left out, as is
    // the 48-byte plain packet. After uFirst the stream is recorded as it comes, including the
    // 64-byte plain packet.
    const Bytes vecExpected =
        Concat({PluginHead(), st.Join({uHeader, uKey, uP, uFirst}), st.Range(uFirst + 1), TrailingHead(st)});
    EXPECT_EQ(vecFile.size(), vecExpected.size());
    EXPECT_EQ(vecFile, vecExpected);

    std::vector<Bytes> vecExpectedFrames = {st.Frame(uHeader), st.Frame(uKey), st.Frame(uP), st.Frame(uFirst)};
    for (std::size_t i = uFirst + 1; i < st.Count(); ++i) {
        vecExpectedFrames.push_back(st.Frame(i));
    }
    EXPECT_EQ(ParseRecord(vecFile), vecExpectedFrames) << "the trailing head is no packet";

    // The file head analysis takes the record for a native stream and binds
    // a new port for it.
    const int iReader = TPLAY_FN(m_lib, TPLAY_GetPlayHandle)(nullptr);
    const std::uint64_t uRecorderPort = m_probe.Calls("Play_OpenStream").back().U64(0);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_OpenFile)(iReader, ToUtf8(path).c_str()), 0);
    const auto calls = m_probe.Calls("Play_OpenFile");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].BlobText(), ToUtf8(path));
    // The recording handle has not been freed and keeps its port, so the reader must be given
    // another one.
    EXPECT_NE(calls[0].U64(0), uRecorderPort);
    EXPECT_TRUE(m_probe.IsLive(calls[0].U64(0)));
}

TEST_F(Recording, ConsumersStartingWhereTheGroupCacheFellShortStartWithoutAHole)
{
    CNativeStream st(CameraHead());
    const std::size_t uHeader = st.Header();
    const std::size_t uBig = st.KeyFrame(3000);  // never fits a 200-byte group cache
    const std::size_t uP1 = st.PFrame(100);
    const std::size_t uP2 = st.PFrame(120);
    const std::size_t uKey = st.KeyFrame(90);
    const std::size_t uP3 = st.PFrame(60);
    // The payload of 3000 plus 36 bytes of framing is far above the 200-byte cache, which both
    // cases depend on.
    ASSERT_EQ(st.Frame(uBig).size(), 3036u);
    struct SCase {
        const char* pszName;
        std::size_t uStartAt;                // the first packet after SaveFile and the callback
        std::vector<std::size_t> vecFrames;  // what both then hold
    };
    // Both cases run over the same stream and differ in how much of it is fed before the consumers
    // join. In the first the library has seen the header packet alone. In the second it has also
    // seen the big key frame and uP1, so beginning with uP2 would give P frames without their key
    // frame.
    const SCase aCases[] = {
        // The packet at hand follows the cache it did not fit in.
        {"at the packet too big", uBig, {uHeader, uBig, uP1, uP2, uKey, uP3}},
        // The cache lacks the start of this group: the next group starts it.
        {"behind it in its group", uP2, {uHeader, uKey, uP3}},
    };
    for (const SCase& c : aCases) {
        SCOPED_TRACE(c.pszName);
        const int iHandle = OpenNative(st, true, 200);
        ASSERT_EQ(Feed(iHandle, st.Range(0, c.uStartAt)), 0);
        const fs::path path = m_dir / "hole.rec";
        ASSERT_EQ(Save(iHandle, path), 0);
        // The log is shared by both cases, so the calls of the previous one must go before the new
        // callback is set.
        m_trans.vecCalls.clear();
        SetTrans(iHandle);
        ASSERT_EQ(m_trans.vecCalls.size(), 1u) << "the media head";
        ASSERT_EQ(Feed(iHandle, st.Range(c.uStartAt)), 0);
        ASSERT_EQ(Close(iHandle), 0);

        std::vector<Bytes> vecExpected;
        Bytes vecJoined;
        for (const std::size_t uFrame : c.vecFrames) {
            vecExpected.push_back(st.Frame(uFrame));
            vecJoined.insert(vecJoined.end(), st.Frame(uFrame).begin(), st.Frame(uFrame).end());
        }
        EXPECT_EQ(ParseRecord(ReadAll(path)), vecExpected);
        Bytes vecDelivered;
        // Starts at 1 because call 0 brought the media head. The data is joined before comparing,
        // so the test does not depend on how packets are spread over the calls.
        for (std::size_t i = 1; i < m_trans.vecCalls.size(); ++i) {
            const Bytes& vecData = m_trans.vecCalls[i].second;
            vecDelivered.insert(vecDelivered.end(), vecData.begin(), vecData.end());
        }
        EXPECT_EQ(vecDelivered, vecJoined);
        // The next case needs a new handle whose cache has seen nothing of this run.
        ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
    }
}

TEST_F(Recording, RecordingBeforeAnyHeaderPacketWaitsForOne)
{
    CNativeStream st(CameraHead());
    st.KeyFrame(2000);
    st.PFrame(400);
    const std::size_t uHeader = st.Header();
    st.PFrame(500);
    st.KeyFrame(1800);
    st.PFrame(450);

    const int iHandle = OpenNative(st, true);
    const fs::path path = m_dir / "late.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    // Feeds a complete key frame and a P frame, which are not enough to start the record.
    FeedAll(iHandle, st.Range(0, uHeader), 1000);
    EXPECT_EQ(ReadAll(path), PluginHead()) << "nothing without a header packet";
    FeedAll(iHandle, st.Range(uHeader), 1000);
    ASSERT_EQ(Close(iHandle), 0);
    // The record begins at the header packet itself. The 500-byte P frame after it is kept,
    // although the key frame of its group came too early to be recorded.
    EXPECT_EQ(ReadAll(path), Concat({PluginHead(), st.Range(uHeader), TrailingHead(st)}));
}

TEST_F(Recording, UnparsedStreamIsRecordedChunkByChunk)
{
    CNativeStream st(CameraHead());
    st.Header();
    st.KeyFrame(3000);
    st.PFrame(700);
    st.PFrame(800);
    const std::vector<Bytes> vecChunks = Chunks(st.All(), 1001);  // cutting packets anywhere
    // The stream has over 4500 bytes, so 1001-byte chunks give at least five; fewer than four
    // would leave too little to follow chunk by chunk.
    ASSERT_GE(vecChunks.size(), 4u);

    const int iHandle = OpenNative(st, false);
    ASSERT_EQ(Feed(iHandle, vecChunks[0]), 0);
    const fs::path path = m_dir / "raw.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    // Chunk 0, which carries the header packet, is not expected: without parsing nothing is
    // cached, so the record has no earlier data to start with.
    Bytes vecExpected = PluginHead();
    for (std::size_t i = 1; i < vecChunks.size(); ++i) {
        ASSERT_EQ(Feed(iHandle, vecChunks[i]), 0);
        vecExpected = Concat({vecExpected, vecChunks[i]});
        // The file is read while the recording is still running, so each chunk must have left the
        // library's buffers by the time the input call returns.
        EXPECT_EQ(ReadAll(path), vecExpected) << "chunk " << i << " is written as it comes";
    }
    ASSERT_EQ(Close(iHandle), 0);
    EXPECT_EQ(ReadAll(path), Concat({vecExpected, TrailingHead(st)}));
}

TEST_F(Recording, PathsUpTo1040BytesAreTaken)
{
    CNativeStream st;
    const int iHandle = OpenNative(st, false);
    const fs::path pathLongest = PathOfLength(m_dir.Path(), 1040);
    ASSERT_EQ(ToUtf8(pathLongest).size(), 1040u);
    ASSERT_EQ(Save(iHandle, pathLongest), 0);
    ASSERT_EQ(Close(iHandle), 0);
    // With nothing fed in between, the record is the two heads back to back.
    EXPECT_EQ(ReadAll(pathLongest), Concat({PluginHead(), TrailingHead(st)}));

    const fs::path pathTooLong = PathOfLength(m_dir / "x", 1041);
    ASSERT_EQ(ToUtf8(pathTooLong).size(), 1041u);
    EXPECT_EQ(Save(iHandle, pathTooLong), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PATH_TOO_LONG);
    // The length is checked before the file is created, so a refused path leaves no empty file
    // behind.
    EXPECT_FALSE(fs::exists(pathTooLong));

    EXPECT_EQ(TPLAY_FN(m_lib, TPLAY_SaveFile)(iHandle, nullptr), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_PARAM);
    // Neither refused call left a recording half started, so this close finds nothing to end and
    // succeeds.
    EXPECT_EQ(Close(iHandle), 0) << "no recording was started";
}

TEST_F(Recording, SecondSaveFileIsRefusedAndTheFirstGoesOn)
{
    CNativeStream st;
    st.Header();
    st.KeyFrame(900);
    const int iHandle = OpenNative(st, false);
    const fs::path pathFirst = m_dir / "first.rec";
    const fs::path pathSecond = m_dir / "second.rec";
    ASSERT_EQ(Save(iHandle, pathFirst), 0);
    ASSERT_EQ(Feed(iHandle, st.Frame(0)), 0);
    EXPECT_EQ(Save(iHandle, pathSecond), -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_ALREADY_SAVING);
    EXPECT_FALSE(fs::exists(pathSecond));
    ASSERT_EQ(Feed(iHandle, st.Frame(1)), 0);
    ASSERT_EQ(Close(iHandle), 0);
    // Both packets are there, one from before and one from after the refused call, so the refusal
    // neither ended nor restarted the first file.
    EXPECT_EQ(ReadAll(pathFirst), Concat({PluginHead(), st.All(), TrailingHead(st)}));
}

TEST_F(Recording, CloseSaveFileWithoutRecordingDoesNothing)
{
    CNativeStream st;
    st.Header();
    const int iHandle = OpenNative(st, false);
    EXPECT_EQ(Close(iHandle), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);

    const fs::path path = m_dir / "once.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    ASSERT_EQ(Close(iHandle), 0);
    // Taken after the first close and compared after the second; another trailing head would make
    // the file 40 bytes longer.
    const Bytes vecClosed = ReadAll(path);
    EXPECT_EQ(Close(iHandle), 0);
    EXPECT_EQ(LastError(), TPLAY_OK);
    EXPECT_EQ(ReadAll(path), vecClosed) << "a second close writes no second trailing head";
}

TEST_F(Recording, FreeingTheHandleEndsTheRecordWithItsTrailingHead)
{
    CNativeStream st(CameraHead());
    st.Header();
    st.KeyFrame(1200);
    const int iHandle = OpenNative(st, true);
    const Bytes vecHead = PluginHead();
    const fs::path path = m_dir / "freed.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    FeedAll(iHandle, st.All(), 500);
    // CloseSaveFile is left out on purpose: freeing the handle has to write the trailing head by
    // itself.
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_FreePlayHandle)(iHandle), 0);
    EXPECT_EQ(ReadAll(path), Concat({vecHead, st.All(), TrailingHead(st)}));
}

#if TOLM_TEST_HAS_FILE_SIZE_LIMIT

// The disk fills up while a stream is played, recorded and handed to the
// trans-format callback: the chunk that cannot be written is reported, and
// nobody else misses it.
class RecordingDiskFull : public Recording, public ::testing::WithParamInterface<bool> {};

TEST_P(RecordingDiskFull, ChunkThatCannotBeWrittenStillReachesPluginAndCallback)
{
    // Runs once recording raw chunks and once recording parsed packets, because the two modes
    // write through different steps but must report a full disk alike.
    const bool bParse = GetParam();
    CNativeStream st(CameraHead());
    st.Header();
    st.KeyFrame(1500);
    const std::size_t uBig = st.PFrame(4000);

    const int iHandle = OpenNative(st, bParse);
    ASSERT_EQ(TPLAY_FN(m_lib, TPLAY_Play)(iHandle, nullptr), 0);
    SetTrans(iHandle);
    const fs::path path = m_dir / "full.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    ASSERT_EQ(Feed(iHandle, st.Range(0, uBig)), 0);
    // Makes sure that all earlier data is already in the file. The limit below is computed from
    // the file's size, and data still waiting to be written would shift the point of failure.
    ASSERT_EQ(ReadAll(path), Concat({PluginHead(), st.Range(0, uBig)}));

    int iResult = 0;
    {
        // Leaves room for 100 more bytes, so a packet with 4000 bytes of payload cannot fit. The
        // limit object lives in this block, and the results are checked after it is gone.
        CFileSizeLimit limit(fs::file_size(path) + 100);
        iResult = Feed(iHandle, st.Frame(uBig));
    }
    EXPECT_EQ(iResult, -1);
    EXPECT_EQ(LastError(), TPLAY_ERR_FILE);
    // The plugin still received the packet whole, and the callback checks below ask the same. The
    // -1 therefore reports the lost record data and does not mean that the input was refused.
    EXPECT_EQ(m_probe.Calls("Play_InputStreamData").back().vecBlob, st.Frame(uBig));
    ASSERT_FALSE(m_trans.vecCalls.empty());
    EXPECT_EQ(m_trans.vecCalls.back().first, 2u);
    EXPECT_EQ(m_trans.vecCalls.back().second, st.Frame(uBig));
}

INSTANTIATE_TEST_SUITE_P(Parsing, RecordingDiskFull, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                             // The framework requires parameter names to be unique and free of
                             // spaces, so the flag is turned into one word for each mode.
                             return std::string(paramInfo.param ? "Packets" : "Chunks");
                         });

TEST_F(Recording, SaveFileWhoseMediaHeadCannotBeWrittenStartsNoRecording)
{
    CNativeStream st;
    st.Header();
    const int iHandle = OpenNative(st, false);
    {
        // 16 bytes cannot hold the 40-byte media head, so the very first write of the recording
        // fails.
        CFileSizeLimit limit(16);
        EXPECT_EQ(Save(iHandle, m_dir / "nospace.rec"), -1);
        EXPECT_EQ(LastError(), TPLAY_ERR_FILE);
        // With a recording running, this input would hit the limit and return -1. The 0 shows that
        // the failed SaveFile left none behind.
        EXPECT_EQ(Feed(iHandle, st.Frame(0)), 0) << "nothing is recorded";
    }
    EXPECT_EQ(Close(iHandle), 0);
    const fs::path path = m_dir / "room.rec";
    // A recording left over from the failed call would be refused here as already saving.
    ASSERT_EQ(Save(iHandle, path), 0) << "no recording is running";
    ASSERT_EQ(Close(iHandle), 0);
    EXPECT_EQ(ReadAll(path), Concat({PluginHead(), TrailingHead(st)}));
}

TEST_F(Recording, CloseSaveFileWhoseTrailingHeadCannotBeWrittenFails)
{
    CNativeStream st;
    st.Header();
    st.KeyFrame(700);
    const int iHandle = OpenNative(st, false);
    const fs::path path = m_dir / "notrailer.rec";
    ASSERT_EQ(Save(iHandle, path), 0);
    ASSERT_EQ(Feed(iHandle, st.All()), 0);
    {
        // The limit equals the present size, so not one byte of the trailing head can be added
        // while the recorded data stays as it is.
        CFileSizeLimit limit(fs::file_size(path));
        EXPECT_EQ(Close(iHandle), -1);
        EXPECT_EQ(LastError(), TPLAY_ERR_FILE);
    }
    EXPECT_EQ(ReadAll(path), Concat({PluginHead(), st.All()})) << "what was recorded stays";
    // The recording is over all the same.
    EXPECT_EQ(Close(iHandle), 0);
    // A new recording is accepted because the failed close had already ended the old one. The
    // shut-down in TearDown ends this one.
    EXPECT_EQ(Save(iHandle, m_dir / "next.rec"), 0);
}

#endif

}  // namespace
