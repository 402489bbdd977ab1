// The pre-recorder's byte bound, on the class itself: streams of large
// frames whose groups pass 64 MiB, fed straight in (a player would only
// spend the time decoding them).
#include <gtest/gtest.h>

#include "NativeStream.h"
#include "output/PreRecorder.h"

namespace tolmtest {
namespace {

constexpr std::size_t kMiB = 1024 * 1024;

TPLAY_PRERECORD_INFO Arm(int nSeconds)
{
    TPLAY_PRERECORD_INFO st{};
    st.bEnable = ZPP_PRERECORD_ARM;
    st.nPreRecordSeconds = nSeconds;
    return st;
}

void Feed(zpp::CPreRecorder& rec, const Bytes& vecFrame)
{
    rec.Feed(vecFrame.data(), vecFrame.size());
}

// Groups of 10 MiB kept for 300 s: past 64 MiB the oldest go, whole.
TEST(PreRecorder, OldestGroupsGoPastTheByteBound)
{
    CNativeStream st;
    zpp::CPreRecorder rec(1);
    rec.OpenStream(st.Head().data(), st.Head().size());
    ASSERT_EQ(ZPP_OK, rec.Apply(Arm(ZPP_PRERECORD_MAX_SECONDS), false));
    std::uint64_t nMax = 0;
    for (int nGroup = 0; nGroup < 10; ++nGroup) {
        Feed(rec, st.Frame(st.Header()));
        Feed(rec, st.Frame(st.KeyFrame(5 * kMiB)));
        Feed(rec, st.Frame(st.PFrame(5 * kMiB)));
        const std::uint64_t nKept = rec.KeptBytes();
        ASSERT_LE(nKept, ZPP_PRERECORD_MAX_BYTES) << "group " << nGroup;
        nMax = std::max(nMax, nKept);
    }
    EXPECT_GT(nMax, ZPP_PRERECORD_MAX_BYTES - 11 * kMiB) << "no more goes than the bound asks";
}

// One group that grows past the bound is dropped whole; the next key frame
// starts keeping again.
TEST(PreRecorder, GroupLargerThanTheBoundIsDropped)
{
    CNativeStream st;
    zpp::CPreRecorder rec(1);
    rec.OpenStream(st.Head().data(), st.Head().size());
    ASSERT_EQ(ZPP_OK, rec.Apply(Arm(ZPP_PRERECORD_MAX_SECONDS), false));
    Feed(rec, st.Frame(st.Header()));
    Feed(rec, st.Frame(st.KeyFrame(kMiB)));
    for (std::size_t i = 0; i < 64; ++i) {
        Feed(rec, st.Frame(st.PFrame(kMiB)));
        ASSERT_LE(rec.KeptBytes(), ZPP_PRERECORD_MAX_BYTES);
    }
    EXPECT_EQ(0u, rec.KeptBytes());
    Feed(rec, st.Frame(st.PFrame(kMiB)));
    EXPECT_EQ(0u, rec.KeptBytes()) << "no group without its key frame";
    const std::size_t uHeader = st.Header();
    const std::size_t uKey = st.KeyFrame(kMiB);
    Feed(rec, st.Frame(uHeader));
    Feed(rec, st.Frame(uKey));
    EXPECT_EQ(st.Frame(uHeader).size() + st.Frame(uKey).size(), rec.KeptBytes());
}

}  // namespace
}  // namespace tolmtest
