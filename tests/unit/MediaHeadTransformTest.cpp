// The media head after transformation, built from the analysis record and the
// private head copy of an instance.
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "ErrorMgr.h"
#include "MediaHeadBytes.h"
#include "PlayPlugin.h"
#include "Singletons.h"

using namespace tolmtest;

namespace {

// The result as a vector, released the way callers release it.
Bytes Transformed(CPlayPlugin& plugin, int* pResult = nullptr)
{
    // Both outputs start with values the call has to overwrite. If it left them alone, a null
    // pointer or a zero length set here would pass for "no head".
    unsigned char* pHead = reinterpret_cast<unsigned char*>(1);
    int iLen = -1;
    const int iResult = plugin.GetMediaHeadAfterTransInfo(&pHead, &iLen);
    if (pResult != nullptr) {
        *pResult = iResult;
    }
    Bytes v;
    if (pHead != nullptr) {
        v.assign(pHead, pHead + iLen);
    } else {
        EXPECT_EQ(iLen, 0);
    }
    // Runs for a null head too, so FreeMediaHead has to accept the result of an instance that has
    // nothing to give.
    CPlayPlugin::FreeMediaHead(pHead);
    return v;
}

STREAM_ANALYZE_INFO RecordOf(const Bytes& vecHostHead)
{
    STREAM_ANALYZE_INFO st{};
    // Copies 40 bytes without checking, so the vector must hold at least that many. The rest of
    // the record stays zero.
    std::memcpy(&st.stSysMediaHead, vecHostHead.data(), 40);
    return st;
}

TEST(MediaHeadTransform, FreshInstanceGivesNothing)
{
    CPlayPlugin plugin;
    int iResult = -1;
    EXPECT_TRUE(Transformed(plugin, &iResult).empty());
    EXPECT_EQ(iResult, 0);
}

TEST(MediaHeadTransform, SystemFormatC400IsHandedOnAsC200)
{
    CPlayPlugin plugin;
    plugin.SetAnalyzeInfo(RecordOf(PrivateHead(40, "zent", 0xC400, 0xC001, 0, false)));
    // The second call shows that the change is made in the returned bytes: both calls must start
    // from a record that still says 0xC400.
    for (int i = 0; i < 2; ++i) {
        const Bytes v = Transformed(plugin);
        ASSERT_EQ(v.size(), 40u);
        EXPECT_EQ(GetLe16(v.data(), 8), 0xC200) << "call " << i;
        // Only the system format at offset 8 is converted; the field after it comes through as it
        // was.
        EXPECT_EQ(GetLe16(v.data(), 10), 0xC001);
    }
    EXPECT_EQ(plugin.GetAnalyzeInfo().stSysMediaHead.nSystemFormat, 0xC400) << "the record is kept";
}

TEST(MediaHeadTransform, SystemMediaHeadIsFollowedByThePrivateHead)
{
    CPlayPlugin plugin;
    const Bytes vecSys = PrivateHead(40, "zent", 0xC000, 0xC000, 100, false);
    Bytes vecPrivate(100);
    for (std::size_t i = 0; i < vecPrivate.size(); ++i) {
        // The bytes run from 1 to 100, so none is zero and a byte that was shifted or left
        // unfilled would differ.
        vecPrivate[i] = static_cast<unsigned char>(i + 1);
    }
    plugin.SetAnalyzeInfo(RecordOf(vecSys));
    ASSERT_EQ(plugin.SetPriMediaHead(vecPrivate.data(), 100), 0);
    const Bytes v = Transformed(plugin);
    // 40 bytes of system head plus the 100 that its stream head length announces.
    ASSERT_EQ(v.size(), 140u);
    EXPECT_EQ(Bytes(v.begin(), v.begin() + 40), vecSys);
    EXPECT_EQ(Bytes(v.begin() + 40, v.end()), vecPrivate);
}

TEST(MediaHeadTransform, ShortOrMissingPrivateHeadLeavesZeros)
{
    CPlayPlugin plugin;
    plugin.SetAnalyzeInfo(RecordOf(PrivateHead(40, "zent", 0xC000, 0xC000, 64, false)));
    const Bytes vecShort(24, 0x77);
    ASSERT_EQ(plugin.SetPriMediaHead(vecShort.data(), 24), 0);
    Bytes v = Transformed(plugin);
    // The length in the system head sets the size, not the copy held: 40 + 64 = 104. The 24 bytes
    // supplied fill offsets 40 to 63, and the remaining 40 are zero.
    ASSERT_EQ(v.size(), 104u);
    EXPECT_EQ(Bytes(v.begin() + 40, v.begin() + 64), vecShort);
    EXPECT_EQ(Bytes(v.begin() + 64, v.end()), Bytes(40, 0));

    ASSERT_EQ(plugin.SetPriMediaHead(nullptr, 0), 0);
    v = Transformed(plugin);
    // With no copy at all the size is still 104, and the whole private part is zero.
    ASSERT_EQ(v.size(), 104u);
    EXPECT_EQ(Bytes(v.begin() + 40, v.end()), Bytes(64, 0));
}

TEST(MediaHeadTransform, WithoutSystemMediaHeadThePrivateHeadIsHandedOnUnchanged)
{
    CPlayPlugin plugin;
    const Bytes vecNative = HeadWithFlag(40, "IMTZ");
    plugin.SetAnalyzeInfo(RecordOf(vecNative));
    ASSERT_EQ(plugin.SetPriMediaHead(vecNative.data(), 40), 0);
    // The record's head does not count as a system head, so the result is the 40 private bytes
    // alone and not 80.
    EXPECT_EQ(Transformed(plugin), vecNative);
}

TEST(MediaHeadTransform, PrivateHeadCopyIsReplacedAndReleased)
{
    CPlayPlugin plugin;
    const Bytes v = HeadWithFlag(50, "IMTZ");
    ASSERT_EQ(plugin.SetPriMediaHead(v.data(), 50), 0);
    ASSERT_EQ(plugin.GetPriMediaHeadLen(), 50u);
    EXPECT_EQ(std::memcmp(plugin.GetPriMediaHead(), v.data(), 50), 0);

    ASSERT_EQ(plugin.SetPriMediaHead(v.data(), 0), 0) << "length 0 releases the copy";
    EXPECT_EQ(plugin.GetPriMediaHead(), nullptr);
    EXPECT_EQ(plugin.GetPriMediaHeadLen(), 0u);

    // A copy is put in place first, so that the failing call can be seen to drop it: after an
    // error no old head is left.
    ASSERT_EQ(plugin.SetPriMediaHead(v.data(), 50), 0);
    EXPECT_EQ(plugin.SetPriMediaHead(v.data(), -1), -1) << "a negative length cannot be allocated";
    EXPECT_EQ(GetErrorMgr().GetLastError(), TPLAY_ERR_ALLOC);
    EXPECT_EQ(plugin.GetPriMediaHead(), nullptr);
}

}  // namespace
