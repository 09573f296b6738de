#include "Game/Combat/AttackGroundFlag.h"

#include "Game/Combat/Attacker.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Structures/Structure.h"
#include "outside/Base/Assert.h"

namespace Game
{

CAttackGroundFlagImpl* CAttackGroundFlagImpl::Create(STileIndex ti, int nValue, bool bPlaceholder)
{
    CAttackGroundFlagImpl* pFlag = new CAttackGroundFlagImpl();
    pFlag->InitOnTile(MO_TYPE(124), ti, nValue, bPlaceholder);
    return pFlag;
}

// Init turns the negative hit points into the maximum of 1 and sets both flags, so SetTargetable
// has to follow it to make the object undamageable again. The neutral player owns it whoever aims
// at it.
void CAttackGroundFlagImpl::InitOnTile(MO_TYPE type, STileIndex ti, int nValue, bool bPlaceholder)
{
    m_nValue = nValue;
    SCreateParams params(type, ti, g_pNeutralPlayer);
    Init(params, -1.0f, -1.0f);
    SetTargetable(true, false);
    OnFinishMapObjInit(SFinishInitParams{&params, false, bPlaceholder});
}

// The attacker forgets the flag at once, while the destruction is left to an event that names the
// flag by its id. Without the event system the flag stays.
void CAttackGroundFlagImpl::RemovePrimaryAttacker(CAttacker* pAttacker)
{
    CAttackee::RemovePrimaryAttacker(pAttacker);
    pAttacker->ForgetAttackee(this);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(GetId(), 0);
}

void CAttackGroundFlagImpl::Destroy()
{
    FlagForDeletion();
    TakeDown();
}

// The hit points are checked first because OnDestroyAttackee sets them to 0. It also empties the
// lists of weapons and attackers, which must happen before OnDestroy takes the object off the map.
void CAttackGroundFlagImpl::TakeDown()
{
    BASE_ASSERT_TEXT(GetHitPoints() == GetMaxHitPoints(), "GetHitPoints() == GetMaxHitPoints()");
    OnDestroyAttackee();
    OnDestroy();
    BASE_ASSERT_TEXT(!IsOnMap(), "!IsOnMap()");
}

Base::CString CAttackGroundFlagImpl::GetDescription() const
{
    return DescriptionText(*this);
}

void CAttackGroundFlagImpl::AppendDescription(Base::CTextBuffer& text) const
{
    // "<name> (<id as %2x> at <(x, y) or off map>)", cut at 128 characters: traced whenever an
    // attacker aims at the ground.
    Base::CTextBuffer::CLimit piece(text, 128);
    AppendName(text, false);
    text.AppendLiteral(u" (");
    text.AppendHex(unsigned(GetId()), 2);
    text.AppendLiteral(u" at ");
    AppendTileDescription(text, this);
    text.AppendLiteral(u")");
}

// ---- CGrayedTarget ----

CGrayedTarget* CGrayedTarget::Create(CLastSeenObj* pRecord, CAttacker* pAttacker, int nValue)
{
    CGrayedTarget* pGrayed = new CGrayedTarget();
    pGrayed->m_pGrayTarget = pRecord;
    pGrayed->m_pAttacker = pAttacker;
    pGrayed->InitOnTile(MO_TYPE(125), STileIndex(pRecord->GetTilePos()), nValue);
    CLastSeenObj::RegisterLastSeenObjSink(pRecord, pGrayed, true);
    return pGrayed;
}

// Called while the record is going away, so the real object is read from it first. m_pGrayTarget
// is then cleared, which keeps Destroy from unregistering with that record. The attacker is
// touched only if it still aims at this object.
void CGrayedTarget::OnLastSeenObjDestroyed(CLastSeenObj* pRecord)
{
    BASE_ASSERT_TEXT(pRecord == m_pGrayTarget, "pObj == m_pGrayTarget");
    IGameMapObj* pReal = pRecord->GetRealGameMapObj();
    CMapObj* pRealObj = pReal ? pReal->CastToMapObj() : nullptr;
    CAttackee* pRealAttackee = pRealObj ? pRealObj->CastToAttackee() : nullptr;
    m_pGrayTarget = nullptr;
    if (m_pAttacker && m_pAttacker->GetPrimaryTargetAttackee() == this)
    {
        if (pRealAttackee && !pRealAttackee->IsDestroyed())
            m_pAttacker->SwapPrimaryTarget(pRealAttackee);
        else
            m_pAttacker->ClearTarget(true);
    }
    // The change of target above may already have led to the destruction, which must not run
    // twice.
    if (!IsDestroyed())
        Destroy();
}

// Unregistering needs the record's pointer, so it comes before the pointer is cleared; otherwise
// the record would later call a sink that is gone.
void CGrayedTarget::Destroy()
{
    FlagForDeletion();
    if (m_pGrayTarget)
        CLastSeenObj::RegisterLastSeenObjSink(m_pGrayTarget, this, false);
    m_pGrayTarget = nullptr;
    TakeDown();
}

IGameMapObj* CreateTempMapObj_ForOrograph(const STilePos& tpos)
{
    BASE_ASSERT_TEXT(tpos.IsOnMap(), "IsOnMap()");
    return CAttackGroundFlagImpl::Create(STileIndex(tpos), 0, true);
}

} // namespace Game
