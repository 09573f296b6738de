/*
 * Runs a player's life in a game: creation from settings or a saved stream, its units, buildings,
 * networks and designs, build requirements, donations, rounds, saving and destruction. Both ways
 * of creation check id and name and end in Finish, whose Init joins the shared tables.
 * ResetStatics has to run before the first player is made, since it empties the look-ups and fills
 * the pool of player numbers. Units and buildings come and go through paired methods that keep
 * several lists and the team in step. Destroy empties those lists while the player is still
 * registered, then unregisters it and flags it for deletion.
 */
#include "Game/Players/Player.h"

#include "Bedrox/Application.h"
#include "Bedrox/Keyboard.h"
#include "Game/Game.h"
#include "Game/Mission/IMission.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/GameMapObj.h"
#include "Game/World/Map.h"
#include "Game/GameSinks.h"
#include "Game/Structures/ConstructionYard.h"
#include "Game/World/GameTile.h"
#include "Game/Players/PlayerStats.h"
#include "Game/SimpleEvents.h"
#include "Game/StageData.h"
#include "Game/Players/TableByPlayer.h"
#include "Game/Players/Team.h"
#include "Game/Economy/AssetNetwork.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/ResearchBuilding.h"
#include "GameBase/TechSummary.h"
#include "Game/Economy/PowerPlant.h"
#include "Game/GameMode/FootballManager.h"
#include "Game/Structures/Factory.h"
#include "GameBase/TechDesign.h"
#include "Game/Structures/Building.h"
#include "Game/Structures/GrunkWarehouse.h"
#include "Game/Structures/SitePlan.h"
#include "Game/Structures/StructureCatalogue.h"
#include "Game/Units/Unit.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "GameBase/Balance.h"
#include "GameBase/Design.h"
#include "GameBase/UnitType.h"
#include "GameBase/LowerCase.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <utility>
#include <cmath>
#include <numbers>

namespace Game
{

Base::TList<CPlayer> g_aPlayers;
Base::TList<CPlayer> g_aPlayers_IncludeNeutral;
CPlayer* g_pNeutralPlayer = nullptr;
const CPlayer* g_pInteractivePlayer = nullptr;

namespace
{

constexpr int c_nChannel = 4;
// Donations move at most what a store may hold of one resource.
constexpr int c_nMaxDonation = 100000;

// These two hold the same players as g_aPlayers and g_aPlayers_IncludeNeutral, as interface
// pointers. Register and Unregister change all four together, so code that touches one list must
// touch its twin.
Base::TList<IGamePlayer> s_aGamePlayers;                // CGame::Players
Base::TList<IGamePlayer> s_aGamePlayers_IncludeNeutral; // CGame::Players_IncludeNeutral
Base::TList<CPlayer> s_aAllPlayers;                     // every created player until the game goes
// The numbers not handed out yet. ResetStatics fills the pool with 1 up to the count of actual
// players, and Init draws from it.
Base::TStack<int> s_aFreePlayerNumbers;
// Some player may have run out of buildings since the last pass of DestroyPlayersWithoutBuildings:
// set with a player's flag, worked out again once the pass is over.
bool s_bAnyOutOfBuildings = false;

// The map is made at the first call, so it does not depend on the order in which globals of
// different files are constructed. It holds plain pointers and owns no player.
Base::THashMap<CPlayer*, int>& PlayersById()
{
    static Base::THashMap<CPlayer*, int> s_map(0, nullptr, 0.75f);
    return s_map;
}

// Keyed by the lower-case name. Whoever looks up, adds or removes here must pass the lowered form,
// as LookUpGamePlayer and Register do; "Red" and "RED" are then the same player.
Base::THashMap<CPlayer*, Base::CString>& PlayersByName()
{
    static Base::THashMap<CPlayer*, Base::CString> s_map(0, nullptr, 0.75f);
    return s_map;
}


bool HasArg(const char16_t* pszSwitch)
{
    return Bedrox::g_pApp && Bedrox::g_pApp->HasArg(pszSwitch);
}

// The thrown error leaves the caller, so the checks need no return after it. Anything half built
// has to be flagged or undone before the call.
[[noreturn]] void Refuse(const Base::CString& strText)
{
    BASE_THROW(c_nChannel, Base::CError(strText));
}

// A tile index in its stream form: x and y as compact integers, -1 for none.
int GetTileIndex(Base::CInStream& in)
{
    // Both numbers are read before either is tested, so the stream stays in step for a missing
    // tile too. On a map 128 tiles wide, x 5 and y 3 give 3 * 128 + 5 = 389.
    int x = int(in.GetCompressedInt());
    int y = int(in.GetCompressedInt());
    int cx = CGame::GetStaticMapSize().x;
    if (x < 0 || y < 0 || in.HasError())
        return -1;
    return y * cx + x;
}

// The periodic statistics event: every player's record takes its sample.
void SamplePlayerStats(void*, int ticksInterval)
{
    // The neutral player is not in g_aPlayers and so takes no sample; a player without a record is
    // passed over.
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        if (IPlayerStats* pStats = g_aPlayers[i]->GetPlayerStats())
            pStats->Sample(ticksInterval);
}

CMapObj* GetReferenceUnitOf(IGamePlayer* pPlayer)
{
    CPlayer* p = pPlayer ? pPlayer->CastToPlayer() : nullptr;
    return p ? p->GetProbeUnit() : nullptr;
}

bool IsReferenceUnit(const CMapObj* pObj)
{
    // An object that is no unit, or a unit without an owner, ends with a null player and answers
    // false. Without that test a null unit would match a player that has no probe unit.
    const CUnit* pUnit = const_cast<CMapObj*>(pObj)->CastToUnit();
    const IGamePlayer* pOwner = pUnit ? pUnit->GetGamePlayer() : nullptr;
    const CPlayer* p = pOwner ? pOwner->CastToPlayer() : nullptr;
    return p && p->GetProbeUnit() == pUnit;
}

} // namespace

const Base::TList<IGameMapObj>& IGamePlayer::NoMapObjs()
{
    // One shared empty list, so that a reference can be returned where a player has nothing to
    // list.
    static const Base::TList<IGameMapObj> s_aNone;
    return s_aNone;
}

const Base::TList<IGamePlayer>& CGame::Players()
{
    return s_aGamePlayers;
}

const Base::TList<IGamePlayer>& CGame::Players_IncludeNeutral()
{
    return s_aGamePlayers_IncludeNeutral;
}

// ---- look-ups ----

IGamePlayer* IGamePlayer::LookUpGamePlayer(int id)
{
    return CPlayer::LookUpPlayer(id);
}

IGamePlayer* IGamePlayer::LookUpGamePlayer(const Base::CString& strName)
{
    CPlayer** pp = PlayersByName().Find(LowerCaseCopy(strName));
    return pp ? *pp : nullptr;
}

CPlayer* CPlayer::LookUpPlayer(int id)
{
    CPlayer** pp = PlayersById().Find(id);
    return pp ? *pp : nullptr;
}

bool CPlayer::IsSinglePlayerGame()
{
    // A count of 0 passes as well, so a game with computer players alone is treated like one with
    // a single person.
    return g_gsGameSettings.CountActualPlayersHuman(true) <= 1;
}

// ---- creation ----

void CPlayer::ResetStatics(const SGameSettings& gs)
{
    // The players of the game before must have gone through Destroy by now, which takes them off
    // this list. The maps cleared below hold plain pointers and delete nothing.
    BASE_ASSERT(s_aAllPlayers.IsEmpty());
    PlayersById().RemoveAll();
    PlayersByName().RemoveAll();
    s_aFreePlayerNumbers.RemoveAll();
    const int cPlayers = gs.CountActualPlayers(true);
    // One number for each actual player: four players fill the pool with 1, 2, 3 and 4.
    for (int n = 1; n <= cPlayers; ++n)
        s_aFreePlayerNumbers.Add(n);
    g_apfnSimpleEventHandlers[c_nStatisticsEventKind] = &SamplePlayerStats;
    g_pInteractivePlayer = nullptr;
    g_pInteractiveTeam = nullptr;
    CTableByPlayer::OnGameCreated();
    InstallReferenceUnitHooks();
}

// The slot is the size of the table before the player joins it, so the first player gets slot 0
// and the slot equals its later index. Init checks this again just before registering.
CPlayer::CPlayer(CTeam* pTeam, RACE_TYPE race, const Base::CString& strName, int idPlayer)
    : m_pTeam(pTeam), m_strName(strName), m_idPlayer(idPlayer), m_race(race),
      m_fStartDirection(float(-std::numbers::pi / 2.0)), m_iSlot(g_aPlayers_IncludeNeutral.Count())
{
    BASE_ASSERT_TEXT(m_race >= RT_HUMAN && m_race <= RT_MACHINE,
                     "m_racetype >= RT_HUMAN && m_racetype <= RT_MACHINE");
}

// Both ways of creation call this before the player object is made, so a refusal leaves nothing to
// undo. The name test ignores case, because the look-up lowers the name.
void CPlayer::CheckIdAndName(int idPlayer, const Base::CString& strName)
{
    if (idPlayer < 0 || idPlayer > c_idPlayerMax)
        Refuse(Base::CString(100, u"Player id %d is out of range.", idPlayer));
    if (LookUpPlayer(idPlayer))
        Refuse(Base::CString(100, u"Player id %d is already taken.", idPlayer));
    if (strName.IsEmpty())
        Refuse(Base::CString(u"A player needs a name."));
    if (LookUpGamePlayer(strName))
        Refuse(Base::CString(200, u"The player name %s is already taken.", strName.c_str()));
}

void CPlayer::SetStartTile(int tiStart)
{
    // The index is stored as it comes, but the orograph is told only of a tile on the map.
    const STileIndex ti = STileIndex::Unchecked(tiStart);
    BASE_ASSERT(ti.IsOnMap());
    m_tiStart = tiStart;
    if (ti.IsOnMap())
        TheOrograph().SetPlayerPos(this, STilePos(ti));
}

CPlayer* CPlayer::Create(CTeam* pTeam, RACE_TYPE race, const Base::CString& strName, bool bLocal,
                         int idPlayer)
{
    CheckIdAndName(idPlayer, strName);
    CPlayer* pPlayer = new CPlayer(pTeam, race, strName, idPlayer);
    pPlayer->AttachSettings();
    // The record is made before Finish, which deletes it again if Init throws.
    CPlayerStats::Create(pPlayer, nullptr);
    return Finish(pPlayer, bLocal);
}

CPlayer* CPlayer::CreateFromStream(CTeam* pTeam, Base::CInStream& in, const Base::CString& strLocalPlayerName)
{
    Base::CString strName = in.GetUTF8String();
    RACE_TYPE race = RACE_TYPE(in.GetUChar());
    // Players have to be read back in slot order: with two players in the table, the next one must
    // carry slot 2. Any other value stops the load before an object is made.
    int iSlot = in.GetUChar();
    if (iSlot != g_aPlayers_IncludeNeutral.Count())
        Refuse(Base::CString(u"Corrupt Save File; RSU1"));
    bool bCpu = in.GetUChar() != 0;
    int idPlayer = in.GetInt();
    CheckIdAndName(idPlayer, strName);

    CPlayer* pPlayer = new CPlayer(pTeam, race, strName, idPlayer);
    // Set ahead of AttachSettings, whose check for innate CPU teams reads the flag; a computer
    // player would otherwise be reported as misplaced.
    pPlayer->m_bCpu = bCpu;
    pPlayer->AttachSettings();
    int idTeam = in.GetInt();
    // The player is in no table yet, so flagging it for deletion is all the clean-up needed before
    // the load is refused. A null team is refused the same way.
    if (!pTeam || idTeam != pTeam->GetId())
    {
        pPlayer->FlagForDeletion();
        Refuse(Base::CString(100, u"Corrupt Save File; %s (%d, %d)", u"RTUS2", pTeam ? pTeam->GetId() : -1,
                             idTeam));
    }
    pPlayer->m_tiStart = GetTileIndex(in);
    pPlayer->m_fStartDirection = in.GetFloat();
    // The statistics are read from the same stream, right after the start direction. If that
    // throws, the unregistered player is flagged and the error goes on to the caller.
    try
    {
        CPlayerStats::Create(pPlayer, &in);
    }
    catch (...)
    {
        pPlayer->FlagForDeletion();
        throw;
    }
    // An empty local name means that none of the loaded players belongs to this machine's person.
    bool bLocal = !strLocalPlayerName.IsEmpty() && strName == strLocalPlayerName;
    return Finish(pPlayer, bLocal);
}

CPlayer* CPlayer::Finish(CPlayer* pPlayer, bool bLocal)
{
    try
    {
        // The refusals inside Init, for a second local player or a wrong slot, come before
        // Register. That is why the handler has no table to clean, only the interactive pointers
        // and the statistics record.
        pPlayer->Init(bLocal);
    }
    catch (...)
    {
        // The player never joined the tables; its record goes with it.
        if (g_pInteractivePlayer == pPlayer)
        {
            g_pInteractivePlayer = g_pNeutralPlayer;
            g_pInteractiveTeam = g_pNeutralPlayer ? g_pNeutralPlayer->m_pTeam : nullptr;
        }
        if (pPlayer->m_pStats)
            pPlayer->m_pStats->Delete();
        pPlayer->m_pStats = nullptr;
        pPlayer->FlagForDeletion();
        throw;
    }
    // The team hears of the player only once Init has gone through, so a refused player is not
    // announced to it.
    if (pPlayer->m_pTeam)
        pPlayer->m_pTeam->OnPlayerCreated(pPlayer);
    return pPlayer;
}

void CPlayer::AttachSettings()
{
    // A player without an entry in the settings gets rating 0, and a negative rating is raised to
    // 0. The innate CPU team message only informs: the player is still created.
    m_pSettingsPlayer = g_gsGameSettings.FindPlayer(m_idPlayer);
    if (m_pSettingsPlayer)
    {
        float fRating = m_pSettingsPlayer->GetRating();
        m_fRating = fRating > 0.0f ? fRating : 0.0f;
    }
    else
        m_fRating = 0.0f;
    if (!m_bCpu && m_pTeam && m_pTeam->IsInnateCpuTeam() && g_psinkGFX)
        g_psinkGFX->ShowErrorMessage(
            1, Base::CString(
                   300,
                   u"Player %s was placed on a innate CPU team (Rogue Team), but this player is not a CPU.  "
                   u"This is not allowed.",
                   m_strName.c_str()));
}

void CPlayer::Init(bool bLocal)
{
    // The lowered name is the key that Register, Unregister and ReplaceBy use in the name map, so
    // it has to be set before the player is registered.
    m_strLowerName = LowerCaseCopy(m_strName);
    m_fPopulation = m_fRoundWins = m_fRoundLosses = 0.0f;
    m_bEliminated = m_bDestroyed = m_bDestructionFinished = m_bLowPowerReported = m_bTimedOut = false;
    m_pAiPlayer = nullptr;
    m_tickLastAttack = 0;
    m_aticksAlert.RemoveAll();
    m_idNextSelection = 0;

    // Numbers in creation order from the game's generator: the same permutation everywhere.
    m_nPlayerNumber = 0;
    // The neutral player keeps number 0, and so does a player that finds the pool empty. From a
    // pool of 1, 2, 3, 4 a draw of index 2 gives number 3 and leaves 1, 2, 4.
    if (m_idPlayer != 0 && !s_aFreePlayerNumbers.IsEmpty())
    {
        int i = CGame::RandNumGen().Random(s_aFreePlayerNumbers.Count());
        m_nPlayerNumber = s_aFreePlayerNumbers[i];
        s_aFreePlayerNumbers.RemoveAt(i);
    }
    if (m_bCpu)
        m_bAutoAssist = true;
    m_psinkNetPlayer = nullptr;

    if (bLocal)
    {
        // The test passes while both pointers are null, as for a neutral player made first as the
        // local one, and while the neutral player holds the place. Once another player is the
        // local one, a second is refused.
        if (g_pInteractivePlayer != g_pNeutralPlayer)
            Refuse(Base::CString(
                u"A local non-CPU player was defined more than once.  There can only be one non-CPU "
                u"controlled player."));
        g_pInteractivePlayer = this;
        g_pInteractiveTeam = m_pTeam;
    }
    // The slot was taken in the constructor. Had another player been registered since, slot and
    // table index would differ, and RunDestruction relies on their being equal.
    if (m_iSlot != g_aPlayers_IncludeNeutral.Count())
        Refuse(Base::CString(u"invalid save WQWEIO8"));

    // From here on the player can be found by id and name, so checks that may refuse it belong
    // above this line.
    Register();
    AddDefaultDesigns();
    CreateProbeUnit();
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPlayerRegistered(this);
}

void CPlayer::AddDefaultDesigns()
{
    // The default designs are shared by the players, each holding a reference of its own that
    // ReleaseDesigns gives back. They bypass AddDesign, so equal hot keys among them are left as
    // they are.
    for (THashGame<CDesign>::Itr it(g_aDefaultDesigns); CDesign* pDesign = it.Current(); it.Next())
    {
        pDesign->AddRef();
        m_aDesigns.Add(pDesign);
        m_aDesignsById.Add(pDesign, pDesign->GetId());
    }
}

void CPlayer::CreateProbeUnit()
{
    // The probe never joins the game: off the map at once, in none of the unit lists.
    if (!g_pdesignThrall || !g_pMap || g_cMapTileCount < 2)
        return;
    // While the unit is being made, m_pProbeUnit does not name it yet. The flag makes AddUnit
    // ignore it in that time; afterwards the pointer test does the same.
    m_bMakingProbeUnit = true;
    CUnit* pProbe = CUnit::CreateOffMap(g_pdesignThrall, this);
    m_bMakingProbeUnit = false;
    m_pProbeUnit = pProbe;
    // The query names the probe as its mover, so the two belong together: OnUnitRemoved resets the
    // query when the probe goes.
    m_probeQuery = SGamePathingParams();
    m_probeQuery.pMover = pProbe;
    m_probeQuery.pMoverUnit = pProbe;
}

void CPlayer::InstallReferenceUnitHooks()
{
    g_pfnGetReferenceUnit = &GetReferenceUnitOf;
    g_pfnIsReferenceUnit = &IsReferenceUnit;
}

IGameMapObj* CPlayer::GetProbeUnitAsMapObj() const
{
    return m_pProbeUnit;
}

CDesign* CPlayer::LookUpDesign(int idDesign) const
{
    CDesign** pp = m_aDesignsById.Find(idDesign);
    return pp ? *pp : nullptr;
}

// ---- units ----

CUnit* CPlayer::CreateUnit(CDesign* pDesign, const CTechSummary* pTechs, STileIndex ti, bool bMission,
                           IGameMapObj* pSpawner, Base::CInStream* pLoad)
{
    if (!pDesign)
        return nullptr;
    SCreateParams params(MO_UNIT, ti, this);
    params.pLoadParams = pLoad;
    params.bScripted = bMission;
    params.pDesign = pDesign;
    params.pProducer = pSpawner;
    // A design may bring its own creation function; without one the default is used. If the result
    // is null or no unit, the method answers null and adds nothing to the lists.
    PFN_CREATE_UNIT pfnCreate = pDesign->GetCreateFunc() ? pDesign->GetCreateFunc() : &CUnit::CreateDefault;
    IGameMapObj* pObj = pfnCreate(pDesign, &params);
    CUnit* pUnit = pObj ? pObj->CastToUnit() : nullptr;
    if (!pUnit)
        return nullptr;
    // The summary's sources give the new unit every tech it accepts; only their credits change,
    // through the sources, so the caller's view of the summary stays read-only.
    if (pTechs)
        const_cast<CTechSummary*>(pTechs)->OfferTechsTo(*pUnit, false, 0);
    // AddUnit ignores a unit that is listed already, so this call does no harm if the creation
    // function has added it.
    AddUnit(pUnit);
    return pUnit;
}

IGameMapObj* CPlayer::CreateUnitAt(CDesign* pDesign, const CTechSummary* pTechs, STileIndex ti)
{
    return CreateUnit(pDesign, pTechs, ti);
}

void CPlayer::AddUnit(CUnit* pUnit)
{
    // The id map decides whether the unit is known. A second call, or one for the probe, changes
    // neither the population nor a list.
    if (m_bMakingProbeUnit || pUnit == m_pProbeUnit || m_aUnitsById.Find(pUnit->GetId()))
        return;
    pUnit->SetOwner(this);
    // OnUnitRemoved takes off the score the unit has at that time, so a score that changes in
    // between has to be carried into this sum.
    m_fPopulation += pUnit->GetPopulationScore();
    m_aUnits.Add(pUnit);
    m_aUnitsById.Add(pUnit, pUnit->GetId());
    m_aUnitFaces.Add(pUnit);
    // Peons are left out of the army list but stand in all the others their kind calls for.
    if (!pUnit->GetPeon())
        m_aArmyUnits.Add(pUnit);
    const int idDesign = pUnit->GetDesign() ? pUnit->GetDesign()->GetId() : INVALID_DESIGN_ID;
    // Units are grouped by design id, and a group is made when its first unit comes. Units without
    // a design share the group of INVALID_DESIGN_ID.
    SUnitsOfDesign** ppOfDesign = m_aUnitsByType.Find(idDesign);
    if (!ppOfDesign)
        ppOfDesign = m_aUnitsByType.Add(new SUnitsOfDesign(), idDesign);
    (*ppOfDesign)->aUnits.Add(pUnit);
    if (pUnit->IsTransporter())
        m_aTransporters.Add(pUnit);
    if (m_pTeam)
        m_pTeam->AddUnit(pUnit);
}

void CPlayer::OnUnitRemoved(CUnit* pUnit)
{
    // Done ahead of the early returns, so the unit leaves this list even when it is the probe or
    // is no longer in the id map.
    m_aTransporters.Remove(pUnit);
    // The probe is in none of the other lists. The path query points to it, so it is emptied
    // together with the pointer.
    if (pUnit == m_pProbeUnit)
    {
        m_pProbeUnit = nullptr;
        m_probeQuery = SGamePathingParams();
        return;
    }
    // This answer is the guard against a second call for the same unit: without it the population
    // would be taken off twice and the team told twice.
    if (!m_aUnitsById.RemovePair(pUnit, pUnit->GetId()))
        return;
    m_fPopulation -= pUnit->GetPopulationScore();
    const int idDesign = pUnit->GetDesign() ? pUnit->GetDesign()->GetId() : INVALID_DESIGN_ID;
    if (SUnitsOfDesign** ppOfDesign = m_aUnitsByType.Find(idDesign))
    {
        // The group's pointer is copied out of the map first, because the entry that ppOfDesign
        // points to goes before the group is deleted.
        SUnitsOfDesign* pOfDesign = *ppOfDesign;
        pOfDesign->aUnits.Remove(pUnit);
        if (pOfDesign->aUnits.IsEmpty())
        {
            m_aUnitsByType.Remove(idDesign);
            delete pOfDesign;
        }
    }
    m_aUnits.Remove(pUnit);
    // Float sums leave a remainder that would round up to a population of 1 without units.
    if (m_aUnits.IsEmpty())
        m_fPopulation = 0.0f;
    m_aUnitFaces.Remove(pUnit);
    m_aArmyUnits.Remove(pUnit);
    // The network player forgets the unit before its selection number goes.
    if (m_psinkNetPlayer)
        m_psinkNetPlayer->OnMapObjRemoved(pUnit);
    ReleaseSelectionId(pUnit, pUnit->GetSelectionId());
    pUnit->OnSelectionIdReleased();
    if (m_pTeam)
        m_pTeam->RemoveUnit(pUnit);
}

void CPlayer::TransferUnit(CUnit* pUnit, CPlayer* pNewOwner)
{
    // A unit that is not in this player's id map cannot be handed over, which also keeps the probe
    // unit where it is.
    if (!pNewOwner || pNewOwner == this || !m_aUnitsById.Find(pUnit->GetId()))
        return;
    CGameTile* pTile = pUnit->GetTile();
    // The unit is off the map while its owner changes. It leaves the tile under the old owner and
    // is put back on the same tile under the new one. The old owner's selection number is released
    // on the way by OnUnitRemoved.
    pUnit->SetTile(nullptr);
    OnUnitRemoved(pUnit);
    pNewOwner->AddUnit(pUnit);
    pUnit->SetTile(pTile);
    if (g_psinkGFX)
        g_psinkGFX->OnUnitOwnerChanged(pUnit, this);
}

void CPlayer::OnUnitDesignChanged(CUnit* pUnit, CDesign* pOldDesign, CDesign* pNewDesign)
{
    const int idOld = pOldDesign ? pOldDesign->GetId() : INVALID_DESIGN_ID;
    const int idNew = pNewDesign ? pNewDesign->GetId() : INVALID_DESIGN_ID;
    // The two designs passed in are compared, not the unit's own, so it does not matter whether
    // the unit has taken on the new one already. Only the groups by design change; population and
    // the other lists stay.
    if (idOld == idNew || !m_aUnitsById.Find(pUnit->GetId()))
        return;
    if (SUnitsOfDesign** ppOld = m_aUnitsByType.Find(idOld))
    {
        (*ppOld)->aUnits.Remove(pUnit);
        if ((*ppOld)->aUnits.IsEmpty())
        {
            // Deleted through the map's entry before that entry is removed, since ppOld points
            // into the map.
            delete *ppOld;
            m_aUnitsByType.Remove(idOld);
        }
    }
    SUnitsOfDesign** ppNew = m_aUnitsByType.Find(idNew);
    if (!ppNew)
        ppNew = m_aUnitsByType.Add(new SUnitsOfDesign(), idNew);
    (*ppNew)->aUnits.Add(pUnit);
}

const Base::TList<CUnit>& CPlayer::GetUnitsOfDesign(int idDesign) const
{
    // An id without units gives the shared empty list. A group is deleted when its last unit
    // leaves, so the returned reference must not be kept while units may go or change design.
    static const Base::TList<CUnit> s_aNone;
    SUnitsOfDesign** pp = m_aUnitsByType.Find(idDesign);
    return pp ? (*pp)->aUnits : s_aNone;
}

void CPlayer::DestroyOwnedUnits()
{
    // One at a time: destroying a unit may take others with it.
    while (!m_aUnits.IsEmpty())
    {
        CUnit* pUnit = m_aUnits[0];
        // A unit already destroyed but still listed would not leave through Destroy again, and the
        // loop would not end; it is taken off the lists directly.
        if (pUnit->IsDestroyed())
            OnUnitRemoved(pUnit);
        else
            pUnit->Destroy();
    }
}

void CPlayer::DestroyOwnedStructures()
{
    // Buildings first, then the other structures; one that goes may take others with it.
    const Base::TList<CBuilding> aBuildings(m_aBuildings);
    // The copy is walked, but each entry is looked up in the live list before it is touched,
    // because an earlier building may have taken it along.
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (m_aBuildings.Contains(aBuildings[i]) && !aBuildings[i]->IsDestroyed())
            aBuildings[i]->Destroy();
    const Base::TList<CStructure> aStructures(m_aStructures);
    // By now the buildings have left, so this pass meets what remains, such as gates and yards. It
    // uses the same look-up in the live list as the pass above.
    for (int i = 0; i < aStructures.Count(); ++i)
        if (m_aStructures.Contains(aStructures[i]) && !aStructures[i]->IsDestroyed())
            aStructures[i]->Destroy();
}

void CPlayer::DestroyModeAssetNetwork()
{
    // A mode game gives each player a network of its own at its start.
    const int nGameType = g_gsGameSettings.core.nGameType;
    // Other game types return here and leave their networks to the later steps of RunDestruction.
    if (nGameType != SGameSettings::GT_CAPTURE_THE_FLAG && nGameType != SGameSettings::GT_FOOTBALL)
        return;
    if (m_aAssetNetworks.IsEmpty())
        return;
    CAssetNetwork* pNetwork = m_aAssetNetworks[0];
    // Fetched before the asset network is destroyed, since it can only be asked for its pipes
    // while it exists. The pipes may go with the network, hence the test before destroying them.
    CPipeNetwork* pPipes = pNetwork->GetPipeNetwork();
    pNetwork->Destroy();
    if (pPipes && !pPipes->IsFlaggedForDeletion())
        pPipes->Destroy();
}

void CPlayer::CancelSitePlans()
{
    // A copy is walked, as destroying a plan may take it off the player's list.
    const Base::TList<CSitePlan> aPlans(m_aSitePlans);
    for (int i = 0; i < aPlans.Count(); ++i)
        if (!aPlans[i]->IsDestroyed())
            aPlans[i]->Destroy(u"player destroyed");
    // Each plan is expected to give back the grunk set aside for it, so a sum left here means that
    // one plan did not.
    BASE_ASSERT_TEXT(m_nPlannedGrunk == 0, "m_nGrunkPlannedForSitePlans == 0");
}

void CPlayer::DestroyOwnedMapObjs()
{
    // Shots fly on and hit what they would have hit.
    Base::TList<CMapObj> aOwned;
    // The objects are collected first and destroyed afterwards, because a destroyed object may
    // leave g_aMapObjs and change the map under the iterator.
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** pp = it.Current(); it.Next())
        if ((*pp)->GetGamePlayer() == this && !(*pp)->CastToShot())
            aOwned.Add(*pp);
    for (int i = 0; i < aOwned.Count(); ++i)
        if (!aOwned[i]->IsDestroyed())
            aOwned[i]->Destroy();
}

// ---- structures ----

CStructure* CPlayer::CreateStructure(const SCreateParams& params)
{
    return CreateStructureOfType(params);
}

CBuilding* CPlayer::CreateBuilding(const SCreateParams& params)
{
    return CreateBuildingOfType(params);
}

void CPlayer::AddBuildingToTileHash(CStructure* pStructure)
{
    // The structure goes into the plain list m_aStructures; a second call for the same one changes
    // nothing.
    m_aStructures.AddUnique(pStructure);
}

void CPlayer::RemoveBuildingFromTileHash(CStructure* pStructure)
{
    m_aStructures.Remove(pStructure);
}

void CPlayer::AddBuilding(CBuilding* pBuilding)
{
    BASE_ASSERT_TEXT(IsBuildingType(pBuilding->GetType()), "CBuilding::IsBuilding(pBuilding->GetType())");
    // A building that is listed already stops here, so it cannot stand twice in the lists by type
    // or be given to the team again.
    if (!m_aBuildings.AddUnique(pBuilding))
        return;
    m_aBuildingFaces.Add(pBuilding);
    if (IsBuildingType(pBuilding->GetType()))
    {
        // The arrays by type start at MO_BUILDING_START: that type uses index 0, the next one
        // index 1. The type test keeps the index within them.
        m_aaBuildingsByType[pBuilding->GetType() - MO_BUILDING_START].Add(pBuilding);
        m_aaBuildingFacesByType[pBuilding->GetType() - MO_BUILDING_START].Add(pBuilding);
    }
    if (m_pTeam)
        m_pTeam->AddBuilding(pBuilding);
}

void CPlayer::RemoveBuilding(CBuilding* pBuilding)
{
    if (m_pTeam)
        m_pTeam->RemoveBuilding(pBuilding);
    m_aBuildings.Remove(pBuilding);
    m_aBuildingFaces.Remove(pBuilding);
    if (IsBuildingType(pBuilding->GetType()))
    {
        m_aaBuildingsByType[pBuilding->GetType() - MO_BUILDING_START].Remove(pBuilding);
        m_aaBuildingFacesByType[pBuilding->GetType() - MO_BUILDING_START].Remove(pBuilding);
    }
    // Such a building stands in two dock lists, for grunk and for people, where AddGrunkDockOf
    // entered it. Both entries have to go with the building, or the lists would point to a lost
    // dock.
    if (IsGrunkWarehouseType(pBuilding->GetType()))
    {
        const bool b = m_aaDocks[RES_GRUNK].Remove(pBuilding->CastToDock());
        BASE_ASSERT_TEXT(b, "b");
        m_aaDocks[RES_PEOPLE].Remove(pBuilding->CastToDock());
    }
    // A player left without buildings is out of the game, unless its mission keeps such players.
    // The destruction waits for the pass over the tick's triggers to end: the building that went is
    // still tearing down.
    if (m_aBuildings.IsEmpty() && !m_bDestroyed && !IsNeutral() && CGame::IsGameRunning() &&
        !CGame::IsGameBeingDestroyed() && (!g_pMission || g_pMission->GetMissionSettings().nDefeatCheck == 1))
    {
        // Only noted here. DestroyPlayersWithoutBuildings looks at the building list again, so a
        // player that has gained a building by then is spared.
        m_bOutOfBuildings = true;
        s_bAnyOutOfBuildings = true;
    }
}

void CPlayer::DestroyPlayersWithoutBuildings()
{
    // Runs after every trigger: the players are copied (Destroy changes the list) only when one
    // of them ran out of buildings, which the flag kept tells without a walk (debug builds walk).
    const auto isAnyOut = []
    {
        bool bAnyOut = false;
        for (int i = 0; i < g_aPlayers.Count() && !bAnyOut; ++i)
            bAnyOut = g_aPlayers[i]->m_bOutOfBuildings;
        return bAnyOut;
    };
    if (!s_bAnyOutOfBuildings)
    {
#ifndef NDEBUG
        BASE_ASSERT_TEXT(!CGame::IsGameRunning() || CGame::IsGameBeingDestroyed() || !isAnyOut(),
                         "a player out of buildings is known of");
#endif
        return;
    }
    // The flag stays set on this return, so the pass is only put off while the game is not
    // running.
    if (!CGame::IsGameRunning() || CGame::IsGameBeingDestroyed())
        return;
    // The player that raised the flag may have been destroyed in the meantime and have left
    // g_aPlayers, so the flag is worked out again before the list is copied.
    s_bAnyOutOfBuildings = isAnyOut();
    if (!s_bAnyOutOfBuildings)
        return;
    Base::TList<CPlayer> aPlayers(g_aPlayers);
    for (int i = 0; i < aPlayers.Count(); ++i)
    {
        CPlayer* pPlayer = aPlayers[i];
        if (!pPlayer->m_bOutOfBuildings)
            continue;
        pPlayer->m_bOutOfBuildings = false;
        // A player destroyed by an earlier step of this loop is still in the copy, and
        // m_bDestroyed keeps it from being destroyed again here.
        if (pPlayer->m_aBuildings.IsEmpty() && !pPlayer->m_bDestroyed)
            pPlayer->Destroy();
    }
    // A player's destruction may have left another without buildings.
    s_bAnyOutOfBuildings = isAnyOut();
}

void CPlayer::AddPoweredBuilding(CBuilding* pBuilding)
{
    // The list by type follows the result of AddUnique, so reporting the same building twice does
    // not enter it twice there.
    if (m_aPoweredBuildings.AddUnique(pBuilding) && IsBuildingType(pBuilding->GetType()))
        m_aaPoweredByType[pBuilding->GetType() - MO_BUILDING_START].Add(pBuilding);
}

void CPlayer::RemovePoweredBuilding(CBuilding* pBuilding)
{
    // Mirrors AddPoweredBuilding: the list by type is touched only if the building was in the main
    // list.
    if (m_aPoweredBuildings.Remove(pBuilding) && IsBuildingType(pBuilding->GetType()))
        m_aaPoweredByType[pBuilding->GetType() - MO_BUILDING_START].Remove(pBuilding);
}

namespace
{
const Base::TList<CBuilding> c_aNoBuildings;
} // namespace

const Base::TList<CBuilding>& CPlayer::GetBuildingsOfType(MO_TYPE type) const
{
    // A type outside the building range would index outside the array, so it gets the shared empty
    // list. Callers can loop over the answer without a test.
    return IsBuildingType(type) ? m_aaBuildingsByType[type - MO_BUILDING_START] : c_aNoBuildings;
}

const Base::TList<CBuilding>& CPlayer::GetPoweredBuildingsOfType(MO_TYPE type) const
{
    return IsBuildingType(type) ? m_aaPoweredByType[type - MO_BUILDING_START] : c_aNoBuildings;
}

const Base::TList<IGameMapObj>& CPlayer::GetBuildingFacesOfType(MO_TYPE type) const
{
    return IsBuildingType(type) ? m_aaBuildingFacesByType[type - MO_BUILDING_START] : NoMapObjs();
}

void CPlayer::AddAssetNetwork(CAssetNetwork* pNetwork)
{
    m_aAssetNetworks.AddUnique(pNetwork);
}

void CPlayer::RemoveAssetNetwork(CAssetNetwork* pNetwork)
{
    m_aAssetNetworks.Remove(pNetwork);
}

void CPlayer::ReleaseAssetNetworks()
{
    // The pipe networks' tables drop the player's entries: each network goes.
    Base::TList<CAssetNetwork> aNetworks(m_aAssetNetworks);
    // A copy is walked because a network that is destroyed may take itself off the player's list.
    for (int i = 0; i < aNetworks.Count(); ++i)
        aNetworks[i]->Destroy();
    m_aAssetNetworks.RemoveAll();
}

// ---- economy: listeners, power and availability ----

void CPlayer::AddListener(IPlayerListener* pListener)
{
    m_aListeners.Add(pListener);
}

void CPlayer::AddListenerOnce(IPlayerListener* pListener)
{
    m_aListeners.AddUnique(pListener);
}

void CPlayer::RemoveListener(IPlayerListener* pListener)
{
    m_aListeners.Remove(pListener);
}

void CPlayer::NotifyListeners(CAssetNetwork* pNetwork, int nGrunk, int nPeople, int nGas)
{
    // The copy lets a listener add or remove listeners while it is being told. One removed during
    // the round is still called in that round.
    Base::TList<IPlayerListener> aListeners(m_aListeners);
    for (int i = 0; i < aListeners.Count(); ++i)
        aListeners[i]->OnNotEnoughResources(this, pNetwork, nGrunk, nPeople, nGas);
}

namespace
{

// The low-power report of a player, a tick after its first network ran short.
class CLowPowerEvent final : public ISimpleEventHandler
{
public:
    // The event keeps the id, not the pointer. If the player is gone a tick later, the look-up in
    // Fire finds nothing and no report is made.
    explicit CLowPowerEvent(int idPlayer) : m_idPlayer(idPlayer) {}
    int Fire(void*) override
    {
        IGamePlayer* pPlayer = IGamePlayer::LookUpGamePlayer(m_idPlayer);
        if (CPlayer* p = pPlayer ? pPlayer->CastToPlayer() : nullptr)
            p->CheckLowPower();
        return -2;
    }

private:
    int m_idPlayer;
};

} // namespace

void CPlayer::OnLowPower()
{
    if (m_bLowPowerReported)
        return;
    // Several networks may run short in the same tick. The first sets the flag and the others
    // return above, so that one event is enough for all of them.
    m_bLowPowerReported = true;
    if (ITimeLine::s_ticksNow > 0 && g_pSimpleEvents)
        g_pSimpleEvents->ScheduleEvent(new CLowPowerEvent(m_idPlayer), 1);
}

void CPlayer::CheckLowPower()
{
    // Cleared before the checks, so the next shortage can be reported whatever happens below. The
    // networks are compared anew: a shortage that ended within the tick gives no warning, and the
    // first network still short gives the only one.
    m_bLowPowerReported = false;
    if (g_pInteractivePlayer != this || !g_psinkGFX)
        return;
    for (int i = 0; i < m_aAssetNetworks.Count(); ++i)
        if (m_aAssetNetworks[i]->GetPowerMax() < m_aAssetNetworks[i]->GetPowerRequested())
        {
            g_psinkGFX->OnLowPowerWarning(m_aAssetNetworks[i]);
            return;
        }
}

CBuilding* CPlayer::CreatePowerStructure(STileIndex ti)
{
    const MO_TYPE type = MO_TYPE(GetPowerStructureType());
    if (type == MO_UNKNOWN || !ti.IsOnMap())
        return nullptr;
    const SCreateParams params(type, ti, this);
    // The race picks the type and the type picks the maker: a generator needs a base value that a
    // power plant does not take.
    return type == MO_GENERATOR ? CreateGenerator(params) : IPowerPlant::Create(params);
}

CBuilding* CPlayer::CreateGenerator(const SCreateParams& params)
{
    return IGenerator::Create(params, c_nGeneratorBaseValue);
}

CBuilding* CPlayer::AddGrunkDockOf(CBuilding* pBuilding)
{
    // The building is handed back unchanged, null included, so the three creators below can return
    // this call directly. A building that is no dock is entered nowhere.
    if (CDock* pDock = pBuilding ? pBuilding->CastToDock() : nullptr)
    {
        m_aaDocks[RES_GRUNK].Add(pDock);
        // Recruited people are unloaded at the same docks as grunk.
        m_aaDocks[RES_PEOPLE].Add(pDock);
    }
    return pBuilding;
}

CBuilding* CPlayer::CreateSalvageYard(const SCreateParams& params)
{
    return AddGrunkDockOf(Game::CreateSalvageYard(params));
}

CBuilding* CPlayer::CreateDisposal(const SCreateParams& params)
{
    return AddGrunkDockOf(Game::CreateDisposal(params));
}

CBuilding* CPlayer::CreateRecycler(const SCreateParams& params)
{
    return AddGrunkDockOf(Game::CreateRecycler(params));
}

const Base::TList<CDock>& CPlayer::GetDocksForResource(RES_TYPE type) const
{
    BASE_ASSERT_TEXT(type >= RES_GRUNK && type < RES_TOTAL, "type >= 0 && type < RES_TOTAL");
    // A type outside the range that gets past the assertion reads the grunk docks instead of
    // memory beyond the array.
    return m_aaDocks[type >= RES_GRUNK && type < RES_TOTAL ? type : RES_GRUNK];
}

bool CPlayer::HasPoweredBuildingInNetworks(MO_TYPE type) const
{
    for (int i = 0; i < m_aAssetNetworks.Count(); ++i)
        if (m_aAssetNetworks[i]->CountPoweredBuildingsOfType(type, true) > 0)
            return true;
    return false;
}

namespace
{

constexpr int c_nMaxRequirementDepth = 40;

// The ordinal word of a small number ("First", "Second", ...); larger numbers as "%dth".
Base::CString OrdinalWord(int n)
{
    static const char16_t* const c_apszWords[] = {u"First", u"Second", u"Third",  u"Fourth", u"Fifth",
                                                   u"Sixth", u"Seventh", u"Eighth", u"Ninth",  u"Tenth"};
    if (n >= 1 && n <= 10)
        return Base::CString(c_apszWords[n - 1]);
    return Base::CString(20, u"%dth", n);
}

const SRequirements* RequirementsOfType(MO_TYPE type)
{
    // Null stands for no requirements, whether the type is no building or has no balance entry.
    // Gather accepts it and adds nothing.
    if (!IsBuildingType(type))
        return nullptr;
    const SStructureBalance* pBalance = g_balance.FindStructure(type);
    return pBalance ? &pBalance->m_requirements : nullptr;
}

const SRequirements* RequirementsOfTech(GAME_TECH tech)
{
    const SBalance::SResearchTechSetting* pSetting = tech != GT_UNKNOWN ? g_balance.FindResearchTechSetting(tech) : nullptr;
    return pSetting ? &pSetting->m_requirements : nullptr;
}

int AgeOfType(MO_TYPE type)
{
    // Ages count from 0, so a type without an entry is open from the first age. The test is for
    // structures, which takes in more types than RequirementsOfType does.
    const SStructureBalance* pBalance = IsStructureType(type) ? g_balance.FindStructure(type) : nullptr;
    return pBalance ? pBalance->m_requirements.m_nGameAge : 0;
}

void Gather(const SRequirements* pReq, Base::TStack<MO_TYPE>& aTypes, Base::TStack<GAME_TECH>& aTechs)
{
    if (!pReq)
        return;
    // Repeats are kept here; AddOnce removes them where the missing requirements are recorded.
    for (int i = 0; i < pReq->m_aBuildings.Count(); ++i)
        aTypes.Add(pReq->m_aBuildings[i]);
    for (int i = 0; i < pReq->m_aTechs.Count(); ++i)
        aTechs.Add(pReq->m_aTechs[i]);
}

template <class T>
void AddOnce(Base::TStack<T>& a, T v)
{
    // Keeps the order of first finding, which matters because the refusal text names the first
    // missing entry.
    for (int i = 0; i < a.Count(); ++i)
        if (a[i] == v)
            return;
    a.Add(v);
}

// The race's own list: a building that a race's build-site block of the balance names (what a
// peon of that race may build) is available to the races whose block names it. The structures
// below the buildings (pipes, roads, walls, gates, sites), the buildings no block names (the ones
// the game makes itself: tunnel ends, generators, bomb sites ...) and every type for the machine
// race, which has no block, stay open. A stage being loaded restores what its players owned,
// whatever their race could build.
bool IsNamedForAnotherRaceOnly(const SStructureBalance& balance, MO_TYPE type, RACE_TYPE race)
{
    if (!IsBuildingType(type) || (race != RT_HUMAN && race != RT_MUTANT) || CSerializer::TheSerializer().IsLoading())
        return false;
    // A building named only by the mutant block is closed to humans, and the other way round. One
    // named by both blocks, or by neither, stays open to both races.
    return !balance.m_abBuildSite[race] && balance.m_abBuildSite[race == RT_HUMAN ? RT_MUTANT : RT_HUMAN];
}

} // namespace

bool CPlayer::GetAvailability(MO_TYPE type, GAME_TECH tech, Base::CString* pstrWhy, bool bTranslate)
{
    SAvailabilityQuery query;
    query.type = type;
    query.tech = tech;
    query.pstrText = pstrWhy;
    return GetAvailability(query, bTranslate);
}

bool CPlayer::IsRequirementMet(const SAvailabilityQuery& query, MO_TYPE type) const
{
    // A query for one network without a network given counts as unmet, even if the player has the
    // building elsewhere.
    if (!query.bAllNetworks)
        return query.pNetwork && query.pNetwork->CountPoweredBuildingsOfType(type, true) > 0;
    return HasPoweredBuildingInNetworks(type);
}

bool CPlayer::IsRequirementMet(const SAvailabilityQuery& query, GAME_TECH tech) const
{
    auto IsResearchedOn = [&](const CAssetNetwork* pNetwork)
    {
        // Research is asked of the pipe network's summary for the player's team, not of the
        // player. An asset network without pipes has nothing researched.
        const CPipeNetwork* pPipes = pNetwork ? pNetwork->GetPipeNetwork() : nullptr;
        return pPipes && pPipes->GetTechSummaryOrEmpty(m_pTeam)->IsResearched(tech);
    };
    if (!query.bAllNetworks)
        return IsResearchedOn(query.pNetwork);
    for (int i = 0; i < m_aAssetNetworks.Count(); ++i)
        if (IsResearchedOn(m_aAssetNetworks[i]))
            return true;
    return false;
}

bool CPlayer::GetAvailability(SAvailabilityQuery& query, bool bTranslate)
{
    const MO_TYPE type = query.type;
    const GAME_TECH tech = query.tech;
    // The base test.
    if (type == MO_SUPER_GUN && CGame::GameSettings()->core.nGameType == 6)
    {
        // In this game type the super gun is available without further tests before the start.
        // Once the game has started it is blocked, and the code below builds the refusal.
        if (!CGame::IsGameStarted())
            return true;
        query.bBlocked = true;
    }
    else if (type != MO_UNKNOWN && m_race != RACE_TYPE(-1))
    {
        const SStructureBalance* pBalance = IsStructureType(type) ? g_balance.FindStructure(type) : nullptr;
        // The null test comes first because the race test reads the balance entry. A type without
        // an entry is blocked for the races tested here.
        if (!pBalance || int(m_race) > 2 || IsNamedForAnotherRaceOnly(*pBalance, type, m_race))
            query.bBlocked = true;
    }

    bool bResult = !query.bBlocked;
    if (!query.bBlocked)
    {
        Base::TStack<MO_TYPE> aTypes;
        Base::TStack<GAME_TECH> aTechs;
        Gather(RequirementsOfType(type), aTypes, aTechs);
        Gather(RequirementsOfTech(tech), aTypes, aTechs);
        // The requirement resolution, level by level.
        for (int nDepth = 0; !aTypes.IsEmpty() || !aTechs.IsEmpty(); ++nDepth)
        {
            // Levels 0 to 40 are worked through and the next one stops the search. Requirements
            // that need each other would otherwise keep filling the next level without end.
            if (nDepth > c_nMaxRequirementDepth)
            {
                // A loop of requirements: not available, and the game goes on.
                BASE_TRACE(c_nChannel, 1,
                           u"Infinite Recursion detected in balance file \"Requires\" statements.  Cyclic requirements "
                           u"are not allowed.  Error found with %s\n",
                           type != MO_UNKNOWN ? IGameMapObjBase::GetMapObjName(type, false).c_str()
                                              : CGameTechDesign::GetGameTechName(tech, false).c_str());
                bResult = false;
                break;
            }
            Base::TStack<MO_TYPE> aNextTypes;
            Base::TStack<GAME_TECH> aNextTechs;
            // Only a missing requirement is followed further. If the type needs A, and A needs B,
            // and both are missing, the first level records A and the second B; if A is there, B
            // is not asked for.
            for (int i = 0; i < aTypes.Count(); ++i)
                if (!IsRequirementMet(query, aTypes[i]))
                {
                    AddOnce(query.aMissingTypes, aTypes[i]);
                    Gather(RequirementsOfType(aTypes[i]), aNextTypes, aNextTechs);
                }
            for (int i = 0; i < aTechs.Count(); ++i)
                if (!IsRequirementMet(query, aTechs[i]))
                {
                    AddOnce(query.aMissingTechs, aTechs[i]);
                    Gather(RequirementsOfTech(aTechs[i]), aNextTypes, aNextTechs);
                }
            aTypes = aNextTypes;
            aTechs = aNextTechs;
        }
        if (bResult)
            bResult = query.aMissingTypes.IsEmpty() && query.aMissingTechs.IsEmpty();
    }

    // The age needed is the highest among the type and its missing buildings. Missing techs do not
    // raise it.
    int nAge = AgeOfType(type);
    for (int i = 0; i < query.aMissingTypes.Count(); ++i)
        nAge = std::max(nAge, AgeOfType(query.aMissingTypes[i]));
    query.nRequiredAge = nAge;
    Base::CString* pstrWhy = query.pstrText;
    // This comes before the other answers, so too early an age is the reason given even when the
    // type is blocked or lacks a building. Ages count from 0: a needed age of 1 reads "Not
    // available until Second age".
    if (CGame::GetGameAge() < nAge)
    {
        if (pstrWhy)
            *pstrWhy = Base::CString(500, u"Not available until %s age",
                                     OrdinalWord(nAge + 1).c_str());
        return false;
    }
    if (bResult)
        return true;
    if (pstrWhy)
    {
        const Base::CString strType = IGameMapObjBase::GetMapObjName(type, bTranslate);
        if (query.bBlocked)
            *pstrWhy = Base::CString(500, u"Cannot build %s", strType.c_str());
        else
        {
            // One requirement is named: the first missing building, which is one the type asks for
            // directly if such a building is missing, and a tech only if no building is missing.
            const Base::CString strMissing = !query.aMissingTypes.IsEmpty()
                                                 ? IGameMapObjBase::GetMapObjName(query.aMissingTypes[0], bTranslate)
                                             : !query.aMissingTechs.IsEmpty()
                                                 ? CGameTechDesign::GetGameTechName(query.aMissingTechs[0], bTranslate)
                                                 : Base::CString();
            *pstrWhy = Base::CString(500, u"Cannot build %s without %s", strType.c_str(), strMissing.c_str());
        }
    }
    return false;
}

void CPlayer::Register()
{
    g_aPlayers_IncludeNeutral.Add(this);
    s_aGamePlayers_IncludeNeutral.Add(this);
    // Both maps are keyed by the values the player has now, and Unregister needs the same values
    // to find the entries. A change of name therefore has to remove and add the entry, as
    // ReplaceBy does.
    PlayersById().Add(this, m_idPlayer);
    PlayersByName().Add(this, m_strLowerName);
    s_aAllPlayers.Add(this);
    // Id 0 marks the neutral player. It stands in the tables that include it and in the look-ups,
    // but not in g_aPlayers.
    if (m_idPlayer == 0)
        g_pNeutralPlayer = this;
    else
    {
        g_aPlayers.Add(this);
        s_aGamePlayers.Add(this);
    }
}

void CPlayer::Unregister()
{
    g_aPlayers.Remove(this);
    g_aPlayers_IncludeNeutral.Remove(this);
    s_aGamePlayers.Remove(this);
    s_aGamePlayers_IncludeNeutral.Remove(this);
    // RemovePair is given the player as well as the key, so the entry is asked for by both. The
    // list of all players is left alone here; Destroy takes the player off it.
    PlayersById().RemovePair(this, m_idPlayer);
    PlayersByName().RemovePair(this, m_strLowerName);
    if (g_pNeutralPlayer == this)
        g_pNeutralPlayer = nullptr;
}

// ---- queries ----

Base::CString CPlayer::GetGenericName() const
{
    return Base::CString(50, u"Player %d", m_nPlayerNumber);
}

IGameTeam* CPlayer::GetTeam() const
{
    return m_pTeam;
}

IPlayerStats* CPlayer::GetPlayerStats() const
{
    return m_pStats;
}

int CPlayer::GetPowerStructureType() const
{
    switch (m_race)
    {
    case RT_HUMAN:
        return MO_TYPE(97);
    case RT_MUTANT:
        return MO_TYPE(98);
    case RT_MACHINE:
        return MO_TYPE(99);
    default:
        return 0;
    }
}

int CPlayer::GetPopulation() const
{
    // Rounds up: 12.25 gives 13, while 12.0 stays 12.
    int n = int(m_fPopulation);
    return float(n) < m_fPopulation ? n + 1 : n;
}

int CPlayer::GetPopLimit() const
{
    return g_balance.nPlayerPopLimit;
}

bool CPlayer::IsAtPopLimit() const
{
    int nLimit = GetPopLimit();
    // A limit of -1 means no limit. The rounded-up population is compared, so 99.5 already reaches
    // a limit of 100.
    return nLimit != -1 && GetPopulation() >= nLimit;
}

bool CPlayer::IsInteractiveTeam() const
{
    return m_pTeam && m_pTeam == g_pInteractiveTeam;
}

// ---- control ----

void CPlayer::SetNetPlayerSink(INetPlayerSink* psink)
{
    // A handle means that a person controls the player, so it stops being a computer player.
    // Taking the handle away does not reverse this; MakeCpu does.
    m_psinkNetPlayer = psink;
    if (!psink)
        return;
    m_bCpu = m_bAutoAssist = false;
}

void CPlayer::MakeCpu()
{
    if (m_bCpu)
        return;
    m_bCpu = m_bAutoAssist = true;
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPlayerTurnedCpu(this);
    if (g_psinkGFX)
        g_psinkGFX->OnPlayerTurnedCpu(this);
    // Cleared after the two sinks were told, so they can still see that it was this machine's
    // player. The interactive team is left as it is.
    if (g_pInteractivePlayer == this)
        g_pInteractivePlayer = nullptr;
}

void CPlayer::ReplaceBy(const Base::CString& strNewName)
{
    // Only a computer player can be taken over, and only under a name no other player has.
    if (!m_bCpu || strNewName.IsEmpty())
        return;
    // Finding the player itself is allowed, so it can be taken over under its own name, for
    // instance with other capitals.
    IGamePlayer* pNamed = LookUpGamePlayer(strNewName);
    if (pNamed && pNamed != this)
        return;

    // This machine's person is the one joining when it has no player of its own yet.
    bool bNoLocalPlayer = !g_pInteractivePlayer || g_pInteractivePlayer == g_pNeutralPlayer;
    if (bNoLocalPlayer && g_psinkGFX && g_psinkGFX->GetLocalPlayerName() == strNewName)
    {
        g_pInteractivePlayer = this;
        g_pInteractiveTeam = m_pTeam;
    }
    // Slots close up when players go, so the settings player is found by id, not by slot.
    SGameSettings::SPlayer* pSettings = g_gsGameSettings.FindPlayer(m_idPlayer);
    // Read before the settings entry is renamed below, since the message shows the old name beside
    // the new one.
    Base::CString strOldName = pSettings ? pSettings->strName : m_strName;
    if (pSettings)
        pSettings->bComputer = false;
    if (g_psinkGFX)
        g_psinkGFX->ShowPlayerMessage(
            Base::CString(200, u"%s will replace %s", strNewName.c_str(), strOldName.c_str()), -1, true);
    if (pSettings)
        pSettings->strName = strNewName;

    // The entry goes while m_strLowerName still holds the old key. After the rename it could not
    // be found, and the old name would stay taken.
    PlayersByName().RemovePair(this, m_strLowerName);
    m_strName = strNewName;
    m_strLowerName = LowerCaseCopy(m_strName);
    PlayersByName().Add(this, m_strLowerName);

    m_bCpu = m_bAutoAssist = false;
    if (g_psinkGFX)
        g_psinkGFX->OnPlayerReplaced(this);
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPlayerReplaced(this);
}

void CPlayer::DonateResource(IGamePlayer* pReceiver, RES_TYPE type, int n)
{
    // A donation goes to a team mate, of one resource, in a bounded positive amount.
    if (!pReceiver || pReceiver == this || !m_pTeam || !m_pTeam->IsAlly(pReceiver->GetTeam()))
        return;
    if (type < RES_GRUNK || type > RES_GAS || n <= 0 || n > c_nMaxDonation)
        return;
    // The message appears only if nothing was moved, and only on machines whose interactive team
    // is this player's.
    if (TransferToNetworksOf(pReceiver, type, n) > 0 || !IsInteractiveTeam() || !g_psinkGFX)
        return;
    g_psinkGFX->ShowPlayerMessage(Base::CString(300, u"%s is unable to give %s to %s.", m_strName.c_str(),
                                                GetResourceName(type, true).c_str(),
                                                pReceiver->GetName().c_str()),
                                  -1, true);
}

int CPlayer::TransferToNetworksOf(IGamePlayer* pReceiver, RES_TYPE type, int n)
{
    CPlayer* pTo = pReceiver->CastToPlayer();
    if (!pTo)
        return 0;
    // The receiver's networks by building count, largest first (ties keep their order).
    Base::TList<CAssetNetwork> aReceiving(pTo->m_aAssetNetworks);
    std::stable_sort(&aReceiving[0], &aReceiving[0] + aReceiving.Count(),
                     [](const CAssetNetwork* p, const CAssetNetwork* q)
                     { return p->GetBuildings().Count() > q->GetBuildings().Count(); });
    for (int i = 0; i < aReceiving.Count(); ++i)
    {
        CAssetNetwork* pInto = aReceiving[i];
        for (int j = 0; j < m_aAssetNetworks.Count(); ++j)
        {
            CAssetNetwork* pFrom = m_aAssetNetworks[j];
            // Goods pass only between networks on the same pipe network; two networks without
            // pipes do not count as joined.
            if (pFrom->GetPipeNetwork() != pInto->GetPipeNetwork() || !pFrom->GetPipeNetwork())
                continue;
            // The variable goes in as the amount wanted and is read back as the amount moved, so
            // each pair of networks starts from the full wish. The first pair that moves something
            // ends the donation: if 500 are asked and that pair moves 200, the result is 200.
            int nMoved = n;
            pFrom->TransferResource(pInto, type, nMoved);
            if (nMoved <= 0)
                continue;
            if (IsInteractiveTeam() && g_psinkGFX)
                g_psinkGFX->ShowChatText(Base::CString(300, u"%s donated %d %s to %s.", m_strName.c_str(), nMoved,
                                                       GetResourceName(type, true).c_str(),
                                                       pReceiver->GetName().c_str()));
            return nMoved;
        }
    }
    return 0;
}

SResources CPlayer::CalcStartingResources() const
{
    // The debug switches of one machine would change the shared game: only one person may play.
    int nMultiplier = 1;
    if (CGame::IsDebugMode() && IsSinglePlayerGame())
    {
        // In this debug case the normal amounts are tripled unless the switch asks for the
        // defaults. Outside preview mode -rich sets 20 and wins over -poor, which sets 0. A start
        // of 1000 grunk would become 3000, 20000 or 0.
        nMultiplier = HasArg(u"-defaultresources") ? 1 : 3;
        if (!CGame::IsPreviewMode())
        {
            if (HasArg(u"-rich"))
                nMultiplier = 20;
            else if (HasArg(u"-poor"))
                nMultiplier = 0;
        }
    }
    // Humans start with grunk and gas, mutants with grunk and people; another race starts with
    // nothing.
    switch (m_race)
    {
    case RT_HUMAN:
        return SResources(nMultiplier * g_balance.nHumanGrunkStartGame,
                          nMultiplier * g_balance.nHumanGasStartGame, 0);
    case RT_MUTANT:
        return SResources(nMultiplier * g_balance.nMutantGrunkStartGame, 0,
                          nMultiplier * g_balance.nMutantPeopleStartGame);
    default:
        return SResources();
    }
}

void CPlayer::GiveStartingResources()
{
    // A start whose buildings could not be placed has no network: traced rather than asserted,
    // since the program's assertion handler would end the game for it.
    if (m_aAssetNetworks.IsEmpty())
    {
        BASE_TRACE(c_nChannel, 2, u"GiveStartingResources(): %s has no asset network (pAssetNetwork)\n",
                   m_strName.c_str());
        return;
    }
    // Collected resources: before the game starts they are not counted as gathered.
    m_aAssetNetworks[0]->AddGatheredResources(CalcStartingResources());
}

// ---- time-out ----

int CPlayer::GetTicksUntilTimeout() const
{
    // A negative answer is turned into 0, so callers can show the number as it is.
    int ticks = GetTicksUntilTriggered();
    return ticks > 0 ? ticks : 0;
}

bool CPlayer::CancelTimeout()
{
    // The answer tells whether a time-out was pending. RunDestruction also calls this, so that the
    // time line does not come back to a destroyed player.
    if (!IsInTimeLine())
        return false;
    RemoveFromTimeLine();
    return true;
}

void CPlayer::OnTimeoutOccurs()
{
    BASE_TRACE(c_nChannel, 3, u"OnTimeoutOccurs() for %s\n", m_strName.c_str());
    // Both flags are set before the units go, so code that runs during their destruction already
    // sees the player as eliminated.
    m_bTimedOut = m_bEliminated = true;
    // A copy is walked because each destroyed unit leaves m_aUnits; the test skips those that went
    // along with an earlier one.
    Base::TList<CUnit> aUnits(m_aUnits);
    for (int i = 0; i < aUnits.Count(); ++i)
        if (!aUnits[i]->IsDestroyed())
            aUnits[i]->Destroy();
    // The buildings stay, with nothing left to do.
    Base::TList<CBuilding> aBuildings(m_aBuildings);
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (CResearchBuilding* pBuilding = aBuildings[i]->CastToResearchBuilding())
            pBuilding->GetWorker().ClearTasks(true);
    // The timed-out player is not taken out of its team here, so the count of 1 tested below means
    // that it is the last one there.
    MakeCpu();
    // A mission keeps its map hidden from a team left without players, unless it is a scrimmage.
    if (m_pTeam && m_pTeam->GetPlayers().Count() == 1 && (!g_pMission || CGame::IsScrimmageGame()))
        m_pTeam->RevealMap();
    if (g_pfnOnPlayerEliminated && !CGame::IsGameBeingDestroyed())
        g_pfnOnPlayerEliminated(this);
    if (CGame::IsGameRunning() && !CGame::IsGameBeingDestroyed())
        CGame::CheckGameModeVictory();
}

void CPlayer::RemoveFromGame(bool bDestroy)
{
    // Destroy takes the player and its objects out of the game and the tables. The time-out leaves
    // it registered as an eliminated computer player whose buildings stand.
    if (bDestroy)
        Destroy();
    else
        OnTimeoutOccurs();
}

// ---- destruction ----

void CPlayer::Destroy()
{
    if (!m_bDestroyed)
    {
        // Set before the destruction runs. RemoveBuilding then does not mark the player as out of
        // buildings when the last one goes, and a nested call of Destroy does not start the work
        // again.
        m_bDestroyed = m_bEliminated = true;
        RunDestruction();
        if (g_pfnOnPlayerEliminated && !CGame::IsGameBeingDestroyed())
            g_pfnOnPlayerEliminated(this);
    }
    // DestroyAll loops until this list is empty, so the player must leave it on each path through
    // Destroy.
    s_aAllPlayers.Remove(this);
    if (!IsFlaggedForDeletion())
        FlagForDeletion();
}

void CPlayer::RunDestruction()
{
    BASE_TRACE(c_nChannel, 3, u"OnDestroy Player %s\n", m_strName.c_str());
    // The pointer is cleared before the call, so anything the computer player sets off finds no
    // computer player here any more.
    if (IAiPlayer* pAiPlayer = std::exchange(m_pAiPlayer, nullptr))
        pAiPlayer->OnPlayerDestroyed();
    if (g_psinkTethraClient)
        g_psinkTethraClient->OnPlayerDestroyed(this);
    if (m_pTeam)
        m_pTeam->RemovePlayer(this);
    if (g_psinkGFX)
        g_psinkGFX->OnPlayerDestroyed(this);

    // The player is still registered during these steps, so look-ups by id find it while its
    // objects go. The walk over the whole map comes late and picks up what none of the player's
    // own lists held.
    DestroyOwnedUnits();
    DestroyOwnedStructures();
    DestroyModeAssetNetwork();
    CancelSitePlans();
    CTableByPlayer::OnPlayerDestroyed(m_idPlayer);
    DestroyOwnedMapObjs();
    DestroyLastSeenObjsOfPlayer(m_idPlayer);

    // The players after this one move down a slot.
    for (int i = m_iSlot + 1; i < g_aPlayers_IncludeNeutral.Count(); ++i)
    {
        CPlayer* pOther = g_aPlayers_IncludeNeutral[i];
        // With slots 0 to 3, the loss of slot 1 turns 2 into 1 and 3 into 2. This has to run
        // before Unregister, because the loop relies on each slot still matching its index in the
        // table.
        BASE_ASSERT_TEXT(pOther->m_iSlot == i, "pPlayerImpl->m_nSlot == itr.GetIndex()");
        --pOther->m_iSlot;
    }
    Unregister();
    // The pipe networks dropped the player's asset networks with their tables.
    BASE_ASSERT_TEXT(m_aAssetNetworks.IsEmpty(), "m_aAssetNetworks.IsEmpty()");
    ReleaseAssetNetworks();
    if (CGame::IsGameRunning() && !CGame::IsGameBeingDestroyed())
        CGame::CheckGameModeVictory();
    if (g_pInteractivePlayer == this)
        g_pInteractivePlayer = nullptr;
    if (SGameSettings::SPlayer* pSettings = g_gsGameSettings.FindPlayer(m_idPlayer))
        if (pSettings->playerState == SGameSettings::SPlayer::PS_PLAYING)
            pSettings->playerState = SGameSettings::SPlayer::PS_OBSERVING;
    // Unlike the failed creation in Finish, the record is not deleted here. It is only told to let
    // go of the player.
    if (m_pStats)
        m_pStats->ForgetPlayer();
    CancelTimeout();
    ReleaseDesigns();
    m_bDestructionFinished = true;
    BASE_ASSERT_TEXT(m_aUnitsByType.IsEmpty(), "m_aUnitsByType.IsEmpty()");
}

void CPlayer::DestroyAll()
{
    // The neutral player goes last: its pipes stay under the others' buildings until those are
    // gone, so no asset network is destroyed with a building still in it.
    for (;;)
    {
        CPlayer* pNext = nullptr;
        // The search starts anew each time, since destroying one player changes the list. Each
        // round takes at least the chosen player off it, which ends the loop.
        for (int i = 0; i < s_aAllPlayers.Count() && !pNext; ++i)
            if (s_aAllPlayers[i] != g_pNeutralPlayer)
                pNext = s_aAllPlayers[i];
        if (!pNext && !s_aAllPlayers.IsEmpty())
            pNext = s_aAllPlayers[0];
        if (!pNext)
            return;
        pNext->Destroy();
    }
}

// ---- game end and game modes ----

void CPlayer::EndGame(bool bWin)
{
    if (!m_pTeam)
        return;
    Base::TList<const IGameTeam> aTeam, aOpponents;
    aTeam.Add(m_pTeam);
    // The winning side is passed first and the losing side second, so the two calls below differ
    // only in the order of the lists.
    const Base::TList<IGameTeam>& aOpp = m_pTeam->GetOpponents();
    for (int i = 0; i < aOpp.Count(); ++i)
        aOpponents.Add(aOpp[i]);
    if (bWin)
        CGame::EndGame(aTeam, aOpponents);
    else
        CGame::EndGame(aOpponents, aTeam);
}

void CPlayer::OnFlagCaptured(IGameMapObj* pArg)
{
    if (m_pStats)
        m_pStats->AddFlagCaptured();
    if (g_psinkGFX)
        g_psinkGFX->OnFlagCaptured(this, pArg);
    // Read after the record has been raised, so the capture just made is included. Without a
    // statistics record the count stays 0.
    int cFlagsCaptured = GetFlagsCaptured();
    int cNeeded = CGame::GameSettings()->GetFlagsToCaptureCount();
    BASE_ASSERT_TEXT(cFlagsCaptured <= cNeeded,
                     "cFlagsCaptured <= CGame::GameSettings()->GetFlagsToCaptureCount()");
    if (cFlagsCaptured >= cNeeded)
        CGame::CheckGameModeVictory();
}

void CPlayer::OnFlagLost()
{
    if (m_pStats)
        m_pStats->AddFlagLost();
}

int CPlayer::GetFlagsCaptured() const
{
    return m_pStats ? m_pStats->GetFlagsCaptured() : 0;
}

void CPlayer::OnGoalScoredBy(IGameMapObj* pScorer, int nValue)
{
    if (g_psinkGFX)
        g_psinkGFX->OnFootballEvent(nValue, pScorer, this);
    // The goal is recorded before the victory check, so that the check can take it into account.
    // The football manager gets the point after that check.
    if (m_pStats)
        m_pStats->AddGoalScored();
    CGame::CheckGameModeVictory();
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->AddPoint(this);
}

void CPlayer::OnGoalScored(int nValue)
{
    OnGoalScoredBy(nullptr, nValue);
}

void CPlayer::OnGoalScoredAt(IGameMapObj* pSite, IGamePlayer* pSiteOwner)
{
    // The value handed on is the id of the site's owner, or -1 when the site has none.
    OnGoalScoredBy(pSite, pSiteOwner ? pSiteOwner->GetId() : -1);
}

void CPlayer::OnFootballEvent()
{
    OnGoalScored(-1);
}

namespace
{

// A player's round step; the event is guarded by the player, so a player gone meanwhile is skipped.
class CPlayerRoundEvent final : public ISimpleEventHandler
{
public:
    CPlayerRoundEvent(CPlayer* pPlayer, bool bReset, float fShare)
        : m_pPlayer(pPlayer), m_bReset(bReset), m_fShare(fShare)
    {
    }
    int Fire(void*) override
    {
        // A player can be destroyed while its object still exists, so this is asked before the
        // round step runs.
        if (m_pPlayer->IsDestroyed())
            return -2;
        if (m_bReset)
            m_pPlayer->RunRoundReset();
        else
            m_pPlayer->RunRoundPayout(m_fShare);
        return -2;
    }

private:
    CPlayer* m_pPlayer;
    bool m_bReset;
    float m_fShare;
};

bool IsFreeTileFor(CGameTile* pTile, void* pData)
{
    return pTile->IsTileNotOccupiedFor(static_cast<CMapObj*>(pData));
}

// Cancels from the end of each factory's queue. The counter starts at the number of tasks, so the
// loop ends even if a cancel removes nothing, and the count is asked again each time because one
// cancel may remove several.
void CancelQueuedProduction(CPlayer* pPlayer)
{
    const Base::TList<CBuilding>& aBuildings = pPlayer->GetBuildings();
    for (int i = 0; i < aBuildings.Count(); ++i)
        if (CFactory* pFactory = aBuildings[i]->CastToFactory())
            for (int c = pFactory->GetTaskCount(); c > 0 && pFactory->GetTaskCount() > 0; --c)
                pFactory->CancelQueuedItem(pFactory->GetTaskCount() - 1, false);
}

} // namespace

void CPlayer::ScheduleRoundReset()
{
    // Without an event queue nothing is scheduled and the round step does not run at all.
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleSafeEvent(new CPlayerRoundEvent(this, true, 0.0f), this,
                                           g_balance.ticksRoundRespawn);
}

void CPlayer::ScheduleRoundPayout(float fShare)
{
    if (g_pSimpleEvents)
        g_pSimpleEvents->ScheduleSafeEvent(new CPlayerRoundEvent(this, false, fShare), this,
                                           g_balance.ticksRoundRespawn);
}

void CPlayer::RunRoundReset()
{
    // Production is cancelled for all players still in the game, while the units moved below are
    // this player's alone.
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        if (g_aPlayers[i]->IsNotEliminated())
            CancelQueuedProduction(g_aPlayers[i]);
    const STileIndex tiStart = STileIndex::Unchecked(m_tiStart);
    const Base::TList<CUnit> aUnits = m_aUnits;
    for (int i = 0; i < aUnits.Count(); ++i)
    {
        CUnit* pUnit = aUnits[i];
        if (pUnit->IsDestroyed())
            continue;
        // Holds the unit through the steps below, any of which might drop the last other reference
        // to it.
        Base::TRef<CUnit> rUnit = pUnit;
        pUnit->StopMoving();
        pUnit->GetWorker().ClearTasks(true);
        // Without a start tile on the map, or without a free tile near it, the unit stays where it
        // stands.
        if (tiStart.IsOnMap())
            if (CGameTile* pTile = g_pMap->FindNearestTile(&IsFreeTileFor, pUnit, tiStart, 20))
                pUnit->SetTile(pTile);
        // With this setting the units do not live on into the next round: each leaves its tile and
        // is destroyed.
        if (g_balance.bClearUnitsEachRound)
        {
            pUnit->SetTile(nullptr);
            pUnit->Destroy();
        }
    }
    if (g_psinkGFX)
        g_psinkGFX->OnPlayerUpdate(this);
    if (CFootballManager* pManager = CFootballManager::TheFootballManager())
        pManager->StartRound();
}

SResources CPlayer::CalcRoundPayout(int race, float fShare, float& fWins, float& fLosses)
{
    const float fOther = 1.0f - fShare;
    // A drawn round halves both positions first.
    if (fShare == fOther)
    {
        fWins *= 0.5f;
        fLosses *= 0.5f;
    }
    // The curves: grunk win and loss, then the second resource's win and loss.
    const bool bHuman = race == RT_HUMAN;
    // Humans use tables 0 and 1 for grunk and 6 and 7 for gas; the others use 2 and 3 for grunk
    // and 4 and 5 for people. The first of each pair is read at the wins, the second at the
    // losses.
    const Util::CGraphTable2dEx* aTables = g_balance.m_aRoundRewardTables;
    const Util::CGraphTable2dEx& grunkWin = aTables[bHuman ? 0 : 2];
    const Util::CGraphTable2dEx& grunkLose = aTables[bHuman ? 1 : 3];
    const Util::CGraphTable2dEx& otherWin = aTables[bHuman ? 6 : 4];
    const Util::CGraphTable2dEx& otherLose = aTables[bHuman ? 7 : 5];
    // Rounds halves upwards, so 2.5 gives 3. The win part and the loss part are rounded one by one
    // before they are added.
    auto round = [](float f) { return int(std::floor(f + 0.5f)); };
    SResources res;
    res.nGrunk = round(grunkWin.GetValue(fWins) * fShare) + round(grunkLose.GetValue(fLosses) * fOther);
    const int nOther = round(otherWin.GetValue(fWins) * fShare) + round(otherLose.GetValue(fLosses) * fOther);
    if (bHuman)
        res.nGas = nOther;
    else
        res.nPeople = nOther;
    // This comes after the curves were read, so it shows only in the next payout. A share of 0.75
    // turns 4 wins and 2 losses into 4.75 and 1; a share of 0.25 turns them into 2 and 2.75.
    if (fShare != fOther)
    {
        if (fShare > fOther)
        {
            fWins += fShare;
            fLosses *= 0.5f;
        }
        else
        {
            fLosses += fOther;
            fWins *= 0.5f;
        }
    }
    return res;
}

void CPlayer::RunRoundPayout(float fShare)
{
    // The two round counts are passed by reference and move on even if there is no network to
    // receive the payout.
    const SResources res = CalcRoundPayout(m_race, fShare, m_fRoundWins, m_fRoundLosses);
    if (!m_aAssetNetworks.IsEmpty())
        m_aAssetNetworks[0]->AddResources(res);
}

void CPlayer::OnGoalConceded()
{
    if (m_pStats)
        m_pStats->AddGoalConceded();
}

int CPlayer::GetGoalsScored() const
{
    return m_pStats ? m_pStats->GetGoalsScored() : 0;
}

// ---- selection ids ----

int CPlayer::AssignSelectionId(IGameMapObj* pUnit)
{
    // Ids released long enough ago come back first, in the order they were released.
    constexpr int c_ticksBeforeReuse = 48000;
    int id = -1;
    // A number released at tick 1000 can be given out again from tick 49001 on. Releases are added
    // at the end of the list, so the first match is the oldest.
    for (int i = 0; i < m_aFreeSelectionIds.Count(); ++i)
        if (ITimeLine::s_ticksNow - m_aFreeSelectionIds[i].tickReleased > c_ticksBeforeReuse)
        {
            id = m_aFreeSelectionIds[i].id;
            m_aFreeSelectionIds.RemoveAt(i);
            break;
        }
    // No released number has waited long enough, so a new one is taken; the counter starts at 0 in
    // Init.
    if (id < 0)
        id = m_idNextSelection++;
    if (m_aUnitsBySelectionID.Find(id))
    {
        BASE_ASSERT_TEXT(0, "!m_aUnitsBySelectionID.Find(id)");
        m_aUnitsBySelectionID.Remove(id);
    }
    m_aUnitsBySelectionID.Add(pUnit, id);
    return id;
}

void CPlayer::ReleaseSelectionId(IGameMapObj* pUnit, int idSelection)
{
    // A unit with -1 has no number, so nothing goes back to the pool.
    if (idSelection == -1)
        return;
    m_aUnitsBySelectionID.RemovePair(pUnit, idSelection);
    // The tick of release is kept because the waiting time before reuse counts from it.
    m_aFreeSelectionIds.Add(SFreeSelectionId{idSelection, ITimeLine::s_ticksNow});
}

IGameMapObj* CPlayer::LookUpUnitBySelectionId(int idSelection) const
{
    IGameMapObj** pp = m_aUnitsBySelectionID.Find(idSelection);
    return pp ? *pp : nullptr;
}

// ---- designs ----

bool CPlayer::FindSimilarDesign(const CDesign& design) const
{
    for (int i = 0; i < m_aDesigns.Count(); ++i)
        if (m_aDesigns[i]->AreSimilar(design))
            return true;
    return false;
}

void CPlayer::AddDesign(CDesign* pDesign)
{
    Bedrox::CKeyCombo key;
    // The value c_nNoDesignHotkey counts as having no key. Otherwise two designs without a key
    // would look like a clash.
    const bool bHasKey = pDesign->GetHotkey(key) && key.key != Bedrox::KEY(c_nNoDesignHotkey);
    for (int i = 0; bHasKey && i < m_aDesigns.Count(); ++i)
    {
        Bedrox::CKeyCombo other;
        if (m_aDesigns[i]->GetHotkey(other) && other.key == key.key && other.bShift == key.bShift &&
            other.bCtrl == key.bCtrl)
            m_aDesigns[i]->SetHotkey(Bedrox::CKeyCombo());
    }
    pDesign->AddRef();
    m_aDesigns.Add(pDesign);
    m_aDesignsById.Set(pDesign, pDesign->GetId());
}

void CPlayer::RemoveDesign(CDesign* pDesign)
{
    if (!m_aDesigns.Contains(pDesign))
        return;
    m_aDesigns.Remove(pDesign);
    // The id is asked for before Release, which may drop the last reference to the design.
    m_aDesignsById.RemovePair(pDesign, pDesign->GetId());
    pDesign->Release();
}

void CPlayer::ReleaseDesigns()
{
    // The look-up goes first, so it holds no pointer to a design that the loop below has released.
    m_aDesignsById.RemoveAll();
    while (!m_aDesigns.IsEmpty())
    {
        CDesign* pDesign = m_aDesigns[m_aDesigns.Count() - 1];
        m_aDesigns.RemoveLast(1);
        pDesign->Release();
    }
}

// ---- under-attack alert ----

void CPlayer::OnAttacked(IGameMapObj* pObj, IGameMapObj*)
{
    if (!pObj || !pObj->IsOnMap() || !g_pMap)
        return;
    // Noted for each attack on an object on the map, also when the message below is held back.
    m_tickLastAttack = ITimeLine::s_ticksNow;
    if (m_aticksAlert.IsEmpty())
    {
        // Rows from the map's height, so that a map taller than wide keeps its lower areas apart.
        m_cAlertColumns = g_pMap->GetTileWidth() / 16 + 1;
        // The map is split into areas of 16 by 16 tiles, with one more column and row for the
        // rest. A map of 128 by 64 tiles gets 9 columns and 5 rows, 45 entries.
        m_aticksAlert.AddMultiple(m_cAlertColumns * (g_pMap->GetTileHeight() / 16 + 1), 0);
    }
    const STilePos tpos = pObj->GetTilePos();
    // On that map tile (40, 20) lies in row 1, column 2, and so uses entry 1 * 9 + 2 = 11.
    int& tickNext = m_aticksAlert[(tpos.y / 16) * m_cAlertColumns + tpos.x / 16];
    if (ITimeLine::s_ticksNow < tickNext)
        return;
    // Each area has its own waiting time. After a message the same area is quiet for 6000 ticks,
    // while an attack in another area is still reported at once.
    tickNext = ITimeLine::s_ticksNow + 6000;
    if (g_psinkGFX)
        g_psinkGFX->OnPlayerUnderAttack(this, pObj);
}

// ---- stage data ----

void CPlayer::Save(Base::CDualOutBuffer& out)
{
    // Load reads in this same order, the flag, the structures and the units, so a change to one
    // method needs the same change in the other.
    out.GetBits().PutBit(m_bEliminated);
    SaveStructures(out);
    SaveUnits(out);
}

bool CPlayer::Load(Base::CDualInBuffer& in)
{
    m_bEliminated = in.GetBits().GetBit() != 0;
    return LoadStructures(in) && LoadUnits(in);
}

void CPlayer::SaveStructures(Base::CDualOutBuffer& out)
{
    // The player's buildings, gates and yards in the order they were made; pipes and sites go
    // with the world's lists. The yards that collected resources follow with their tiles and the
    // resources, then the site plans.
    Base::TList<CMapObj> aStructures;
    for (int i = 0; i < m_aStructures.Count(); ++i)
    {
        CStructure* pStructure = m_aStructures[i];
        const MO_TYPE type = pStructure->GetType();
        if (!pStructure->IsDestroyed() && (IsBuildingType(type) || type == MO_GATE || type == MO_YARD))
            aStructures.Add(pStructure);
    }
    CSerializer::TheSerializer().SaveObjectList(aStructures, out, true);
    for (int i = 0; i < m_aYards.Count(); ++i)
    {
        CConstructionYard* pYard = m_aYards[i];
        if (pYard->IsDestroyed() || pYard->GetResourceStore().IsEmpty())
            continue;
        // A set bit goes before each yard and a cleared bit ends the list, so no count is stored.
        // Yards without resources are left out.
        out.GetBits().PutBit(true);
        pYard->GetTileIndex().Save(out);
        pYard->GetResourceStore().Save(out);
    }
    out.GetBits().PutBit(false);
    SaveSitePlans(out);
}

void CPlayer::SaveUnits(Base::CDualOutBuffer& out)
{
    Base::TList<CMapObj> aUnits;
    for (int i = 0; i < m_aUnits.Count(); ++i)
        aUnits.Add(m_aUnits[i]);
    CSerializer::TheSerializer().SaveObjectList(aUnits, out, false);
}

bool CPlayer::LoadStructures(Base::CDualInBuffer& in)
{
    SStageLoadParams params;
    params.pPlayer = this;
    params.pIn = &in;
    if (!CSerializer::TheSerializer().LoadObjectsWithType(params))
        return false;
    // The test for reading past the end stops the loop on a stream cut short, where the closing
    // bit would not be found.
    while (in.GetBits().GetBit() && !in.GetBits().IsOverRead())
    {
        const STileIndex ti(in);
        const SResources resources(in);
        if (in.HasError())
            return false;
        // The yard itself came with the structures above; only its resources are put back here. If
        // no yard stands on the tile they are dropped, but they have been read, so the stream
        // stays in step.
        CMapObj* pObj = ti.IsOnMap() ? ti.GetGameTile()->FindMapObjInList(MO_YARD, false) : nullptr;
        if (CConstructionYard* pYard = pObj ? pObj->GetConstructionYard() : nullptr)
            pYard->RestoreResources(resources);
    }
    return !in.HasError() && !in.GetBits().IsOverRead() && LoadSitePlans(in);
}

bool CPlayer::LoadUnits(Base::CDualInBuffer& in)
{
    CSerializer::TheSerializer().LoadPlayerUnits(in, this);
    return true;
}

CMapObj* CPlayer::CreateStructure(const SStageLoadParams& params)
{
    PFN_CREATE_STAGE_OBJECT pfnCreate = CSerializer::GetObjectCreator(params.type);
    // A type without a registered creator gives null, so the caller has to expect that.
    return pfnCreate ? pfnCreate(params) : nullptr;
}

} // namespace Game
