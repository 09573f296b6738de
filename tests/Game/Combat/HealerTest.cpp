// Healers with a test owner: the choice among patients, the service's steps and end, the
// rescans of an idle healer, and the service task's save record.
#include "CombatTestSupport.h"

#include "Game/Combat/Healer.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

using namespace Game;
using CombatTest::CTestAttackee;

namespace
{

// A healer of settable range and amount; stationary unless told it moves.
class CTestHealer final : public CHealer
{
public:
    explicit CTestHealer(CMapObj* pOwner) : CHealer(pOwner) {}
    float GetHealRange() const override { return m_fRange; }
    float GetHealAmount() const override { return m_fAmount; }
    float m_fRange = 3.0f;
    float m_fAmount = 10.0f;
};

class HealerTest : public CombatTest::CCombatFixture
{
protected:
    void TearDown() override
    {
        // The healer holds a pointer to an owner made through the base fixture, so it must go
        // before the base cleans up. Left to the member's own destructor, it would go only after
        // that.
        m_pHealer.reset();
        CombatTest::CCombatFixture::TearDown();
    }

    // Two separate ranges are at play: nScan is the tile range in which patients are noticed,
    // while m_fRange is the distance at which the healer can heal. The returned reference is valid
    // until the next call or TearDown.
    CTestHealer& MakeHealer(int x, int y, int nScan = 4)
    {
        m_pOwner = MakeAttackee(x, y, m_pPlayer1);
        m_pHealer = std::make_unique<CTestHealer>(m_pOwner);
        m_pHealer->SetRange(nScan);
        m_pHealer->SetCentreTile(Tile(x, y));
        return *m_pHealer;
    }

    // Time passes with the per-tick idle notices, as the tick hook runs them.
    static void Run(int ticks)
    {
        // Goes one tick at a time, because a single Advance(ticks) would be followed by only one
        // round of idle notices.
        for (int i = 0; i < ticks; ++i)
        {
            Advance(1);
            CWorker::ProcessIdleWorkers();
        }
    }

    CTestAttackee* m_pOwner = nullptr;
    std::unique_ptr<CTestHealer> m_pHealer;
};

TEST_F(HealerTest, TheFirstEnteredOfEqualPatientsIsServedUntilFullThenTheNext)
{
    // Both start about ten tiles away, outside the scan range of 4, and the later winner is
    // created second. Creation order therefore can't explain the choice.
    CTestAttackee* pSecond = MakeAttackee(20, 20, m_pPlayer1, 50.0f);
    CTestAttackee* pFirst = MakeAttackee(21, 20, m_pPlayer1, 50.0f);
    MakeAttackee(9, 10, m_pPlayer2, 10.0f); // another team: never a patient
    CTestHealer& healer = MakeHealer(10, 10);
    // Entering in this order makes pFirst the first patient. Both end one tile from the healer
    // with 50 hit points, so their priorities tie and the order of entry decides.
    pFirst->SetTile(Tile(11, 10));
    pSecond->SetTile(Tile(10, 11));
    ASSERT_EQ(healer.GetPatients().Count(), 2);
    EXPECT_EQ(healer.GetPatients()[0], pFirst);
    EXPECT_EQ(healer.GetPatientPriority(pFirst), healer.GetPatientPriority(pSecond));
    EXPECT_EQ(healer.FindBestPatient(nullptr), pFirst);
    // One tick more than the 100 between rescans, so at least one rescan has taken place.
    Run(101);
    EXPECT_EQ(healer.GetCurrentPatient(), pFirst);
    EXPECT_EQ(pFirst->GetServicingCount(), 1);
    // Five steps of 10 fill it: the service ends and the next rescan takes the second.
    Run(50 * 5 + 1);
    EXPECT_EQ(pFirst->GetHitPoints(), 100.0f);
    EXPECT_EQ(pFirst->GetServicingCount(), 0);
    // Two ticks are enough, so the next patient does not have to wait for another full 100 ticks.
    Run(2);
    EXPECT_EQ(healer.GetCurrentPatient(), pSecond);
}

TEST_F(HealerTest, AHealerThatHealsNothingNeverStartsAndRescansEvery100Ticks)
{
    MakeAttackee(11, 10, m_pPlayer1, 50.0f);
    CTestHealer& healer = MakeHealer(10, 10);
    // The patient is hurt and one tile away, well within the heal range of 3, so the zero amount
    // is the only thing that keeps the service from starting.
    healer.m_fAmount = 0.0f;
    Run(101);
    EXPECT_EQ(healer.GetCurrentService(), nullptr);
    ASSERT_NE(healer.GetWorker().GetCurrentTask(), nullptr);
    // Between rescans the worker is not without a task: it sits in a delay.
    EXPECT_EQ(healer.GetWorker().GetCurrentTask()->GetKind(), TK_DELAY);
}

TEST_F(HealerTest, AnImmobileHealerAbortsAFixedServiceOutOfRange)
{
    // Four tiles away is inside the scan range of 6 but beyond the heal range of 3.
    CTestAttackee* pFar = MakeAttackee(14, 10, m_pPlayer1, 50.0f);
    CTestHealer& healer = MakeHealer(10, 10, 6);
    // No time passes after this call, so the checks show that the service ends as it is started
    // and leaves no servicing count on the patient.
    healer.GetWorker().Execute(new CTaskService(true, true, pFar, &healer), true);
    EXPECT_EQ(healer.GetCurrentService(), nullptr);
    EXPECT_EQ(pFar->GetServicingCount(), 0);
}

TEST_F(HealerTest, TheServiceSavesItsBitsAndSubjectAndAWrongKindOfSubjectFailsTheLoad)
{
    CTestAttackee* pPatient = MakeAttackee(11, 10, m_pPlayer1, 50.0f);
    CTestHealer& healer = MakeHealer(10, 10);
    CTaskService service(true, true, pPatient, &healer);
    Base::CDualOutBuffer out;
    service.SaveTask(out);

    Base::CDualInBuffer in(out);
    SDivert divert;
    ITask* pLoaded = CTaskService::LoadServiceTask(&healer.GetWorker(), in, divert);
    ASSERT_NE(pLoaded, nullptr);
    CTaskService* pService = static_cast<CTaskService*>(pLoaded);
    EXPECT_EQ(pService->GetKind(), TK_HEAL_UNIT);
    EXPECT_TRUE(pService->IsFixed());
    EXPECT_EQ(pService->GetSubject(), pPatient);
    // The loaded task is on the heap and is released by flagging it, unlike the local service
    // above.
    pLoaded->FlagForDeletion();

    // The subject's id names a plain map object.
    WorldTest::CTestObj* pRock = WorldTest::MakeObj<WorldTest::CTestObj>(MO_GFX_OBJECT, Ti(3, 3), m_pNeutralPlayer);
    // A record written by hand in the order the loader reads: two bits, then the subject's id. The
    // id belongs to an existing object, so the load fails on the object's kind and not on a
    // missing id.
    Base::CDualOutBuffer bad;
    bad.GetBits().PutBit(true);
    bad.GetBits().PutBit(false);
    bad.PutInt(pRock->GetId());
    Base::CDualInBuffer inBad(bad);
    try
    {
        CTaskService::LoadServiceTask(&healer.GetWorker(), inBad, divert);
        // Reached only if the load did not throw.
        ADD_FAILURE() << "loaded";
    }
    catch (const Base::CError& e)
    {
        EXPECT_EQ(e.GetMessage(), Base::CString(u"invalid save file LUF799"));
    }
    // The bad record must be rejected by the exception alone, without raising an assert.
    EXPECT_TRUE(m_asserts.Failures().empty());
}

} // namespace
