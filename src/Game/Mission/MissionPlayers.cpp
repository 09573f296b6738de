// The mission's players: the settings' slots made from the mission's definitions, the lobby's
// slots of a scrimmage game matched to definitions, and the game's players numbered and named
// "player.<n>" and "player.<name>" for the scripts.
#include "Game/Mission/Mission.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionText.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Players/Player.h"
#include "GameBase/GameSettings.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

constexpr int c_nMissionCoreCount = 32;
constexpr uint8_t c_nMissionSlotByte = 7;
// A start this many tiles inside the played stage on every side plays whatever its stage.
constexpr int c_nStageMargin = 4;

// A team outside 0 to c_cMaxTeams - 1, such as -1, becomes c_iNoTeam, so the narrowing to a byte
// cannot wrap into a valid team.
uint8_t TeamOfDefinition(int iTeam)
{
    return iTeam >= 0 && iTeam < c_cMaxTeams ? uint8_t(iTeam) : uint8_t(c_iNoTeam);
}

Base::CString CpuName(int nNumber)
{
    return Base::CString(40, u"CPU%d", nNumber);
}

bool IsNumberUsed(const SGameSettings& gs, int nNumber)
{
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (gs.aPlayers[i].idPlayer == nNumber)
            return true;
    return false;
}

bool IsNameUsed(const SGameSettings& gs, const Base::CString& strName)
{
    // Case is ignored. The lengths are compared first because CompareNI looks at the given number
    // of characters only: without that, "Ann" would match "Anna".
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (gs.aPlayers[i].strName.Length() == strName.Length() &&
            gs.aPlayers[i].strName.CompareNI(strName.c_str(), strName.Length()) == 0)
            return true;
    return false;
}

SGameSettings::SPlayer NewMissionSlot()
{
    SGameSettings::SPlayer slot;
    slot.iRace = -1; // 255 as a byte
    slot.playerState = c_nMissionSlotByte;
    return slot;
}

} // namespace

// Rebuilds the settings' slots from the mission's definitions; a scrimmage game keeps its lobby
// slots and goes through AssignScrimmagePlayers instead. The stage bounds and the stage to play
// must be known by now, since they decide which definitions get a slot.
void CMission::SetUpMissionPlayers(int, const Base::CString& strLocalName)
{
    if (CGame::IsScrimmageGame())
        return;
    SGameSettings& gs = *m_pSettings;
    gs.core.bMissionPlayers = true;
    gs.core.cMaxPlayers = c_nMissionCoreCount;
    gs.core.cMaxTeams = c_nMissionCoreCount;

    // Number, name and flags of the first slot that is not a computer are taken here, because
    // RemoveAll below throws the old slots away.
    int idLocal = -1;
    Base::CString strHumanName = strLocalName;
    uint8_t nHumanFlags = 0;
    for (int i = 0; i < gs.aPlayers.Count() && idLocal == -1; ++i)
        if (!gs.aPlayers[i].bComputer)
        {
            idLocal = gs.aPlayers[i].idPlayer;
            // The person of the settings keeps the name: a replay's viewer plays the recorded one.
            if (!gs.aPlayers[i].strName.IsEmpty())
                strHumanName = gs.aPlayers[i].strName;
            // And the flags: a slot a computer player plays for them (-autoplay) stays so.
            nHumanFlags = gs.aPlayers[i].nFlags;
        }
    // Settings without a person (a launch from a file alone) give the human the first number.
    if (idLocal == -1)
        idLocal = 1;

    int anStage[4];
    GetStageBounds(anStage);
    const int cxStage = anStage[2] - anStage[0];
    const int cyStage = anStage[3] - anStage[1];
    gs.aPlayers.RemoveAll();
    int nNextCpu = 1;
    for (int i = 0; i < m_aPlayerDefs.Count(); ++i)
    {
        const SPlayerMissionDef& def = m_aPlayerDefs[i];
        SGameSettings::SPlayer slot = NewMissionSlot();
        slot.iRace = def.iRace;
        slot.iTeam = TeamOfDefinition(def.iTeam);
        slot.bComputer = def.iHumanSlot == -1;
        if (slot.bComputer)
        {
            // Computers count up from 1 and step over the human's number: with the human at 2 they
            // get 1, 3, 4. A number is used up even when the definition is then left out below, so
            // the numbers of the remaining slots can have gaps.
            if (nNextCpu == idLocal)
                ++nNextCpu;
            slot.idPlayer = uint8_t(nNextCpu++);
            slot.strName = def.strName.IsEmpty() ? CpuName(slot.idPlayer) : def.strName;
            slot.iDifficulty = def.iDifficulty;
        }
        else
        {
            slot.idPlayer = uint8_t(idLocal);
            slot.strName = strHumanName;
            slot.nFlags = nHumanFlags;
        }
        // The start is measured from the stage's corner. On a stage 64 tiles wide xStart must be
        // greater than 4 and less than 59, so 5 to 58 count as inside, which leaves five tiles
        // free on both sides.
        const bool bInside = def.xStart > c_nStageMargin && def.yStart > c_nStageMargin &&
                             def.xStart < cxStage - c_nStageMargin - 1 &&
                             def.yStart < cyStage - c_nStageMargin - 1;
        if (def.iStage != m_settings.iStageToPlay && !bInside)
            continue;
        // The slot points into m_aPlayerDefs, and LinkGamePlayers later finds the player by
        // comparing this address. The definitions must therefore stay where they are from here on.
        slot.pMissionPlayer = &def;
        gs.aPlayers.Add(slot);
    }
    // Too few players or teams is only reported; the slots stay as built and the set-up goes on.
    if (gs.CountActualPlayers(true) <= 1)
        ShowMissionMessage(MM_READING, u"There must be at least two players.");
    if (gs.CountActualTeams(true) <= 1)
        ShowMissionMessage(MM_READING, u"There must be at least two teams.");
    gs.OnMissionEditedTeams();
}

// Definitions for extra computers fit only the slots whose index is in aNew, and the other
// definitions fit only the slots that came from the lobby.
bool CMission::Suits(const SPlayerMissionDef* pDef, int iSlot, const Base::TStack<int>& aNew) const
{
    bool bNew = false;
    for (int i = 0; i < aNew.Count(); ++i)
        bNew = bNew || aNew[i] == iSlot;
    return pDef->bExtraComputer ? bNew : !bNew;
}

// Draws uniformly among the suitable definitions of the pool (with the game's generator); null
// when none suits. The drawn one leaves the pool.
const SPlayerMissionDef* CMission::DrawSuitable(Base::TStack<const SPlayerMissionDef*>& aPool, int iSlot,
                                                const Base::TStack<int>& aNew) const
{
    // Holds indexes into the pool, not definitions, so that the drawn entry can be removed. If
    // entries 1 and 3 of four suit, the draw is between two and yields 1 or 3. When nothing suits,
    // the function returns before it touches the generator.
    Base::TStack<int> aSuitable;
    for (int i = 0; i < aPool.Count(); ++i)
        if (Suits(aPool[i], iSlot, aNew))
            aSuitable.Add(i);
    if (aSuitable.IsEmpty())
        return nullptr;
    const int iPool = aSuitable[int(g_rng.Random(aSuitable.Count()))];
    const SPlayerMissionDef* pDef = aPool[iPool];
    aPool.RemoveAt(iPool);
    return pDef;
}

// Gives each slot of a scrimmage game a definition. Slots for the extra computers are appended
// first; then each team hands out its definitions with a fixed position, and after them those with
// position 0 by lot. Slots still without one finally draw from everything left over, whatever its
// team.
void CMission::AssignScrimmagePlayers(SGameSettings& gs, int)
{
    if (!CGame::IsScrimmageGame())
        return;
    // Counted before the extra computers get their slots, so those do not enter the count;
    // cExtraTeams is added on top.
    const int cTeams = gs.CountActualTeams(true) + m_settings.cExtraTeams;

    // Extra computers, numbered from 1 up among the free numbers.
    Base::TStack<int> aNew;
    int nNumber = 1;
    for (int i = 0; i < m_aPlayerDefs.Count(); ++i)
    {
        const SPlayerMissionDef& def = m_aPlayerDefs[i];
        if (!def.bExtraComputer)
            continue;
        // With 1 and 3 taken in the lobby, the first two extra computers get 2 and 4.
        while (IsNumberUsed(gs, nNumber) && nNumber < 255)
            ++nNumber;
        SGameSettings::SPlayer slot = NewMissionSlot();
        slot.idPlayer = uint8_t(nNumber);
        slot.strName = def.strName.IsEmpty() || IsNameUsed(gs, def.strName) ? CpuName(nNumber) : def.strName;
        slot.iRace = def.iRace;
        slot.iTeam = TeamOfDefinition(def.iScrimmageTeam);
        slot.bComputer = true;
        gs.aPlayers.Add(slot);
        ++gs.core.cCpusAtStart;
        // Remembers the index of the slot just appended, which is what Suits looks for. It stays
        // right because slots are only added at the end.
        aNew.Add(gs.aPlayers.Count() - 1);
        ++nNumber;
    }

    Base::TStack<const SPlayerMissionDef*> aLeft;
    for (int i = 0; i < m_aPlayerDefs.Count(); ++i)
        aLeft.Add(&m_aPlayerDefs[i]);
    // Turns a slot pointer from a team list back into its index in gs.aPlayers. This holds only
    // while no slot is added or removed, which is why the extra computers are appended before the
    // teams are walked.
    auto slotIndex = [&](const SGameSettings::SPlayer* p) { return int(p - &gs.aPlayers[0]); };
    auto removeLeft = [&](const SPlayerMissionDef* pDef)
    {
        for (int i = 0; i < aLeft.Count(); ++i)
            if (aLeft[i] == pDef)
            {
                aLeft.RemoveAt(i);
                return;
            }
    };

    for (int t = 0; t < cTeams; ++t)
    {
        Base::TList<SGameSettings::SPlayer> aTeam;
        gs.GetPlayersOnTeam(aTeam, t, true);
        // A position sets the order in which definitions are handed out: those with position 1 go
        // to the first free slots they suit, then those with position 2. It runs only up to the
        // team's size, so in a team of two a definition with position 3 is passed over here and
        // waits for the last pass.
        for (int p = 1; p <= aTeam.Count(); ++p)
            for (int s = 0; s < aTeam.Count(); ++s)
            {
                SGameSettings::SPlayer* pSlot = aTeam[s];
                if (pSlot->pMissionPlayer)
                    continue;
                for (int i = 0; i < aLeft.Count(); ++i)
                {
                    const SPlayerMissionDef* pDef = aLeft[i];
                    if (pDef->iScrimmageTeam == t && pDef->iScrimmagePosition == p &&
                        Suits(pDef, slotIndex(pSlot), aNew))
                    {
                        pSlot->pMissionPlayer = pDef;
                        aLeft.RemoveAt(i);
                        break;
                    }
                }
            }
        Base::TStack<const SPlayerMissionDef*> aPool;
        for (int i = 0; i < aLeft.Count(); ++i)
            if (aLeft[i]->iScrimmageTeam == t && aLeft[i]->iScrimmagePosition == 0)
                aPool.Add(aLeft[i]);
        for (int s = 0; s < aTeam.Count(); ++s)
            if (!aTeam[s]->pMissionPlayer)
                if (const SPlayerMissionDef* pDef = DrawSuitable(aPool, slotIndex(aTeam[s]), aNew))
                {
                    aTeam[s]->pMissionPlayer = pDef;
                    // The draw took the definition out of the team's pool only. It must leave
                    // aLeft as well, or the last pass could give it to a second slot.
                    removeLeft(pDef);
                }
    }

    // Last pass, over all slots: team and position no longer count, only Suits does. aLeft itself
    // is the pool here, so a drawn definition is gone at once.
    for (int s = 0; s < gs.aPlayers.Count(); ++s)
    {
        if (gs.aPlayers[s].pMissionPlayer)
            continue;
        const SPlayerMissionDef* pDef = DrawSuitable(aLeft, s, aNew);
        if (pDef)
        {
            gs.aPlayers[s].pMissionPlayer = pDef;
            continue;
        }
        // The launch cannot go on: the map has no spot for this player.
        const Base::CString strText(
            u"There are too many players for this map. The map file does not have enough player spots.");
        if (Bedrox::g_pApp)
            Bedrox::g_pApp->MinimizeAndExit(strText, Base::CString(u"Map File Error"));
        ShowMissionMessage(MM_READING, u"%s", strText.c_str());
        return;
    }
}

void CMission::LinkGamePlayers(SGameSettings& gs)
{
    // The outer loop runs over the definitions, so mission numbers follow their order and not that
    // of g_aPlayers. A definition without a player takes no number: if the second of three has
    // none, the third becomes "player.2".
    for (int d = 0; d < m_aPlayerDefs.Count(); ++d)
    {
        const SPlayerMissionDef* pDef = &m_aPlayerDefs[d];
        CPlayer* pFound = nullptr;
        for (int i = 0; i < g_aPlayers.Count() && !pFound; ++i)
        {
            const SGameSettings::SPlayer* pSlot = gs.FindPlayer(g_aPlayers[i]->GetId());
            if (pSlot && pSlot->pMissionPlayer == pDef)
                pFound = g_aPlayers[i];
        }
        if (!pFound)
            continue;
        AddMissionPlayer(pFound);
        // Taken after the player has joined, so numbers start at 1.
        const int n = m_aMissionPlayers.Count();
        pFound->SetMissionSlot(n);
        Base::CString strBad;
        const Base::CString strNumber = Base::CString(u"player.") + Base::CString::IntToStr(n);
        // A name that already exists keeps its old variable and is reported. This can happen
        // between players: if the first one is named "2", it takes "player.2", and the second
        // player's number is then refused. One message is shown per player, with the last refused
        // name.
        if (FindGlobal(strNumber))
            strBad = strNumber;
        else
            SetGlobal(SMissionVariable(pFound, strNumber, nullptr));
        if (!pDef->strName.IsEmpty())
        {
            const Base::CString strName = Base::CString(u"player.") + LowerCaseText(pDef->strName);
            if (FindGlobal(strName))
                strBad = strName;
            else
                SetGlobal(SMissionVariable(pFound, strName, nullptr));
        }
        if (!strBad.IsEmpty())
            ShowMissionMessage(MM_READING, u"player has an invalid name: %s", strBad.c_str());
    }
    // Comes after the loop, so that every player is linked and named before the goals and regions
    // start.
    FinishGameCreation();
}

} // namespace Game
