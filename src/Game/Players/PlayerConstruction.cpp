// The player's share of the construction road: the plans it reserves costs for, its yards, the
// creation of both, and their place in the player's stage-data block.
#include "Game/Players/Player.h"

#include "Game/GameSinks.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/Structures/Dock.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Units/Unit.h"
#include "Game/World/GameTile.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"

namespace Game
{

namespace
{

int CostOf(MO_TYPE type)
{
    const SStructureBalance* p = g_balance.FindStructure(type);
    return p ? p->nGrunkCost : 0;
}

} // namespace

void CPlayer::AddStructureCost(CSitePlan* pPlan)
{
    if (m_aSitePlans.Contains(pPlan))
        return;
    m_aSitePlans.Add(pPlan);
    m_nPlannedGrunk += CostOf(pPlan->GetTypeToBe());
}

void CPlayer::RemoveStructureCost(CSitePlan* pPlan)
{
    if (m_aSitePlans.Remove(pPlan))
        m_nPlannedGrunk -= CostOf(pPlan->GetTypeToBe());
}

void CPlayer::AddYard(CConstructionYard* pYard)
{
    m_aYards.AddUnique(pYard);
}

void CPlayer::RemoveYard(CConstructionYard* pYard)
{
    m_aYards.Remove(pYard);
}

void CPlayer::OnGateChanged(CGate* pGate, bool bAdded)
{
    if (bAdded)
        m_aGates.AddUnique(pGate);
    else
        m_aGates.Remove(pGate);
}

CConstructionYard* CPlayer::CreateConstructionYard(STileIndex ti, MO_TYPE type, CPipe* pPipe, CMapObj* pBuilder)
{
    if (!ti.IsOnMap())
        return nullptr;
    Base::CString strWhy;
    SIsAvailableForTypeParams params(type, this);
    params.pBuilder = pBuilder;
    const bool bInteractive = static_cast<const CPlayer*>(this) == g_pInteractivePlayer;
    if (bInteractive)
        params.pstrRefusal = &strWhy;
    if (!IsAvailableForType(*ti.GetGameTile(), params))
    {
        if (bInteractive && g_psinkGFX)
            g_psinkGFX->ShowPlayerMessage(strWhy, int(type), true);
        return nullptr;
    }
    return CConstructionYard::Create(this, ti, type, pPipe, GetPeonOf(pBuilder));
}

CSitePlan* CPlayer::CreateSitePlan(MO_TYPE type, bool bBuildNow, STileIndex ti, bool bConnectPipes, IGameUnit* pUnit)
{
    return Game::CreateSitePlan(type, bBuildNow, ti, this, bConnectPipes, pUnit);
}

void CPlayer::SaveSitePlans(Base::CDualOutBuffer& out) const
{
    for (int i = 0; i < m_aSitePlans.Count(); ++i)
    {
        const CSitePlan* pPlan = m_aSitePlans[i];
        if (pPlan->IsDestroyed() || !pPlan->IsOnMap())
            continue;
        out.GetBits().PutBit(true);
        pPlan->GetTileIndex().Save(out);
        out.PutCompressedInt(uint32_t(pPlan->GetTypeToBe()));
        out.GetBits().PutBit(pPlan->IsBuildNow());
    }
    out.GetBits().PutBit(false);
}

bool CPlayer::LoadSitePlans(Base::CDualInBuffer& in)
{
    while (in.GetBits().GetBit() && !in.GetBits().IsOverRead())
    {
        const STileIndex ti(in);
        const int type = int(in.GetCompressedInt());
        const bool bBuildNow = in.GetBits().GetBit();
        // A tile off the map or a type that is no structure is a corrupt record: nothing of it
        // is made and the block fails.
        if (in.HasError() || in.GetBits().IsOverRead() || !ti.IsOnMap() || !IsStructureType(type) ||
            type == MO_YARD || !g_balance.FindStructure(MO_TYPE(type)))
            return false;
        // Made again as the plan was made: it reserves its cost and finds its pipes.
        CreateSitePlan(MO_TYPE(type), bBuildNow, ti, !bBuildNow, nullptr);
    }
    return !in.HasError() && !in.GetBits().IsOverRead();
}

} // namespace Game
