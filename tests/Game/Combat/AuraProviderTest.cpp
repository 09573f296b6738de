// Aura providers with test attackers as receivers: the nearest take the aura, a second provider
// of the kind pushes its receiver back at the next pass, and the ways the aura ends.
#include "ArmedTestSupport.h"
#include "CombatTestSupport.h"

#include "Game/Combat/AuraProvider.h"
#include "GameBase/TimeLine.h"

using namespace Game;
using ArmedTest::CTestArmed;

namespace
{

class AuraProviderTest : public CombatTest::CCombatFixture
{
protected:
    void SetUp() override
    {
        CCombatFixture::SetUp();
        CAttacker::OnGameCreated();
        ArmedTest::MakeWeaponDesign(m_gun, W_CANNON, 5.0f, 10.0f, 10);
    }
    void TearDown() override
    {
        for (auto& p : m_apProviders)
            p->RemoveAllAuras(), p->SetCentreTile(nullptr);
        m_apProviders.clear();
        DestroyAllMapObjs();
        CAttacker::OnGameDestroyed();
        CCombatFixture::TearDown();
    }

    CAuraProvider& MakeProvider(int x, int y, int cReceivers, int nRange = 6)
    {
        CTestArmed* pOwner = ArmedTest::MakeArmed(Ti(x, y), m_pPlayer1, nullptr);
        m_apProviders.push_back(std::make_unique<CAuraProvider>());
        CAuraProvider& p = *m_apProviders.back();
        p.SetOwner(pOwner);
        p.SetAura(4, &CAttacker::HasWeapon, &CAttacker::OnDamageAura);
        p.SetRange(nRange);
        p.SetTile(Tile(x, y));
        p.SetMaxReceivers(cReceivers);
        return p;
    }
    CTestArmed* Receiver(int x, int y, CPlayer* pPlayer = nullptr)
    {
        return ArmedTest::MakeArmed(Ti(x, y), pPlayer ? pPlayer : m_pPlayer1, &m_gun);
    }
    // How many providers of kind 4 list the attacker.
    static int Providers(CTestArmed* p)
    {
        CAuraProvider probe(4, 0.0f);
        return p->CountProvidersOfKind(&probe);
    }

    CWeaponDesign m_gun;
    ArmedTest::CInstallGun m_install{W_CANNON, false};
    std::vector<std::unique_ptr<CAuraProvider>> m_apProviders;
};

TEST_F(AuraProviderTest, TheTwoNearestOfThreeReceiveAndASecondProviderPushesTheNearestOut)
{
    CTestArmed* pNear = Receiver(11, 10);
    CTestArmed* pMiddle = Receiver(12, 10);
    CTestArmed* pFar = Receiver(13, 10);
    Receiver(10, 11, m_pPlayer2); // another team's attacker is never a candidate
    CAuraProvider& first = MakeProvider(10, 10, 2);
    Advance(1);
    EXPECT_EQ(first.GetReceivers().Count(), 2);
    EXPECT_EQ(Providers(pNear), 1);
    EXPECT_EQ(Providers(pMiddle), 1);
    EXPECT_EQ(Providers(pFar), 0);

    // A provider of the kind whose small circle holds only the nearest serves it: at the next
    // pass it counts 101 times its distance for the first provider, and the far one takes its
    // place.
    MakeProvider(11, 11, 1, 1);
    Advance(1);
    EXPECT_EQ(Providers(pNear), 2);
    Advance(CAuraProvider::c_ticksPass);
    EXPECT_TRUE(first.GetReceivers().Contains(pFar));
    EXPECT_FALSE(first.GetReceivers().Contains(pNear));
    EXPECT_EQ(Providers(pNear), 1);
}

TEST_F(AuraProviderTest, NoReceiversStopsThePassesWithoutCallingAnyoneAndRemovingAllCallsThemOff)
{
    CTestArmed* pNear = Receiver(11, 10);
    CAuraProvider& p = MakeProvider(10, 10, 1);
    Advance(1);
    ASSERT_EQ(Providers(pNear), 1);
    p.SetMaxReceivers(0);
    EXPECT_FALSE(p.IsInTimeLine());
    EXPECT_EQ(Providers(pNear), 1);
    p.RemoveAllAuras();
    EXPECT_EQ(Providers(pNear), 0);
    EXPECT_FALSE(p.IsCandidate(pNear));
}

TEST_F(AuraProviderTest, ARefreshKeepsTheAuraAndAReceiverLeavingTheCircleLosesIt)
{
    CTestArmed* pNear = Receiver(11, 10);
    CAuraProvider& p = MakeProvider(10, 10, 1);
    Advance(1);
    p.SetLevel(2.0f);
    p.ApplyAura();
    EXPECT_EQ(Providers(pNear), 1);
    // The provider moves so far that the receiver's tile leaves its circle.
    p.SetTile(Tile(25, 25));
    EXPECT_EQ(Providers(pNear), 0);
    EXPECT_FALSE(p.IsCandidate(pNear));
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace
