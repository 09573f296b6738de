// Presentation, vision and objective actions: countdowns, objective states, vision in regions and
// around entities, conversation dialogs, arrows, chat lines, camera cues, effects, sound, movies.
// Only vision changes the game; the rest goes to the front end.
#include "Game/Mission/ActionFamilies.h"

#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/ActionListThread.h"
#include "Game/Mission/ConvoManager.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MisEvent.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/Objective.h"
#include "Game/Mission/Region.h"
#include "Game/Players/Player.h"
#include "Game/SimpleEvents.h"
#include "Game/Units/Unit.h"
#include "Game/World/Map.h"
#include "Game/World/Vision.h"
#include "GameBase/TimeLine.h"
#include "GameBase/UnitType.h"
#include "base/MathUtil.h"
#include "outside/Base/Plotter.h"

#include <cmath>

namespace Game
{

namespace
{

// One "Visibility at Entity" grant: the team's vision on the tiles of a filled circle, removed
// from exactly those tiles when the event fires.
class CVisibleOnEntityEvent final : public ISimpleEventHandler
{
public:
    // The grant is made by the constructor, but the destructor does not take it back; only Fire
    // does. The tiles are recorded because the entity may have moved by then, and a new circle
    // would cover other tiles.
    CVisibleOnEntityEvent(const IGameTeam* pTeam, STilePos tposCentre, int nRadius) : m_pTeam(pTeam)
    {
        Base::TStack<Base::TVector2D<int>> aPoints;
        Base::IPlotter::MakeBreshFilledCircle(Base::TVector2D<int>(tposCentre.x, tposCentre.y), nRadius, aPoints);
        for (int i = 0; i < aPoints.Count(); ++i)
        {
            const STilePos tpos(aPoints[i].x, aPoints[i].y);
            // The circle is plotted without regard to the map's edge. Around (1, 1) with radius 3
            // it reaches x = -2, and such points are dropped here.
            if (tpos.IsOnMap())
                m_aTiles.Add(STileIndex(tpos));
        }
        // One add for each recorded entry is matched by one removal in Fire, so even a tile
        // recorded twice stays in balance.
        for (int i = 0; i < m_aTiles.Count(); ++i)
            AddTileVision(m_pTeam, m_aTiles[i]);
    }

    int Fire(void*) override
    {
        if (!CGame::IsGameBeingDestroyed())
            for (int i = 0; i < m_aTiles.Count(); ++i)
                RemoveTileVision(m_pTeam, m_aTiles[i]);
        return -2;
    }

private:
    // A bare pointer: the event does not keep the team alive, and Fire leaves it untouched once
    // the game is being destroyed.
    const IGameTeam* m_pTeam;
    Base::TStack<STileIndex> m_aTiles;
};

// Starts the countdown that fires an event, or cancels the running one. Cancelling happens when
// the seconds are not positive and also when no event was linked.
int CountdownTimer(CAction& action, CActionListThread* pThread)
{
    const double dSeconds = action.Number(u"Seconds", pThread);
    // At 100 ticks a second, 0.3 seconds become 30 ticks, while the display further down shows the
    // whole second 1.
    const int ticks = Base::RoundToInt_Double(dSeconds * 100.0);
    const SParameter* pEvent = action.Param(u"Event");
    CMisEvent* pMisEvent = pEvent ? pEvent->GetEvent() : nullptr;
    if (dSeconds > 0.0 && pMisEvent)
    {
        const SParameter* pMouseover = action.Param(u"Mouseover");
        // The event is given an absolute time, the present plus the ticks. The mouseover string
        // stays the property of its parameter.
        pMisEvent->ScheduleTimedFire(ITimeLine::Now() + ticks, pMouseover ? pMouseover->GetMisString() : nullptr,
                                     pThread);
    }
    else
        CMisEvent::CancelTimedFire();
    // Whole seconds for the display, rounded up so that a running countdown never reads as hidden.
    if (g_psinkGFX)
        g_psinkGFX->OnMissionAction40(dSeconds > 0.0 ? int(std::ceil(dSeconds)) : 0);
    return 0;
}

// Serves actions 41 and 44. Each reads only its own flag, and the flag may be false, so the same
// action also takes a completion or a showing back.
int SetObjectiveState(CAction& action, CActionListThread* pThread, bool bComplete)
{
    const SParameter* pObjective = action.Param(u"Objective");
    CObjective* pObj = pObjective ? pObjective->GetObjective(pThread) : nullptr;
    if (!pObj)
        return 0;
    if (bComplete)
        pObj->SetComplete(action.Flag(u"Complete"));
    else
        pObj->SetVisible(action.Flag(u"Visible"));
    return 0;
}

int VisibilityInRegion(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.Player(u"Player", pThread);
    IRegion* pRegion = action.Region(u"Region", pThread);
    // Only a region that is a CRegion can carry vision; for other kinds of IRegion this is null
    // and the action ends quietly.
    CRegion* pCRegion = pRegion ? pRegion->AsRegion() : nullptr;
    if (!pPlayer || !pCRegion)
        return 0;
    const bool bAdd = action.Flag(u"Add-Subtract");
    // SetVisibleToPlayer raises the region's count for an add and lowers it for a subtraction. A
    // subtraction that no add went before is refused, since it would take away vision that this
    // region never gave.
    if (bAdd || pCRegion->GetVisibilityCount() > 0)
        pCRegion->SetVisibleToPlayer(pPlayer, bAdd);
    else
        ShowMissionMessage(MM_RUNNING,
                           u"You cannot subtract region without adding it to visibility in %s action type in %s",
                           ActionName(action), ListName(pThread));
    return 0;
}

// The radius comes from a script's expression: held to the map's side, so a huge value plots no
// more than the whole map.
int VisibilityAtEntity(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    if (!pPlayer)
        return 0;
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    const double dRadius = action.Number(u"Radius", pThread);
    const double dSeconds = action.Number(u"Seconds", pThread);
    if (!pEntity)
    {
        ShowMissionMessage(MM_RUNNING, u"Entity is mission in action %s in %s", ActionName(action), ListName(pThread));
        return 0;
    }
    const int nMapSide = g_nMapTileWidth > g_nMapTileHeight ? g_nMapTileWidth : g_nMapTileHeight;
    // The comparison is made in double before the cast, as a huge value has no defined int
    // conversion: on a 128 x 64 map a radius of 1e12 becomes 128. Smaller values are cut towards
    // zero, so 0.9 becomes 0.
    const int nRadius = dRadius >= double(nMapSide) ? nMapSide : int(dRadius);
    if (nRadius < 0)
    {
        ShowMissionMessage(MM_RUNNING, u"Radius cannot be less than 0 in action %s in %s", ActionName(action),
                           ListName(pThread));
        return 0;
    }
    // Radius 0 grants nothing, not even the entity's own tile, and an entity off the map has no
    // tile to serve as centre.
    if (nRadius == 0 || !pEntity->IsOnMap())
        return 0;
    // Without a removal scheduled the grant goes at once and its vision stays for good.
    Base::TRef<CVisibleOnEntityEvent> rEvent(
        new CVisibleOnEntityEvent(pPlayer->GetTeam(), STilePos(pEntity->GetTileIndex()), nRadius));
    // Negative seconds are the script's way to vision that stays. Zero seconds still schedule the
    // removal, at 0 ticks.
    if (dSeconds >= 0.0 && g_pSimpleEvents)
    {
        const double dTicks = dSeconds * 100.0;
        g_pSimpleEvents->ScheduleEvent(rEvent.Get(), dTicks >= 2147483647.0 ? 2147483647 : int(dTicks));
    }
    return 0;
}

int ConvoDialog(CAction& action, CActionListThread* pThread)
{
    // The parameter is used without a null test, so the definition of this action must include
    // "Text".
    const Base::CString strText = action.Param(u"Text")->FormatMisString(pThread);
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    const CDesign* pDesign = nullptr;
    int nMapObjType = 0;
    if (pEntity)
        if (CUnit* pUnit = pEntity->CastToUnit())
            pDesign = pUnit->GetDesign();
    // The speaker's player is sought in three steps: the one named, the entity's, the neutral one.
    // The empty text is tested first, because resolving it would give the neutral player at once
    // and pass over the entity's own.
    IGamePlayer* pPlayer = action.Text(u"Player").IsEmpty() ? nullptr : action.Player(u"Player", pThread);
    if (!pPlayer && pEntity)
        pPlayer = pEntity->GetGamePlayer();
    if (!pPlayer)
        pPlayer = g_pNeutralPlayer;
    // A unit's design wins over the type texts. For any other entity, or none, Entity Type is read
    // before Unit Type, so at most one of pDesign and nMapObjType is filled.
    if (!pDesign)
    {
        if (!action.Text(u"Entity Type").IsEmpty())
            nMapObjType = IGameMapObjBase::FindTypeByName(LowerCaseText(action.Text(u"Entity Type")).ToUTF8());
        else if (!action.Text(u"Unit Type").IsEmpty())
            pDesign = GetUnitDesign(FindUnitTypeByName(LowerCaseText(action.Text(u"Unit Type"))));
    }
    const SParameter* pActions = action.Param(u"Actions");
    const bool bWait = action.Flag(u"Wait");
    // The waitable action is handed over only with Wait set; otherwise the dialog is queued with
    // nothing waiting on it.
    const int ticksQueued =
        TheConvoManager()->AddDialog(pDesign, nMapObjType, pPlayer, strText, action.Text(u"Audio"),
                                     pActions ? pActions->GetActionList() : nullptr, pThread,
                                     bWait ? action.CastToWaitableAction() : nullptr);
    // The ticks are returned only when the action is to wait and the queue reports some; 0 lets
    // the list go on.
    return bWait && ticksQueued > 0 ? ticksQueued : 0;
}

int ShowArrow(CAction& action, CActionListThread* pThread)
{
    // A negative duration shows nothing, while 0 is passed on to the front end.
    const double dTicks = action.Number(u"Duration", pThread) * 100.0;
    if (dTicks < 0.0 || !g_psinkGFX)
        return 0;
    const int ticks = dTicks >= 2147483647.0 ? 2147483647 : int(dTicks);
    // The targets are tried in a fixed order: entity, unit type, entity type, tab. A named entity
    // that does not resolve lets the next one have its turn; one that resolves but is off the map
    // ends the action without an arrow.
    if (!action.Text(u"Entity").IsEmpty())
        if (CMisEntity* pEntity = action.Entity(u"Entity", pThread))
        {
            if (pEntity->IsOnMap())
                g_psinkGFX->OnMissionAction76A(pEntity, ticks);
            return 0;
        }
    if (!action.Text(u"Unit Type").IsEmpty())
    {
        g_psinkGFX->OnMissionAction76C(FindUnitTypeByName(LowerCaseText(action.Text(u"Unit Type"))), ticks);
        return 0;
    }
    if (!action.Text(u"Entity Type").IsEmpty())
    {
        g_psinkGFX->OnMissionAction76B(
            IGameMapObjBase::FindTypeByName(LowerCaseText(action.Text(u"Entity Type")).ToUTF8()), ticks);
        return 0;
    }
    // The position in this table is the number handed to ShowArrow, so the order must not change:
    // "gas" gives 2. The entries are in lower case because the script's text is lowered before
    // comparing, and a text not found shows nothing.
    static const char16_t* const s_apszTabs[] = {u"order", u"basic", u"gas", u"precious metal", u"toxic waste"};
    const Base::CString strTab = LowerCaseText(action.Text(u"Basic Tab"));
    for (int i = 0; i < 5; ++i)
        if (strTab == s_apszTabs[i])
        {
            g_psinkGFX->ShowArrow(i, ticks);
            break;
        }
    return 0;
}

int Flare(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    IRegion* pRegion = action.Region(u"Region", pThread);
    const bool bCancel = action.Flag(u"Cancel Others");
    const bool bSound = action.Flag(u"Sound Effect");
    // Old moves are stopped before the new ones start; the other way round, this action would
    // cancel its own.
    if (bCancel && g_psinkGFX)
        g_psinkGFX->StopCameraMove();
    if (StandsOnMap(pEntity) && g_psinkGFX)
        g_psinkGFX->MoveCameraTo(pEntity->GetPos().x, pEntity->GetPos().y, bSound);
    // Tested apart from the entity, so an action with both sends two moves, the region's last.
    if (pRegion && g_psinkGFX)
        g_psinkGFX->MoveCameraTo(pRegion->GetCenter().x, pRegion->GetCenter().y, bSound);
    // A named entity that no longer resolves is no mistake of the script and stays silent. The
    // message is for an action that names nothing and cancels nothing.
    if (!pEntity && !pRegion && !bCancel && action.Text(u"Entity").IsEmpty())
        ShowMissionMessage(MM_RUNNING, u"action %s in %s is missing either an entity or region specification",
                           ActionName(action), ListName(pThread));
    return 0;
}

int Blink(CAction& action, CActionListThread* pThread)
{
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    // An entity that is off the map, or named but not found, is passed over quietly; only an empty
    // text brings the message.
    if (StandsOnMap(pEntity) && g_psinkGFX)
        g_psinkGFX->FollowMapObj(pEntity);
    else if (!pEntity && action.Text(u"Entity").IsEmpty())
        ShowMissionMessage(MM_RUNNING, u"action %s in %s is missing a specification for %s", ActionName(action),
                           ListName(pThread), u"Entity");
    return 0;
}

int AudioEffect(CAction& action, CActionListThread* pThread)
{
    const float fVolume = float(action.Number(u"Volume", pThread));
    const float fPan = float(action.Number(u"Pan", pThread));
    IRegion* pRegion = action.Region(u"Region", pThread);
    // The tile is drawn before the sink is tested. A CRegion takes it from the game's random
    // numbers, so their sequence advances alike with and without a front end.
    const STileIndex ti = pRegion ? pRegion->GetRandomTile() : STileIndex();
    if (g_psinkGFX)
        g_psinkGFX->OnMissionAction80(action.Text(u"Audio"), fVolume, fPan, ti.i);
    return 0;
}

// The front end's handle of the action's effect, made from its layers at the first use.
int EffectHandle(CAction& action)
{
    if (!g_psinkGFX)
        return 0;
    Base::TStack<Base::CString> aLayers;
    // Gaps close up: with only Layer 1 and Layer 3 filled, the list holds two entries in that
    // order.
    for (int i = 1; i <= 7; ++i)
    {
        char16_t szName[] = u"Layer 0";
        // Index 6 is the digit in the local copy of "Layer 0", so i = 3 makes "Layer 3". This
        // works only while the numbers have one digit.
        szName[6] = char16_t(u'0' + i);
        const Base::CString& strLayer = action.Text(szName);
        if (!strLayer.IsEmpty())
            aLayers.Add(strLayer);
    }
    return g_psinkGFX->CreateSpecialEffect(aLayers);
}

} // namespace

// The pointer leads into the action's own name and is good only while the action lives and keeps
// that name.
const char16_t* ActionName(const CAction& action) { return action.GetName().c_str(); }

// Without a thread this is an empty string rather than null, so that it can go straight into a
// message's %s.
const char16_t* ListName(const CActionListThread* pThread) { return pThread ? pThread->GetListName().c_str() : u""; }

// Accepts null, which lets callers pass the result of an entity lookup without testing it first.
bool StandsOnMap(const CMisEntity* pEntity) { return pEntity && pEntity->IsOnMap(); }

// Only the conversation dialog can return something other than 0, the ticks its list has to wait.
// An unlisted type does nothing.
int PerformPresentationAction(CAction& action, CActionListThread* pThread)
{
    switch (action.GetType())
    {
    case 40:
        return CountdownTimer(action, pThread);
    case 41:
        return SetObjectiveState(action, pThread, true);
    case 44:
        return SetObjectiveState(action, pThread, false);
    case 45:
        return VisibilityInRegion(action, pThread);
    case 46:
        return VisibilityAtEntity(action, pThread);
    case 75:
        return ConvoDialog(action, pThread);
    case 76:
        return ShowArrow(action, pThread);
    case 77:
    {
        const Base::CString strText = action.Param(u"Text")->FormatMisString(pThread);
        // A text that formats to nothing sends no chat line.
        if (!strText.IsEmpty() && g_psinkGFX)
            g_psinkGFX->ShowPlayerMessage(strText, -1, true);
        return 0;
    }
    case 78:
        return Flare(action, pThread);
    case 79:
        return Blink(action, pThread);
    case 80:
        return AudioEffect(action, pThread);
    case 81:
        if (IRegion* pRegion = action.Region(u"Region", pThread); pRegion && g_psinkGFX)
            g_psinkGFX->StartSpecialEffect(EffectHandle(action), pRegion->GetCenterTile().i);
        return 0;
    case 82:
        if (CMisEntity* pEntity = action.Entity(u"Entity", pThread); StandsOnMap(pEntity) && g_psinkGFX)
            g_psinkGFX->AttachSpecialEffect(EffectHandle(action), pEntity);
        return 0;
    case 83:
        // A text parameter carries no number: the movie's number is 0.
        if (g_psinkGFX)
            g_psinkGFX->OnMissionAction83(0);
        return 0;
    default:
        return 0;
    }
}

} // namespace Game
