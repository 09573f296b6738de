// Player, economy and computer-player actions: elimination, the mission's end, the automatic
// game end, build-time factors, fast forward, technologies and resources given by script, and the
// settings of computer players.
#include "Game/Mission/ActionFamilies.h"

#include "Game/Combat/Attacker.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/Action.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/TechDrop.h"
#include "Game/Players/Player.h"
#include "Game/Structures/Building.h"
#include "Game/Units/Unit.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/TechDesign.h"
#include "GameBase/TechSource.h"
#include "base/MathUtil.h"

#include <limits>

namespace Game
{

namespace
{

// The technologies a "Give Tech" action hands out come from a source of its own, without limit
// of level; it gives to every user freely.
class CGiveTechSource final : public CTechSource
{
public:
    // The level is set once here and belongs to the source, while the amount given of a tech is
    // set apart from it, by AddTech in GiveTech.
    CGiveTechSource() { m_fLevel = 10000.0f; }
    bool GivesFreely(const CTechUser&) const override { return true; }
};

// "Give Tech": the action is the source of what it gives, its credit raised at each execution.
class CGiveTechAction final : public CAction
{
public:
    using CAction::CAction;
    CTechSource& GetSource() { return m_source; }

private:
    CGiveTechSource m_source;
};

// Two refusals come first: a player that LivePlayer does not find ends the action quietly, and the
// neutral player ends it with a message. RemoveFromGame is reached only with a player that passed
// both.
int EliminatePlayer(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    if (!pPlayer)
        return 0;
    // A player left out is the neutral one, which owns every neutral object and the game's own.
    if (pPlayer->IsNeutral())
    {
        ShowMissionMessage(MM_RUNNING, u"The neutral player cannot be eliminated (action %s in %s)",
                           ActionName(action), ListName(pThread));
        return 0;
    }
    pPlayer->RemoveFromGame(action.Flag(u"Destroy Buildings"));
    return 0;
}

// Ends the game for one player with success or failure. The player is looked up with Player, not
// LivePlayer as in EliminatePlayer.
int MissionEnd(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.Player(u"Player", pThread);
    if (!pPlayer)
        return 0;
    if (!CGame::IsGameRunning())
    {
        ShowMissionMessage(MM_RUNNING, u"Cannot end mission if game is not running. (in %s)", ListName(pThread));
        return 0;
    }
    // Arms the checks even when an earlier AutoMissionEnd switched them off, and does so before
    // EndGame, so that they are already on while the game ends.
    CGame::SetVictoryChecksArmed(true);
    pPlayer->EndGame(action.Flag(u"Success"));
    return 0;
}

int AutoMissionEnd(CAction& action)
{
    const bool bEnable = action.Flag(u"Enable");
    // Setting the state that already holds does nothing, so enabling twice does not run the two
    // checks below a second time.
    if (bEnable == CGame::AreVictoryChecksArmed())
        return 0;
    CGame::SetVictoryChecksArmed(bEnable);
    if (bEnable)
    {
        // A victory condition may have been met while the checks were off. Both are therefore run
        // at the moment of arming, after the flag is set.
        CGame::CheckEliminationVictory();
        CGame::CheckGameModeVictory();
    }
    return 0;
}

// base x factor, truncated and held within the int range.
int32_t ScaledTicks(int32_t ticksBase, double dFactor)
{
    // The product is taken in double, where it cannot overflow as an int32_t would: 200 ticks x
    // 1.5 gives 300, and 3 x 0.5 = 1.5 is cut to 1.
    const double d = double(ticksBase) * dFactor;
    // The negated comparison also catches a NaN, which ends as the maximum like any product too
    // large. Only the upper end is tested; the caller has already refused negative factors.
    if (!(d < double(std::numeric_limits<int32_t>::max())))
        return std::numeric_limits<int32_t>::max();
    return int32_t(d);
}

int BuildTimeFactor(CAction& action, CActionListThread* pThread, bool bUnits)
{
    const double dFactor = action.Number(u"Factor", pThread);
    // A factor of 0 passes and makes the current build time 0 ticks.
    if (dFactor < 0.0)
    {
        ShowMissionMessage(MM_RUNNING, u"The Factor has unacceptable value set in %s in %s", ActionName(action),
                           ListName(pThread));
        return 0;
    }
    if (bUnits)
    {
        // The current time is worked out from the unchanged base time, so factors do not pile up:
        // 1.5 followed by 2.0 leaves twice the base, not three times. The change reaches every
        // design in the table, whichever player uses it.
        for (THashGame<CDesign>::Itr it(g_aDesigns); CDesign* pDesign = it.Current(); it.Next())
            pDesign->m_ticksBuildTimeCurrent = ScaledTicks(pDesign->m_ticksBuildTime, dFactor);
        return 0;
    }
    // Both ends of the range belong to it. A type without a balance record gives null and is
    // passed over.
    for (int type = MO_STRUCTURE_START; type <= MO_STRUCTURE_END; ++type)
        if (SStructureBalance* pStructure = g_balance.FindStructure(MO_TYPE(type)))
            pStructure->ticksBuildTimeCurrent = ScaledTicks(pStructure->ticksBuildTime, dFactor);
    return 0;
}

int FastForward(CAction& action, CActionListThread* pThread)
{
    // Mission time runs at 100 ticks a second, so 2.5 seconds become 250 ticks.
    const double dTicks = action.Number(u"Seconds", pThread) * 100.0;
    // The limit is tested on the double, before the conversion to int, because a value beyond the
    // int range has no defined conversion.
    const int ticks = dTicks >= 2147483647.0 ? 2147483647 : Base::RoundToInt_Double(dTicks);
    // Zero and negative times stop here, as does one that rounds to nothing: 0.004 seconds are 0.4
    // ticks.
    if (ticks >= 1 && g_psinkTethraClient)
        g_psinkTethraClient->AddToMissionCounter(ticks);
    return 0;
}

int GiveTech(CAction& action, CActionListThread* pThread)
{
    const float fLevel = float(action.Number(u"Level", pThread));
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    // Written as a negated comparison so that a NaN level is refused together with zero and
    // negative ones.
    if (!pEntity || !(fLevel > 0.0f))
        return 0;
    const Base::CString& strTech = action.Text(u"Tech");
    const GAME_TECH tech = CGameTechDesign::FindGameTechByName(LowerCaseText(strTech));
    // An attacker is handled completely in this branch, which returns on every path; the tech drop
    // below is tried only for entities that are no attackers.
    if (CAttacker* pUser = pEntity->CastToAttacker())
    {
        if (tech == GT_UNKNOWN || !pUser->AcceptsTech(tech))
            return 0;
        // The cast is unchecked. It holds because an action of type 71 is made by
        // NewGiveTechAction; any other class arriving here would be undefined behaviour.
        CTechSource& source = static_cast<CGiveTechAction&>(action).GetSource();
        // The amount follows the receiver's usage score: a score of 3 at level 2 adds 6. It has to
        // be added before GiveTech, which draws on this source.
        source.AddTech(tech, pUser->GetTechUsageScore() * fLevel);
        source.GiveTech(*pUser, tech, true, 2);
        return 0;
    }
    // A drop takes the level as written, with no usage score to scale it. The text is tried first
    // as a technology, then as the name of a map object type; one that matches neither adds
    // nothing.
    if (CTechDrop* pDrop = pEntity->CastToTechDrop())
    {
        if (tech != GT_UNKNOWN)
            pDrop->AddTech(tech, fLevel, fLevel);
        else if (const MO_TYPE type = IGameMapObjBase::FindTypeByName(LowerCaseText(strTech).ToUTF8());
                 type != MO_UNKNOWN)
            pDrop->AddBuildingTech(type, fLevel, fLevel);
    }
    return 0;
}

// The player's stores: its first asset network.
void GiveToPlayer(CPlayer* pPlayer, RES_TYPE type, int n)
{
    // A player without any network receives nothing, and no message is shown.
    const Base::TList<CAssetNetwork>& aNetworks = pPlayer->GetAssetNetworks();
    if (!aNetworks.IsEmpty())
        aNetworks[0]->GetStore().Add(type, n);
}

// Grunk, gas or people to a building's network, a peon's cargo, else the player named.
int GiveResource(CAction& action, CActionListThread* pThread, RES_TYPE type)
{
    // For people (74) the amount is a plain integer parameter. For the others it is a number
    // evaluated in the thread and cut to a whole one: 12.9 gives 12.
    const int nAmount = action.GetType() == 74 ? action.IntValue(u"Amount")
                                                : int(action.Number(u"Amount", pThread));
    // The text is tested first because a player left out resolves to the neutral one; here an
    // empty text has to mean that no player was named.
    CPlayer* pPlayer = action.Text(u"Player").IsEmpty() ? nullptr : action.LivePlayer(u"Player", pThread);
    CMisEntity* pEntity = action.Entity(u"Entity", pThread);
    if (!pPlayer && !pEntity)
    {
        // Only the message depends on debug mode; the action ends without effect either way.
        if (CGame::IsMissionDebugMode())
            ShowMissionMessage(MM_RUNNING, u"Both Player and the Entity were not set in %s in %s", ActionName(action),
                               ListName(pThread));
        return 0;
    }
    // The entity comes before the player, and the two returns inside keep the amount from being
    // given twice. An entity off the map, or a building without a network, falls through to the
    // player.
    if (pEntity && pEntity->IsOnMap())
    {
        if (CBuilding* pBuilding = pEntity->CastToBuilding())
        {
            if (CAssetNetwork* pNetwork = pBuilding->GetAssetNetwork())
            {
                pNetwork->GetStore().Add(type, nAmount);
                return 0;
            }
        }
        else if (CUnit* pUnit = pEntity->CastToUnit())
        {
            // A unit without a peon gives null, which dynamic_cast passes on as null, so such
            // units need no test of their own.
            auto* pPeon = dynamic_cast<CPeonImpl*>(pUnit->GetPeon());
            CResourceStore* pStore = pPeon ? pPeon->GetResourceStore() : nullptr;
            // A peon carries grunk and people; gas goes on to the player as for any unit that
            // cannot store it, rather than being lost.
            if (pStore && type != RES_GAS)
            {
                pStore->Add(type, nAmount);
                return 0;
            }
            // The message does not end the action: a player who was also named still receives the
            // amount below.
            if (!pStore)
                ShowMissionMessage(MM_RUNNING, u"Cannot give resource  %s to entity %s in %s as it cannot store it.",
                                   ActionName(action), pEntity->CMisObject::GetName().c_str(), ListName(pThread));
        }
    }
    if (pPlayer)
        GiveToPlayer(pPlayer, type, nAmount);
    return 0;
}

// A computer player that a script may tune: in the game, with a computer-player object, and
// controlled by no person.
CPlayer* ComputerPlayer(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = action.LivePlayer(u"Player", pThread);
    return pPlayer && pPlayer->GetAiPlayer() && pPlayer->IsCpu() ? pPlayer : nullptr;
}

int TuneComputerPlayer(CAction& action, CActionListThread* pThread)
{
    CPlayer* pPlayer = ComputerPlayer(action, pThread);
    if (!pPlayer || !g_psinkAi)
        return 0;
    // The second dispatch on the type, reached once the player and the sink are known to exist.
    // The numbers are handed on as the script gives them, with no range applied here.
    switch (action.GetType())
    {
    case 85:
        g_psinkAi->SetRetreatingThreshold(pPlayer, float(action.Number(u"Threshold", pThread)),
                                          action.Flag(u"Check On Kill"), action.Flag(u"Check On Attack"));
        break;
    case 86:
        g_psinkAi->SetBaseAttacksThreshold(pPlayer, float(action.Number(u"Threshold", pThread)));
        break;
    case 87:
        g_psinkAi->SetProductionRate(pPlayer, float(action.Number(u"Rate", pThread)));
        break;
    case 88:
        g_psinkAi->SetAiLevel(pPlayer, action.IntValue(u"AI Type", 2));
        break;
    default:
        break;
    }
    return 0;
}

} // namespace

// The caller receives a new object to own. GiveTech relies on this class for type 71, so the two
// must change together.
CAction* NewGiveTechAction(const SActionDef& def, int nDepth) { return new CGiveTechAction(def, nDepth); }

// Every branch returns 0. The default hands each type not listed to TuneComputerPlayer, which
// picks out 85 to 88 and leaves the rest without effect.
int PerformPlayerAction(CAction& action, CActionListThread* pThread)
{
    switch (action.GetType())
    {
    case 33:
        return EliminatePlayer(action, pThread);
    case 42:
        return MissionEnd(action, pThread);
    case 43:
        return AutoMissionEnd(action);
    case 47:
        return BuildTimeFactor(action, pThread, true);
    case 48:
        return BuildTimeFactor(action, pThread, false);
    case 49:
        return FastForward(action, pThread);
    case 71:
        return GiveTech(action, pThread);
    case 72:
        return GiveResource(action, pThread, RES_GRUNK);
    case 73:
        return GiveResource(action, pThread, RES_GAS);
    case 74:
        return GiveResource(action, pThread, RES_PEOPLE);
    default:
        return TuneComputerPlayer(action, pThread);
    }
}

} // namespace Game
