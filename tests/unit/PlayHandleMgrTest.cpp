// Handle numbering and lifetime of the play handle table, with a random
// source the test controls.
#include <climits>
#include <deque>
#include <map>
#include <random>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>
#include <gtest/gtest.h>

#include "PlayHandleMgr.h"
#include "PlayPlugin.h"

namespace {

// Numbers the table will draw, front first. The tests share this queue, so each one fills or
// clears it before use.
std::deque<int> g_dqRandom;

int NextRandom()
{
    // Taking the front of an empty deque is undefined, so a test must queue one number for each
    // AllocHandle call that gets as far as drawing.
    const int iValue = g_dqRandom.front();
    g_dqRandom.pop_front();
    return iValue;
}

boost::shared_ptr<CPlayPlugin> NewInstance()
{
    return boost::make_shared<CPlayPlugin>();
}

// The handles in vecInUse are taken first, in that order; then iRandom is drawn and iExpected must
// come out.
struct ProbeCase {
    const char* pszName;
    std::vector<int> vecInUse;
    int iRandom;
    int iExpected;
};

class PlayHandleProbing : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(PlayHandleProbing, NewHandleFollowsTheProbingRules)
{
    const ProbeCase& c = GetParam();
    CPlayHandleMgr mgr(&NextRandom);
    g_dqRandom.clear();
    for (int iHandle : c.vecInUse) {
        g_dqRandom.push_back(iHandle);
        // Each number is free when it is drawn and not negative, so it becomes the handle
        // unchanged and the table starts out exactly as the case lists it.
        ASSERT_EQ(mgr.AllocHandle(NewInstance()), iHandle);
    }
    g_dqRandom.push_back(c.iRandom);
    EXPECT_EQ(mgr.AllocHandle(NewInstance()), c.iExpected);
    for (int iHandle : c.vecInUse) {
        EXPECT_TRUE(mgr.FindHandle(iHandle)) << "handle " << iHandle << " must stay in the table";
    }
}

// A number in use moves on by one until a free one is found: 5 with 5, 6 and 7 taken gives 8.
// After INT_MAX the search goes on at 1, not 0, so with 1 and 2 taken it gives 3. Negative numbers
// are negated before the search, but INT_MIN has no positive counterpart in an int and gives 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlayHandleProbing,
    ::testing::Values(ProbeCase{"NextFreeAfterRun", {5, 6, 7}, 5, 8}, ProbeCase{"NegativeIsNegated", {}, -5, 5},
                      ProbeCase{"NegatedValueInUseProbesOn", {5}, -5, 6},
                      ProbeCase{"WrapsToOne", {INT_MAX}, INT_MAX, 1},
                      ProbeCase{"WrapsToOneAndGoesOn", {INT_MAX, 1, 2}, INT_MAX, 3},
                      ProbeCase{"ZeroFreeIsUsed", {}, 0, 0}, ProbeCase{"ZeroInUseGivesOne", {0}, 0, 1},
                      ProbeCase{"MostNegativeGivesZero", {}, INT_MIN, 0}),
    [](const ::testing::TestParamInfo<ProbeCase>& paramInfo) { return std::string(paramInfo.param.pszName); });

TEST(PlayHandleMgr, EmptyReferenceGetsNoHandle)
{
    g_dqRandom.assign({7, 7});
    CPlayHandleMgr mgr(&NextRandom);
    EXPECT_EQ(mgr.AllocHandle(boost::shared_ptr<CPlayPlugin>()), -1);
    EXPECT_FALSE(mgr.FindHandle(7));
    // The random number was not even drawn.
    EXPECT_EQ(g_dqRandom.size(), 2u);
}

TEST(PlayHandleMgr, ReferenceTakenBeforeFreeOutlivesTheHandle)
{
    g_dqRandom.assign({42});
    CPlayHandleMgr mgr(&NextRandom);
    boost::shared_ptr<CPlayPlugin> spInstance = NewInstance();
    const int iHandle = mgr.AllocHandle(spInstance);
    spInstance->SetPlayHandle(iHandle);

    boost::shared_ptr<CPlayPlugin> spFound = mgr.FindHandle(iHandle);
    // Leaves two references, the table's and spFound, so the count of 1 at the end shows that
    // FreeHandle gave up the table's.
    spInstance.reset();
    mgr.FreeHandle(iHandle);

    EXPECT_FALSE(mgr.FindHandle(iHandle));
    ASSERT_TRUE(spFound);
    EXPECT_EQ(spFound->GetPlayHandle(), iHandle);
    EXPECT_EQ(spFound.use_count(), 1);
}

TEST(PlayHandleMgr, FreeingUnknownHandleChangesNothing)
{
    g_dqRandom.assign({3});
    CPlayHandleMgr mgr(&NextRandom);
    const int iHandle = mgr.AllocHandle(NewInstance());
    // Handle 4 was never given out and -1 is the failure value; neither may disturb handle 3.
    mgr.FreeHandle(iHandle + 1);
    mgr.FreeHandle(-1);
    EXPECT_TRUE(mgr.FindHandle(iHandle));
}

TEST(PlayHandleMgr, FreeAllEmptiesTheTableAndHandlesAreGivenOutAgain)
{
    g_dqRandom.assign({10, 20, 30, 20});
    CPlayHandleMgr mgr(&NextRandom);
    std::vector<boost::weak_ptr<CPlayPlugin>> vecInstances;
    for (int i = 0; i < 3; ++i) {
        boost::shared_ptr<CPlayPlugin> sp = NewInstance();
        // Only weak references are kept and sp ends with each pass, so the table alone decides how
        // long the instances live.
        vecInstances.push_back(sp);
        mgr.AllocHandle(sp);
    }
    mgr.FreeAllHandles();
    for (int iHandle : {10, 20, 30}) {
        EXPECT_FALSE(mgr.FindHandle(iHandle));
    }
    for (const auto& wp : vecInstances) {
        EXPECT_TRUE(wp.expired()) << "the table held the last reference";
    }
    // The fourth number queued is 20 again. Had the old entry survived, the search would have
    // moved on and returned 21.
    EXPECT_EQ(mgr.AllocHandle(NewInstance()), 20);
}

// Thousands of creations and releases with numbers drawn from a narrow range,
// so that handles crowd together, against a plain ordered map kept by the
// rules: every handle, every miss and every instance must agree.
TEST(PlayHandleMgr, CrowdedTableAgreesWithTheRulesThroughManyChanges)
{
    // The fixed seed makes every run take the same steps, so a failure comes back at the same step
    // number.
    std::mt19937 rng(5);
    g_dqRandom.clear();
    CPlayHandleMgr mgr(&NextRandom);
    std::map<int, boost::shared_ptr<CPlayPlugin>> mapModel;
    constexpr int kRange = 600;
    for (int iStep = 0; iStep < 6000; ++iStep) {
        // About two steps in five free a handle and three create one, so the table grows by
        // roughly one entry every five steps and handles spill past the drawn range. An empty
        // table always creates.
        const bool bFree = !mapModel.empty() && rng() % 5 < 2;
        if (bFree) {
            auto it = mapModel.begin();
            std::advance(it, static_cast<long>(rng() % mapModel.size()));
            mgr.FreeHandle(it->first);
            mapModel.erase(it);
            continue;
        }
        const int iDrawn = static_cast<int>(rng() % kRange);
        int iExpected = iDrawn;
        // The model's form of the search. Draws stay below 600 and there are 6000 steps at most,
        // so it never gets near INT_MAX and needs no wrap.
        while (mapModel.count(iExpected) != 0) {
            ++iExpected;
        }
        g_dqRandom.push_back(iDrawn);
        boost::shared_ptr<CPlayPlugin> sp = NewInstance();
        ASSERT_EQ(mgr.AllocHandle(sp), iExpected) << "step " << iStep;
        // The model holds the same instance as the table, so the comparison below is one of
        // identity, not of equal content.
        mapModel[iExpected] = sp;
        // A full scan costs about a thousand lookups, so it is done now and then, and after every
        // creation near the end. Steps that free a handle have already gone on to the next pass
        // and are not scanned.
        if (iStep % 500 == 0 || iStep > 5900) {
            for (int iHandle = -1; iHandle < kRange + 400; ++iHandle) {
                const auto itModel = mapModel.find(iHandle);
                const boost::shared_ptr<CPlayPlugin> spFound = mgr.FindHandle(iHandle);
                ASSERT_EQ(spFound, itModel != mapModel.end() ? itModel->second : boost::shared_ptr<CPlayPlugin>())
                    << "handle " << iHandle << " at step " << iStep;
            }
        }
    }
    // The table held one reference per entry and drops them all.
    mgr.FreeAllHandles();
    for (const auto& entry : mapModel) {
        EXPECT_FALSE(mgr.FindHandle(entry.first));
        EXPECT_EQ(entry.second.use_count(), 1);
    }
}

}  // namespace
