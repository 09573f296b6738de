/*
 * Connects map objects to the mission's region triggers. Creation decides whether an entity is
 * registered, and its tile changes, damage, destruction and variable changes then reach CRegion
 * only if it is and a mission exists. Relic and bomb variables of units are also passed to the
 * carrying code.
 */
#include "Game/Mission/MisEntity.h"

#include "Game/Mission/CarriedEntity.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Region.h"
#include "Game/Players/CreditRecord.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/World/GameTile.h"

namespace Game
{

namespace
{

// While this is set, new entities stay unregistered and schedule no creation trigger.
bool s_bRestoring = false;

// The variables in which a unit holds what it carries.
bool IsCarrierVariable(const Base::CString& strName)
{
    return strName == u"relic" || strName == u"bomb";
}

} // namespace

bool CMisEntity::IsMissionEntityType(MO_TYPE type)
{
    const int n = int(type);
    // Besides units this takes 3 to 6 and 9 to 99, both ends included.
    return n == MO_UNIT || (n >= 3 && n <= 6) || (n >= 9 && n <= 99);
}

void CMisEntity::SetRestoring(bool bRestoring)
{
    s_bRestoring = bRestoring;
}

// Two objects that damaged each other hold each other's credit records: the record of an object
// that goes lets its damagers go, so that neither record keeps the other alive.
CMisEntity::~CMisEntity()
{
    if (m_rCreditRecord)
        m_rCreditRecord->ReleaseDamagers();
}

void CMisEntity::InitMisEntity(const SCreateParams& params)
{
    // Settled before InitFromCreateParams, so a tile change during initialisation already sees the
    // right flag.
    m_bMissionRegistered = g_pMission && IsMissionEntityType(params.type) && !s_bRestoring ? 1 : 0;
    InitFromCreateParams(params);
    if (m_bMissionRegistered && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleRegionCreatedTrigger(this);
}

void CMisEntity::OnCreatedEvent(void* pObj, int)
{
    CMisEntity* pEntity = static_cast<CGameObj*>(pObj)->CastToMisEntity();
    // Checked again because the event runs later than its scheduling, when the mission may be
    // gone.
    if (pEntity && pEntity->IsMissionRegistered() && g_pMission)
        CRegion::FireTrigger(RT_CREATE, pEntity);
}

void CMisEntity::SetTile(CGameTile* pTile)
{
    // The old tile must be read before the base class replaces it.
    CGameTile* pOld = GetTile();
    CMapObj::SetTile(pTile);
    OnTileChanged(GetTile(), pOld);
}

void CMisEntity::OnTileChanged(CGameTile* pNew, CGameTile* pOld)
{
    // The mission is asked first: without one (a skirmish) a step reads no line of the entity.
    if (g_pMission && m_bMissionRegistered && pNew != pOld)
        CRegion::OnEntityTileChanged(this, pNew, pOld);
}

void CMisEntity::OnMisEntityTileChanged(STileIndex tiOld)
{
    // An off-map index becomes a null old tile.
    CGameTile* pOld = tiOld.IsOnMap() ? tiOld.GetGameTile() : nullptr;
    OnTileChanged(GetTile(), pOld);
}

void CMisEntity::FireDestroyTrigger()
{
    if (m_bMissionRegistered && g_pMission)
        CRegion::FireTrigger(RT_DESTROY, this);
}

void CMisEntity::TakeDownMisEntity()
{
    if (!m_bMissionRegistered)
        return;
    // A dying carrier drops what it carries, next to where it stood.
    for (const char16_t* psz : {u"relic", u"bomb"})
    {
        const Base::CString strName(psz);
        SMissionVariable* pVar = FindVariable(strName);
        if (pVar && pVar->nKind == MV_ENTITY && pVar->pEntity)
            SetVariable(SMissionVariable(static_cast<CMisEntity*>(nullptr), strName, this));
    }
    // Fired last, so the triggers find the relic and bomb variables already emptied.
    FireDestroyTrigger();
}

// The damage goes by reference, so triggers can change it. Attacker and team may be null.
void CMisEntity::RunDamageTriggers(float& fDamage, CMapObj* pSource)
{
    if (!m_bMissionRegistered || !g_pMission)
        return;
    CMisEntity* pAttacker = pSource ? pSource->CastToMisEntity() : nullptr;
    const IGamePlayer* pOwner = pSource ? pSource->GetGamePlayer() : nullptr;
    const IGameTeam* pTeam = pOwner ? pOwner->GetTeam() : nullptr;
    CRegion::RunDamageTriggers(this, pAttacker, pTeam, fDamage);
}

bool CMisEntity::GetEntityVariable(const Base::CString& strName, IGameMisEntity*& pEntity)
{
    SMissionVariable* pVar = FindVariable(strName, MV_ENTITY, true);
    if (!pVar)
        return false;
    // An empty variable still returns true with a null entity; on false, pEntity is left
    // untouched.
    pEntity = pVar->pEntity;
    return true;
}

bool CMisEntity::GetNumberVariable(const Base::CString& strName, double& dValue)
{
    SMissionVariable* pVar = FindVariable(strName, MV_NUMBER, false);
    if (!pVar)
        return false;
    dValue = pVar->dValue;
    return true;
}

bool CMisEntity::IsTeammateOf(const CMisEntity* pOther) const
{
    // Two entities without a team are not teammates, nor is an entity its own.
    return pOther && pOther != this && GetGameTeam() && pOther->GetGameTeam() == GetGameTeam();
}

void CMisEntity::OnVariableChanged(const SMissionVariable& varNew, const SMissionVariable* pvarOld)
{
    // Carrying is updated before the filters are evaluated again.
    if (GetType() == MO_UNIT && IsCarrierVariable(varNew.strName))
        CCarriedEntity::OnCarrierVariableChanged(this, varNew, pvarOld);
    if (m_bMissionRegistered && g_pMission)
        CRegion::ReevaluateFilters(FDC_VARIABLE, this);
}

} // namespace Game
