// Explosion, fire, healing and removal actions: they act through the attackee side of the
// entities a script names.
#include "Game/Mission/ActionFamilies.h"

#include "Game/Combat/Attackee.h"
#include "Game/Combat/GenericExplosion.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/Region.h"
#include "Game/Movement/Orderable.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"

namespace Game
{

namespace
{

int Explosion(CAction& action, CActionListThread* pThread)
{
    IRegion* pRegion = action.Region(u"Region", pThread);
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    if (!pRegion && action.Text(u"Entity").IsEmpty())
        ShowMissionMessage(MM_RUNNING, u"action %s in %s is missing either an entity or region specification",
                           ActionName(action), ListName(pThread));
    const float fDamage = float(action.Number(u"Damage", pThread));
    const float fArea = float(action.Number(u"Area", pThread));
    const bool bGround = action.Flag(u"Damage Ground");
    const bool bAir = action.Flag(u"Damage Air");
    const int nGraphics = action.Flag(u"Graphics Effect") ? 1 : 0;
    const int nSound = action.Flag(u"Sound Effect") ? 1 : 0;
    if (pEntity && pEntity->IsOnMap())
        CGenericExplosion::CreateNeutral(pEntity->GetPos().x, pEntity->GetPos().y, fDamage, fArea, bGround, bAir,
                                         nGraphics, nSound);
    if (pRegion)
    {
        const STileIndex ti = pRegion->GetRandomTile();
        if (ti.IsOnMap())
        {
            const STilePos tpos(ti);
            CGenericExplosion::CreateNeutral(float(tpos.x) + 0.5f, float(tpos.y) + 0.5f, fDamage, fArea, bGround,
                                             bAir, nGraphics, nSound);
        }
    }
    return 0;
}

// The burning time still left is the attackee's burn level; "Always Add" adds all the seconds,
// else only what exceeds it.
int IgniteEntity(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    CAttackee* pAttackee = pEntity ? pEntity->CastToAttackee() : nullptr;
    const float fSeconds = float(action.Number(u"Seconds", pThread));
    if (!pAttackee)
        return 0;
    const float fAdd = action.Flag(u"Always Add") ? fSeconds : fSeconds - pAttackee->GetBurnLevel();
    if (fAdd > 0.0f)
        pAttackee->AddBurn(fAdd, nullptr);
    return 0;
}

// "Hit Points" plus "Ratio" times the maximum, when the ratio is above 0.
float AmountOf(CAction& action, CActionListThread* pThread, const CAttackee& attackee)
{
    float fAmount = float(action.Number(u"Hit Points", pThread));
    const float fRatio = float(action.Number(u"Ratio", pThread));
    if (fRatio > 0.0f)
        fAmount += fRatio * attackee.GetMaxHitPoints();
    return fAmount;
}

int HealOrDamage(CAction& action, CActionListThread* pThread, bool bHeal)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    CAttackee* pAttackee = pEntity ? pEntity->CastToAttackee() : nullptr;
    if (!pAttackee)
        return 0;
    const float fAmount = AmountOf(action, pThread, *pAttackee);
    if (bHeal)
    {
        const float fMissing = pAttackee->GetMaxHitPoints() - pAttackee->GetHitPoints();
        if (fAmount > 0.0f)
            pAttackee->Heal(fAmount < fMissing ? fAmount : fMissing, nullptr);
        return 0;
    }
    SDamageRecord rec;
    rec.pTarget = pAttackee;
    rec.fDamage = fAmount;
    rec.x = pEntity->GetPos().x;
    rec.y = pEntity->GetPos().y;
    rec.bAirborne = pEntity->IsAirborne() ? 1 : 0;
    pAttackee->TakeDamage(rec);
    return 0;
}

// Off the map and out of work at once; the object itself goes by a simple event.
int RemoveEntity(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    if (!pEntity)
        return 0;
    if (COrderable* pOrderable = pEntity->CastToOrderable())
    {
        pOrderable->ClearOrders();
        pOrderable->LockOrderQueue();
    }
    if (CUnit* pUnit = pEntity->CastToUnit())
        pUnit->GetWorker().ClearTasks(true);
    // An object on its way out burns no more: the fire's pass would look for it off the map.
    if (CAttackee* pAttackee = pEntity->CastToAttackee())
        pAttackee->ReduceBurn(pAttackee->GetBurnLevel());
    if (pEntity->IsOnMap())
        pEntity->SetTile(nullptr);
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleDestroy(pEntity->GetId(), 0);
    return 0;
}

} // namespace

int PerformDamageAction(CAction& action, CActionListThread* pThread)
{
    switch (action.GetType())
    {
    case 35:
        return Explosion(action, pThread);
    case 36:
        return IgniteEntity(action, pThread);
    case 37:
        return HealOrDamage(action, pThread, true);
    case 38:
        return HealOrDamage(action, pThread, false);
    case 39:
        return RemoveEntity(action, pThread);
    default:
        return 0;
    }
}

} // namespace Game
