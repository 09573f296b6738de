/*
 * Puts a bomb site on the map and lets enemy carriers plant there. Create registers the site with
 * the round manager, if there is one. Getting a tile starts a time line step that looks for
 * carriers and queues itself again while the site stands. Destroy stops the step and unregisters
 * the site before the base class takes over.
 */
#include "Game/GameMode/Goal.h"

#include "Game/GameMode/Football.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "outside/Base/Assert.h"

namespace Game
{

CGoalImpl* CGoalImpl::Create(STileIndex ti, int nExtra, IGamePlayer* pPlayer)
{
    BASE_ASSERT_TEXT(pPlayer != nullptr, "pPlayer != NULL");
    if (!pPlayer)
        return nullptr;
    (void)nExtra; // sites keep no extra value
    CGoalImpl* pSite = new CGoalImpl();
    const SCreateParams params(MO_BOMB_SITE, ti, pPlayer);
    pSite->InitStructure(params);
    pSite->SetStructureTargetable(false, false);
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->RegisterGoal(pSite, true);
    pSite->OnFinishMapObjInit({&params, false});
    return pSite;
}

CGoalImpl::~CGoalImpl()
{
    // The step is a member of the site, so the time line must not keep a pointer to it past this
    // point.
    if (m_step.IsInTimeLine())
        m_step.RemoveFromTimeLine();
}

void CGoalImpl::SetTile(CGameTile* pTile)
{
    CStructure::SetTile(pTile);
    if (GetTile() && !m_step.IsInTimeLine() && g_pTimeLine)
        m_step.AddToTimeLine(c_ticksFirstStep);
}

void CGoalImpl::Destroy()
{
    if (IsFlaggedForDeletion())
        return;
    if (m_step.IsInTimeLine())
        m_step.RemoveFromTimeLine();
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->RegisterGoal(this, false);
    CStructure::Destroy();
}

void CGoalImpl::CStep::OnTriggered()
{
    // Returning without queuing the step ends the cycle; SetTile starts it again once the site
    // gets a tile.
    if (m_pOwner->IsDestroyed() || !m_pOwner->GetTile())
        return;
    m_pOwner->PlantCarriedBombs();
    if (!IsInTimeLine() && !m_pOwner->IsDestroyed())
        AddToTimeLine(c_ticksStepPeriod);
}

// An enemy carrier on the 3x3 tiles around the site plants its bomb here.
void CGoalImpl::PlantCarriedBombs()
{
    const STilePos tpos = GetTilePos();
    Base::TList<CUnit> aUnits;
    // A site at (10, 10) searches from (9, 9) to (11, 11), its own tile included.
    CUnit::CollectLiveUnitsInRect(STileRect(tpos.x - 1, tpos.y - 1, tpos.x + 1, tpos.y + 1), aUnits);
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        CUnit* pUnit = aUnits[i];
        // The cast gives null both for a unit that carries nothing and for a bomb entity of
        // another class.
        CFootball* pBomb = dynamic_cast<CFootball*>(pUnit->GetBombEntity());
        if (pBomb && pUnit->GetGameTeam() != GetGameTeam())
            pBomb->Plant(this);
    }
}

} // namespace Game
