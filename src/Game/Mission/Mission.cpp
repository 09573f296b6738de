/*
 * Creates the one mission of a game, loads the stage to be played from XML and runs it from the
 * game's start to its teardown. CreateMissionIfNeeded makes the object, whose constructor hooks it
 * into the map, saving, player and event code; LoadMission then reads players, objectives, regions
 * and events and links their action lists. FinishGameCreation does what needs the map, and
 * OnGameStart brings in starting objects or carried progress before it starts the players' lists.
 * DestroyMission clears script variables and global pointers, then the object frees its parts and
 * deletes itself. Balance lookups read overrides from the mission's own text.
 */
#include "Game/Mission/Mission.h"

#include "Bedrox/Application.h"
#include "Bedrox/XmlRead.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionDef.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ConvoManager.h"
#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MisEvent.h"
#include "Game/Mission/Objective.h"
#include "Game/Mission/Region.h"
#include "Game/SimpleEvents.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "Game/Mission/MissionMessage.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/World/GameOrograph.h"
#include "Game/World/Map.h"
#include "Game/World/TileAvailability.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TechEvents.h"
#include "GameBase/Worker.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/SettingsBlock.h"

#include <cstring>

namespace Game
{

IMission* g_pMission = nullptr;

namespace
{

// The same object as g_pMission under its own class; the two are set together in
// CreateMissionIfNeeded and cleared together in DestroyMission.
CMission* s_pMission = nullptr;

constexpr int c_nMinStageSide = 96;
// The map the game makes of a stage: never empty, never larger than the largest generated map.
constexpr int c_nMinMapSide = 32;
constexpr int c_nMaxStageSide = 512;

Bedrox::IApplication* App() { return Bedrox::g_pApp; }

bool IsDevelopmentMode() { return App() && App()->IsDebuggerAttached(); }

Base::CString InUserDataFolder(const char16_t* pszFolder)
{
    // Under a debugger, or with no application object, the folder stays a relative path and so
    // depends on the working directory.
    if (IsDevelopmentMode() || !App())
        return Base::CString(pszFolder);
    return App()->GetUserDataFolder(true) + pszFolder;
}

Base::CString MissionSwitchValue()
{
    const char16_t* psz = App() ? App()->GetArgValue(u"-mission") : nullptr;
    return psz ? Base::CString(psz) : Base::CString();
}

bool IsSeparator(char16_t ch) { return ch == u'\\' || ch == u'/'; }

// Case is ignored, as the balance text's own section search does.
bool ContainsIgnoringCase(const Base::CAnsiString& strText, const char* pszWord)
{
    const size_t cchWord = std::strlen(pszWord);
    const char* psz = strText.c_str();
    const size_t cch = size_t(strText.Length());
    if (cchWord == 0 || cchWord > cch)
        return cchWord == 0;
    auto lower = [](char ch) { return ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch; };
    // The bound keeps psz[i + j] inside the text: with 8 characters and a word of 3, the last
    // start is 5. Only the letters A to Z are folded.
    for (size_t i = 0; i + cchWord <= cch; ++i)
    {
        size_t j = 0;
        while (j < cchWord && lower(psz[i + j]) == lower(pszWord[j]))
            ++j;
        if (j == cchWord)
            return true;
    }
    return false;
}

// Hooks of the world and the stage data while a mission lives.
bool IsMissionHook() { return g_pMission != nullptr; }

void GetMissionBoundsHook(int an[4])
{
    if (g_pMission)
        g_pMission->GetStageBounds(an);
}

void SetMissionBoundsHook(const int an[4])
{
    if (g_pMission)
        g_pMission->SetCarriedStageBounds(an[0], an[1], an[2], an[3]);
}

// While saving the shift always applies; while loading only when a later stage plays.
bool GetStageOffsetHook(bool bLoading, int& nLeft, int& nTop)
{
    if (!s_pMission || !s_pMission->IsStageRead())
        return false;
    if (bLoading && s_pMission->GetSettingsStage() <= 0)
        return false;
    nLeft = s_pMission->GetStageLeft();
    nTop = s_pMission->GetStageOffsetY();
    return true;
}

IGamePlayer* GetMissionPlayerHook(int i) { return g_pMission ? g_pMission->GetMissionPlayer(i) : nullptr; }

// The map generator's current value is the stage the game plays: a player's record qualifies for
// starting objects and resources when it belongs to that stage.
int GetMissionValueHook() { return g_pMission ? g_pMission->GetMissionSettings().iStageToPlay : 0; }

// While a mission lives every player has a record: one the mission does not define (the neutral
// player, an extra computer) asks for nothing.
bool GetMissionPlayerStartHook(IGamePlayer* pPlayer, SMissionPlayerStart& start)
{
    if (!g_pMission)
        return false;
    start = SMissionPlayerStart();
    // CreateMissionIfNeeded puts a CMission into g_pMission, which the cast relies on.
    const SPlayerMissionDef* pDef = static_cast<CMission*>(g_pMission)->FindPlayerDef(pPlayer);
    if (!pDef)
        return true;
    start.bStartingObjects = pDef->bStartingObjects != 0;
    start.bStartingResources = pDef->bStartingResources != 0;
    start.nStage = pDef->iStage;
    return true;
}

void OnPlayerEliminatedHook(IGamePlayer* pPlayer) { CMisEvent::OnPlayerEliminated(pPlayer); }

constexpr int c_nGameEventKind = 2;
constexpr int c_nRegionCreatedKind = 22;

// What the hooks held before the mission. There is one set of these, so a second mission installed
// before the first is removed would overwrite them; CreateMissionIfNeeded prevents that by
// returning early while g_pMission is set.
bool (*s_pfnOldTileIsMission)() = nullptr;
bool (*s_pfnOldOrographIsMission)() = nullptr;
int (*s_pfnOldGetMissionValue)() = nullptr;
bool (*s_pfnOldGetMissionPlayerStart)(IGamePlayer*, SMissionPlayerStart&) = nullptr;
SStageDataHooks s_oldStageHooks;

} // namespace

// ---- where missions are ----

bool IsPlainFileName(const Base::CString& strName)
{
    // Two dots are refused anywhere in the name, not only as a whole part: "a..b" fails while
    // "a.b" passes. The colon test keeps out drive prefixes such as "C:".
    if (strName.IsEmpty() || strName.IndexOf(u"..") >= 0 || strName.IndexOf(u':') >= 0)
        return false;
    for (const char16_t* pch = strName.c_str(); *pch; ++pch)
        if (IsSeparator(*pch))
            return false;
    return true;
}

Base::CString GetCampaignFolder() { return InUserDataFolder(u"Campaigns\\"); }
Base::CString GetExtraMissionsFolder() { return InUserDataFolder(u"Missions\\"); }
Base::CString GetMissionSaveFolder() { return InUserDataFolder(u"Save\\"); }

Base::CString ILoadMissionSink::GetMissionFileName()
{
    Base::CString strSwitch = MissionSwitchValue();
    // The switch value is used with whatever extension it carries; only a name from the settings
    // gets ".grumap" added, so "Island" becomes "Island.grumap".
    if (!strSwitch.IsEmpty())
        return strSwitch.GetFileNamePart();
    return CGame::GameSettings()->core.mapInfo.strName + u".grumap";
}

Base::CString ILoadMissionSink::GetMissionFilePath()
{
    // A switch value without a folder part gives an empty string here, and the choice falls to the
    // campaign's folder or, with no campaign, to the extra missions.
    const Base::CString strSwitchFolder = MissionSwitchValue().GetPathPart();
    if (!strSwitchFolder.IsEmpty())
        return strSwitchFolder;
    const Base::CString& strCampaign = CGame::GameSettings()->core.mapInfo.strCampaign;
    if (!strCampaign.IsEmpty())
        return GetCampaignFolder() + strCampaign + u"\\";
    return GetExtraMissionsFolder();
}

void ILoadMissionSink::GetStageRect(Bedrox::IXmlRead& reader, int nEditorSize, int anRect[4])
{
    static const char* const s_apszSides[4] = {"left", "top", "right", "bottom"};
    for (int i = 0; i < 4; ++i)
        anRect[i] = reader.ReadInt(s_apszSides[i], 0);
    // Zero, which is also what a missing side reads as, means the far edge of the editor's map:
    // with size 256 and left 128, an absent right side gives 256 and a width of 128. Left and top
    // need no such step, as 0 is their near edge.
    if (anRect[2] == 0)
        anRect[2] = nEditorSize;
    if (anRect[3] == 0)
        anRect[3] = nEditorSize;
    const int cx = anRect[2] - anRect[0];
    const int cy = anRect[3] - anRect[1];
    if (cx != cy)
        ShowMissionMessage(MM_READING, u"Map is not square. (Left = %d, Top = %d, Right = %d, Bottom = %d", anRect[0],
                           anRect[1], anRect[2], anRect[3]);
    else if (cx % 32 != 0)
        ShowMissionMessage(MM_READING, u"Map width is not divisible by 32. (Left = %d, Top = %d, Right = %d, Bottom = %d",
                           anRect[0], anRect[1], anRect[2], anRect[3]);
}

IGameMission* TheGameMission() { return s_pMission; }
CMission* TheMission() { return s_pMission; }

bool CreateMissionIfNeeded(SGameSettings& gs)
{
    if (g_pMission)
        return true;
    // The switch turns any map type into a custom one; without it, only a game already set to
    // custom gets a mission.
    const bool bSwitch = App() && App()->HasArg(u"-mission");
    if (!bSwitch && gs.core.nMapType != SGameSettings::MT_CUSTOM)
        return false;
    gs.core.nMapType = SGameSettings::MT_CUSTOM;
    s_pMission = new CMission(gs);
    // Both pointers are set before the front end is told, so code it calls in OnMissionLoaded
    // finds the mission through them.
    g_pMission = s_pMission;
    if (g_psinkGFX)
        g_psinkGFX->OnMissionLoaded(g_pMission, gs);
    // A front end that could not fill the mission leaves a map of the smallest playable side.
    if (gs.core.mapInfo.nFixedMapSize <= 0)
        gs.core.mapInfo.nFixedMapSize = c_nMinStageSide;
    return true;
}

IMissionBalanceSink* GetMissionBalanceSink(SGameSettings& gs)
{
    CreateMissionIfNeeded(gs);
    return s_pMission;
}

void OnMissionGameStart()
{
    if (g_pMission)
        g_pMission->OnGameStart();
}

void DestroyMissionIfAny()
{
    if (g_pMission)
        g_pMission->DestroyMission();
}

// ---- life ----

CMission::CMission(SGameSettings& gs) : m_pSettings(&gs) { InstallHooks(); }

CMission::~CMission() { RemoveHooks(); }

void CMission::InstallHooks()
{
    s_pfnOldTileIsMission = TileAvailabilityHooks().pfnIsMission;
    s_pfnOldOrographIsMission = OrographHooks().pfnIsMission;
    TileAvailabilityHooks().pfnIsMission = &IsMissionHook;
    OrographHooks().pfnIsMission = &IsMissionHook;
    s_pfnOldGetMissionValue = OrographHooks().pfnGetMissionValue;
    s_pfnOldGetMissionPlayerStart = OrographHooks().pfnGetMissionPlayerStart;
    OrographHooks().pfnGetMissionValue = &GetMissionValueHook;
    OrographHooks().pfnGetMissionPlayerStart = &GetMissionPlayerStartHook;
    SStageDataHooks& hooks = CSerializer::Hooks();
    // The whole record is saved, though only the four members set below are restored later; the
    // others are left as they then are.
    s_oldStageHooks = hooks;
    hooks.pfnGetMissionBounds = &GetMissionBoundsHook;
    hooks.pfnSetMissionBounds = &SetMissionBoundsHook;
    hooks.pfnGetStageOffset = &GetStageOffsetHook;
    hooks.pfnGetMissionPlayer = &GetMissionPlayerHook;
    // The player, simple-event and technology callbacks set from here on have no saved value;
    // RemoveHooks sets them to null.
    g_pfnOnPlayerEliminated = &OnPlayerEliminatedHook;
    g_apfnSimpleEventHandlers[c_nGameEventKind] = &CMisEvent::OnGameEvent;
    g_apfnSimpleEventHandlers[c_nRegionCreatedKind] = &CMisEntity::OnCreatedEvent;
    g_pfnOnTechGiven = &CRegion::OnTechGiven;
    CMisEvent::ResetCountdown();
}

void CMission::RemoveHooks()
{
    TileAvailabilityHooks().pfnIsMission = s_pfnOldTileIsMission;
    OrographHooks().pfnIsMission = s_pfnOldOrographIsMission;
    OrographHooks().pfnGetMissionValue = s_pfnOldGetMissionValue;
    OrographHooks().pfnGetMissionPlayerStart = s_pfnOldGetMissionPlayerStart;
    SStageDataHooks& hooks = CSerializer::Hooks();
    hooks.pfnGetMissionBounds = s_oldStageHooks.pfnGetMissionBounds;
    hooks.pfnSetMissionBounds = s_oldStageHooks.pfnSetMissionBounds;
    hooks.pfnGetStageOffset = s_oldStageHooks.pfnGetStageOffset;
    hooks.pfnGetMissionPlayer = s_oldStageHooks.pfnGetMissionPlayer;
    g_pfnOnPlayerEliminated = nullptr;
    g_apfnSimpleEventHandlers[c_nGameEventKind] = nullptr;
    g_apfnSimpleEventHandlers[c_nRegionCreatedKind] = nullptr;
    g_pfnOnTechGiven = nullptr;
    CMisEvent::ResetCountdown();
}

bool CMission::HasMissionSwitch() { return App() && App()->HasArg(u"-mission"); }

void CMission::SetMissionFileBuffer(Base::CInBuffer& bytes, bool bBalanceText)
{
    m_fileBuffer.SetData(bytes.Peek(), bytes.GetBytesLeft());
    bytes.SetData(nullptr, 0);
    m_bBalanceText = bBalanceText;
    // The text is kept in full for the balance lookups, which search it by section name. A buffer
    // flagged as balance text isn't kept this way, and the flag makes those lookups answer false.
    if (!bBalanceText)
    {
        const int cb = m_fileBuffer.GetBytesLeft();
        m_strMissionText = cb > 0 ? Base::CAnsiString(cb, cb, m_fileBuffer.Peek()) : Base::CAnsiString();
    }
}

void CMission::AddPlayerDef(const SPlayerMissionDef& def) { m_aPlayerDefs.Add(def); }

void CMission::SetMissionSettings(int, const SMissionSettings& settings, int x)
{
    m_settings = settings;
    // Definitions of other stages play by where they start in the played stage: before that
    // stage is read the loader makes the players.
    if (IsStageRead())
        SetUpMissionPlayers(x, CGame::GetLocalPlayerName());
    else
        m_bPlayersPending = true;
}

// ---- loading ----

void CMission::LoadMission(Bedrox::IXmlRead& reader, const SGameSettings& gs)
{
    const int iStageToPlay = gs.core.mapInfo.iStage;
    if (!m_pExpressionProcessor)
        m_pExpressionProcessor = CExpressionProcessor::Create();
    BuildActionCatalogue();

    reader.Restart();
    BeginStages(reader);
    // Stages are read in file order up to the played one, as the reader has to pass the earlier
    // ones to reach it. With stage 2 to play, stages 0 and 1 are opened and left again, and only
    // the third yields player lists, objectives, regions and events.
    for (int i = 0; i <= iStageToPlay; ++i)
    {
        const bool bPlayed = i == iStageToPlay;
        ReadStage(reader, i, iStageToPlay);
        reader.BeginRequired("players");
        ReadPlayers(reader, bPlayed);
        reader.End("players");
        if (bPlayed)
        {
            ReadObjectives(reader);
            ReadRegionsAndEvents(reader);
        }
        EndStage(reader);
    }
    EndStages(reader);
    // Makes up for a SetMissionSettings call that came before the stage's rectangle was read.
    if (m_bPlayersPending && IsStageRead())
    {
        m_bPlayersPending = false;
        SetUpMissionPlayers(0, CGame::GetLocalPlayerName());
    }
    // Linking waits until the whole stage is read, so that everything the file defines exists by
    // then.
    LinkAll();
    // The regions take in what stands on their tiles: the map must exist.
    if (g_pMap && g_nMapTileWidth == m_pSettings->GetMapSize().x && g_nMapTileHeight == m_pSettings->GetMapSize().y)
        ActivateRegions();
}

void CMission::ReadRegionsAndEvents(Bedrox::IXmlRead& reader)
{
    CRegion::ReadRegions(reader, m_aRegions);
    // The whole map, for actions and expressions; its filter accepts nothing, so it never fires.
    Base::TStack<SMissionFilterEntryEx> aEntries;
    aEntries.Add(SMissionFilterEntryEx{&FilterAcceptsNothing, 0, FDC_NONE, true});
    // Its number follows the file's regions: after three of them it is 4, the same number the loop
    // below registers it with. It has to be the last in the list, because ActivateRegions tells
    // the global region by its position.
    CRegion* pGlobal = new CRegion(m_aRegions.Count() + 1, Base::CString(u"global"), true, aEntries);
    pGlobal->AddRef();
    m_aRegions.Add(pGlobal);
    for (int i = 0; i < m_aRegions.Count(); ++i)
        m_aRegions[i]->Register(i + 1);
    CMisEvent::ReadEvents(reader, m_aEvents);
}

void CMission::ActivateRegions()
{
    // LoadMission calls this when the map is already there, FinishGameCreation in any case; the
    // flag makes the second call do nothing.
    if (m_bRegionsActivated)
        return;
    m_bRegionsActivated = true;
    for (int i = 0; i < m_aRegions.Count(); ++i)
        m_aRegions[i]->Activate(i == m_aRegions.Count() - 1);
}

// Takes the steps that LoadMission may have been too early for: start tiles are checked against
// the map, and the regions need its tiles.
void CMission::FinishGameCreation()
{
    SetMissionPlayerStarts();
    for (int i = 0; i < m_aObjectives.Count(); ++i)
        m_aObjectives[i]->JoinTeam();
    ActivateRegions();
}

const SPlayerMissionDef* CMission::FindPlayerDef(const IGamePlayer* pPlayer) const
{
    // The result is null for a missing player, missing settings, a player without a slot and a
    // slot without a definition, so callers have a single test to make.
    const SGameSettings::SPlayer* pSlot = pPlayer && m_pSettings ? m_pSettings->FindPlayer(pPlayer->GetId()) : nullptr;
    return pSlot ? pSlot->pMissionPlayer : nullptr;
}

// Whether a linked player of the played stage asks for its starting objects or resources.
bool CMission::AsksForStartingObjects() const
{
    for (int i = 0; i < m_aMissionPlayers.Count(); ++i)
    {
        const SPlayerMissionDef* pDef = FindPlayerDef(m_aMissionPlayers[i]);
        // Unchecked, because a player without a start may hold a tile off the map; IsOnMap sorts
        // that out below.
        const STileIndex ti = STileIndex::Unchecked(m_aMissionPlayers[i]->GetStartTile());
        if (pDef && (pDef->bStartingObjects || pDef->bStartingResources) &&
            pDef->iStage == m_settings.iStageToPlay && ti.IsOnMap())
            return true;
    }
    return false;
}

// Each linked player starts at its definition's editor tile, converted to the stage; a tile off
// the map leaves it without a start.
void CMission::SetMissionPlayerStarts()
{
    for (int i = 0; i < m_aMissionPlayers.Count(); ++i)
    {
        CPlayer* pPlayer = m_aMissionPlayers[i];
        const SPlayerMissionDef* pDef = FindPlayerDef(pPlayer);
        if (!pDef)
            continue;
        int pos[2] = {pDef->xStart, pDef->yStart};
        EditorToStagePos(pos, false, Base::CString(u"player"));
        const STilePos tpos(pos[0], pos[1]);
        if (tpos.IsOnMap())
            pPlayer->SetStartTile(int(STileIndex(tpos)));
    }
}

void CMission::ReadPlayers(Bedrox::IXmlRead& reader, bool bPlayed)
{
    bool bReportedSurplus = false;
    for (int j = 0; reader.Begin("player"); ++j)
    {
        // Lists and definitions share the index j, which OnGameStart uses to find a player's list.
        // Surplus players come after the last definition, so skipping them leaves the pairing
        // intact.
        if (bPlayed && j >= m_aPlayerDefs.Count())
        {
            if (!bReportedSurplus)
                ShowMissionMessage(MM_READING, u"The stage has more players (%d or more) than the mission defines (%d); "
                                               u"the others are skipped.",
                                   j + 1, m_aPlayerDefs.Count());
            bReportedSurplus = true;
        }
        else if (bPlayed)
        {
            Base::CString strName = Base::CString(u"player ") + m_aPlayerDefs[j].strName;
            // The same element holds two lists, both read in this order, and the game's kind
            // decides which one is kept for the start.
            CActionList* pNormal = new CActionList(reader, strName);
            CActionList* pScrimmage = new CActionList(reader, strName);
            m_aPlayerLists.Add(CGame::IsScrimmageGame() ? pScrimmage : pNormal);
        }
        reader.End("player");
    }
}

// The played stage must have its "objectives"; they are numbered from 1 in file order.
void CMission::ReadObjectives(Bedrox::IXmlRead& reader)
{
    reader.BeginRequired("objectives");
    while (reader.Begin("objective"))
    {
        m_aObjectives.Add(new CObjective(reader));
        reader.End("objective");
    }
    reader.End("objectives");
    for (int i = 0; i < m_aObjectives.Count(); ++i)
        m_aObjectives[i]->Register(i + 1);
}

void CMission::LinkAll()
{
    // A region may come without an action list, unlike events and players, whose lists are created
    // with them.
    for (int i = 0; i < m_aRegions.Count(); ++i)
        if (m_aRegions[i]->GetActionList())
            m_aRegions[i]->GetActionList()->Link();
    for (int i = 0; i < m_aEvents.Count(); ++i)
        m_aEvents[i]->Link();
    for (int i = 0; i < m_aPlayerLists.Count(); ++i)
        m_aPlayerLists[i]->Link();
}

void CMission::BeginStages(Bedrox::IXmlRead& reader) { reader.BeginRequired("stages"); }
void CMission::EndStage(Bedrox::IXmlRead& reader) { reader.End("stage"); }
void CMission::EndStages(Bedrox::IXmlRead& reader) { reader.End("stages"); }

void CMission::ReadStage(Bedrox::IXmlRead& reader, int iStage, int iStageToPlay)
{
    if (!reader.Begin("stage"))
        ShowMissionMessage(MM_READING, u"desired stage not found");
    // Stages before the played one set nothing here, and a stage already read isn't measured
    // again: -1 marks that none has been.
    if (iStage != iStageToPlay || m_nEditorMapSize != -1)
        return;
    const int nEditor = m_pSettings->GetMapSize().x;
    m_nEditorMapSize = nEditor;
    ILoadMissionSink::GetStageRect(reader, nEditor, m_anStage);
    // The editor counts y from the opposite edge, so the flipped rectangle swaps top and bottom:
    // with an editor side of 256, top 32 and bottom 160 become 256 - 160 = 96 and 256 - 32 = 224.
    // The offset in y is that flipped top, 96.
    m_anStageFlipped[0] = m_anStage[0];
    m_anStageFlipped[1] = nEditor - m_anStage[3];
    m_anStageFlipped[2] = m_anStage[2];
    m_anStageFlipped[3] = nEditor - m_anStage[1];
    m_nStageOffsetY = nEditor - m_anStage[3];
    const int cx = m_anStage[2] - m_anStage[0];
    const int cy = m_anStage[3] - m_anStage[1];
    if (cx != cy)
        ShowMissionMessage(MM_READING, u"Map height/width for stage is %d X %d. Width and Height must be the same.", cx,
                           cy);
    if (cx < c_nMinStageSide || cy < c_nMinStageSide)
        ShowMissionMessage(MM_READING,
                           u"Map height/width for stage is %d X %d. Each must be at least 96. To fix, make stage larger",
                           cx, cy);
    // A side beyond what a map can be is reported, and the map made as large as it can be.
    int nSide = cx;
    if (nSide > c_nMaxStageSide || nSide < c_nMinMapSide)
    {
        ShowMissionMessage(MM_READING, u"Map height/width for stage is %d X %d. Each must be from %d to %d.", cx, cy,
                           c_nMinMapSide, c_nMaxStageSide);
        // A side of 600 becomes 512 and one of 16 becomes 32, while 64 stays 64 although it was
        // reported as below 96.
        nSide = nSide > c_nMaxStageSide ? c_nMaxStageSide : c_nMinMapSide;
    }
    m_pSettings->core.mapInfo.nFixedMapSize = nSide;
    // The game map is made of this side: scripts read it before the map exists.
    if (m_pExpressionProcessor)
        m_pExpressionProcessor->SetMapWidth(nSide);
}

// Converts an editor tile to the stage's own tiles in place: x moves by the left side and y is
// measured back from the bottom side. With left 32 and bottom 160, editor (40, 150) becomes (8,
// 10). Flipping y over an editor side of 256 gives 106, and taking off the stage offset of 96
// gives the same 10.
void CMission::EditorToStagePos(int pos[2], bool bReport, const Base::CString& strName)
{
    BASE_ASSERT(IsStageRead());
    const int y0 = pos[1];
    const int x = pos[0] - m_anStage[0];
    const int y = m_anStage[3] - y0;
    const Base::TVector2D<int> size = m_pSettings->GetMapSize();
    auto onMap = [&](int px, int py) { return px >= 0 && px < size.x && py >= 0 && py < size.y; };
    if (onMap(x, y))
    {
        pos[0] = x;
        pos[1] = y;
        return;
    }
    // Outside the stage the position ends up in whole-map terms: x returns to its editor value and
    // y is flipped over the editor's side, so with 256 an editor y of 200 gives 56. The map test
    // that follows only chooses the wording of the message.
    pos[0] = x + m_anStage[0];
    pos[1] = m_nEditorMapSize - y0;
    if (!bReport)
        return;
    if (onMap(pos[0], pos[1]))
        ShowMissionMessage(MM_READING,
                           u"Position of %s is outside of stage bounds (%d, %d).\r\n\r\nStage bounds are (left=%d, "
                           u"top=%d, right=%d, bottom=%d).\r\n\r\nMake sure everything (regions, players, ect) is "
                           u"within the stage's bounds.",
                           strName.c_str(), pos[0], pos[1], m_anStage[0], m_anStage[1], m_anStage[2], m_anStage[3]);
    else
        ShowMissionMessage(MM_READING, u"position of %s is off map (%d, %d)", strName.c_str(), pos[0], pos[1]);
}

void CMission::GetStageOffset(int an[2])
{
    an[0] = m_anStage[0];
    an[1] = m_nStageOffsetY;
}

void CMission::GetStageBounds(int an[4])
{
    for (int i = 0; i < 4; ++i)
        an[i] = m_anStage[i];
}

void CMission::SetCarriedStageBounds(int nLeft, int nTop, int nRight, int nBottom)
{
    m_anCarriedBounds[0] = nLeft;
    m_anCarriedBounds[1] = nTop;
    m_anCarriedBounds[2] = nRight;
    m_anCarriedBounds[3] = nBottom;
}

void CMission::SetCarriedStageData(Base::CDualInBuffer& in)
{
    const int cb = in.GetBytesLeft();
    Base::TBlob<char> blob;
    blob.SetSize(cb > 0 ? cb : 0);
    if (cb > 0)
        std::memcpy(blob.GetData(), in.Peek(), size_t(cb));
    m_carried.TakeOver(blob);
    m_carried.GetBits() = in.GetBits();
    // The source is emptied, so the progress is held once, in m_carried, until OnGameStart loads
    // it.
    Base::TBlob<char> empty;
    in.TakeOver(empty);
    in.GetBits().Clear();
}

void CMission::SaveStageData(Base::COutStream& out)
{
    Base::CDualOutBuffer data;
    CSerializer::TheSerializer().Save(data);
    data.Save(out);
}

// ---- queries ----

CRegion* CMission::GetRegion(int i) { return i >= 0 && i < m_aRegions.Count() ? m_aRegions[i] : nullptr; }

IGamePlayer* CMission::GetMissionPlayer(int i)
{
    // Three answers are possible: an index outside the list gives the neutral player, an
    // eliminated player gives null, and otherwise the player itself is returned.
    if (i < 0 || i >= m_aMissionPlayers.Count())
        return g_pNeutralPlayer;
    CPlayer* pPlayer = m_aMissionPlayers[i];
    return pPlayer->IsEliminated() ? nullptr : pPlayer;
}

CMisEvent* CMission::GetEvent(int i) { return i >= 0 && i < m_aEvents.Count() ? m_aEvents[i] : nullptr; }

const SMissionSettings& CMission::GetMissionSettings()
{
    BASE_ASSERT(m_settings.iStageToPlay != -1);
    return m_settings;
}

int CMission::GetSettingsStage() { return m_pSettings->core.mapInfo.iStage; }

void* CMission::GetExpressionEvalSink()
{
    return m_pExpressionProcessor ? m_pExpressionProcessor->GetEvalSink() : nullptr;
}

IExpressionProcessor* CMission::GetExpressionProcessor() { return m_pExpressionProcessor; }

void CMission::SetDisplayedText(const void* pMissionString, CActionListThread* pThread)
{
    // The text is a plain pointer that has to outlive its display, while the thread is held
    // through a smart pointer. GetDisplayedText casts the pointer back to CMissionString, so
    // nothing else may be passed.
    m_pDisplayedText = pMissionString;
    m_rDisplayedTextThread = pThread;
}

void CMission::ClearDisplayedText()
{
    m_pDisplayedText = nullptr;
    m_rDisplayedTextThread = nullptr;
}

void CMission::RegisterActionList(CActionList* pList, bool bAdd)
{
    if (bAdd)
        m_aAllLists.Add(pList);
    else
        m_aAllLists.Remove(pList);
}

Base::CString CMission::GetReadingContext()
{
    Base::CString str;
    if (!CurrentActionName().IsEmpty())
        str = Base::CString(u"while reading action: ") + CurrentActionName();
    const Base::CString strRegion = CRegion::CurrentRegionName();
    if (!strRegion.IsEmpty())
        str += Base::CString(u"\r\nwhile reading region: ") + strRegion;
    return str;
}

Base::CString CMission::GetDisplayedText()
{
    if (!m_pDisplayedText)
        return Base::CString();
    return static_cast<const CMissionString*>(m_pDisplayedText)->Format(m_rDisplayedTextThread.Get());
}

// ---- the game's start and end ----

void CMission::FireEventsOfType(int nType)
{
    // The loop runs over a copy, so its index stays right if a fired event changes the mission's
    // list.
    Base::TList<CMisEvent> aEvents(m_aEvents);
    for (int i = 0; i < aEvents.Count(); ++i)
        if (aEvents[i]->GetType() == nType)
            aEvents[i]->Fire(nullptr, 0, nullptr);
}

void CMission::OnGameStart()
{
    // The initialize events come before the starting objects, the carried progress and the
    // players' lists; the start events come after all of these.
    FireEventsOfType(ET_GAME_INITIALIZE);
    const bool bCarried = m_carried.GetBytesLeft() > 0 || m_carried.GetBits().GetBitsLeft() > 0;
    // No map generator runs for a mission map: the players whose records ask for them get their
    // race's starting objects and the resources around their start here, in a new game only.
    if (!bCarried && AsksForStartingObjects())
    {
        // The map generator's record of the starts is new for the game: the starts join it again.
        SetMissionPlayerStarts();
        TheOrograph().CreateStartingObjects();
        TheOrograph().PlaceStartResources(SStartResourceParams());
    }
    if (bCarried)
    {
        // The game has started already: the carried units' tasks start now. A record of an
        // unknown kind throws, and fails the load as a stream cut short does.
        bool bOk = false;
        try
        {
            bOk = CSerializer::TheSerializer().Load(m_carried);
        }
        catch (const Base::CError&)
        {
        }
        if (bOk)
            CWorker::FinishLoadedWorkers();
        else
            ShowMissionMessage(MM_READING, u"Failed to your saved progress.  Try replaying the previous mission.");
        // Emptied after success and failure alike, so the same progress can't be loaded twice.
        Base::TBlob<char> empty;
        m_carried.TakeOver(empty);
        m_carried.GetBits().Clear();
    }
    for (int i = 0; i < m_aMissionPlayers.Count(); ++i)
    {
        CPlayer* pPlayer = m_aMissionPlayers[i];
        const SGameSettings::SPlayer* pSlot = m_pSettings->FindPlayer(pPlayer->GetId());
        const SPlayerMissionDef* pDef = pSlot ? pSlot->pMissionPlayer : nullptr;
        // The definition is found by address, not by content, since two players may be defined
        // alike. Its index picks the list. No match ends at -1, and a stage with fewer player
        // elements than definitions has no list at the index; in both cases the player is passed
        // over.
        int iDef = m_aPlayerDefs.Count() - 1;
        while (iDef >= 0 && &m_aPlayerDefs[iDef] != pDef)
            --iDef;
        BASE_ASSERT(iDef >= 0);
        if (iDef < 0 || iDef >= m_aPlayerLists.Count())
            continue;
        CActionList* pList = m_aPlayerLists[iDef];
        const STileIndex ti = STileIndex::Unchecked(pPlayer->GetStartTile());
        // Without a start tile on the map the list keeps the position it had.
        if (ti.IsOnMap())
        {
            const SPos pos = ti.ToPos();
            pList->SetPos(pos.x, pos.y);
        }
        Base::TStack<SMissionVariable> aLocals;
        aLocals.Add(SMissionVariable(pPlayer, Base::CString(u"this"), nullptr));
        pList->StartThread(nullptr, 0, &aLocals);
    }
    // Drops only the pointers. The threads just started still need the lists, which are deleted
    // through m_aAllLists in Destroy.
    m_aPlayerLists.RemoveAll();
    FireEventsOfType(ET_GAME_START);
}

// The order matters: events delete their own lists, so they go before the remaining lists are
// collected from m_aAllLists, and the players' references are released near the end. The object
// must come from new and can't be touched after the call, as it ends in delete this; the
// destructor then takes the hooks out.
void CMission::Destroy()
{
    // The dialogs still queued point at this game's players, threads and lists.
    TheConvoManager()->Clear();
    for (int i = 0; i < m_aRegions.Count(); ++i)
        m_aRegions[i]->ReleaseRegion();
    m_aRegions.RemoveAll();
    CRegion::ResetGlobalLists();
    for (int i = 0; i < m_aEvents.Count(); ++i)
        delete m_aEvents[i];
    m_aEvents.RemoveAll();
    CMisEvent::ResetCountdown();
    for (int i = 0; i < m_aObjectives.Count(); ++i)
        delete m_aObjectives[i];
    m_aObjectives.RemoveAll();
    if (m_pExpressionProcessor)
        m_pExpressionProcessor->Destroy();
    m_pExpressionProcessor = nullptr;
    // Each list unregisters itself as it goes.
    Base::TList<CActionList> aLists;
    aLists.Append(m_aAllLists);
    for (int i = 0; i < aLists.Count(); ++i)
        delete aLists[i];
    m_aAllLists.RemoveAll();
    m_aPlayerLists.RemoveAll();
    ClearDisplayedText();
    for (int i = 0; i < m_aMissionPlayers.Count(); ++i)
        m_aMissionPlayers[i]->Release();
    m_aMissionPlayers.RemoveAll();
    delete this;
}

void CMission::AddMissionPlayer(CPlayer* pPlayer)
{
    // The list holds a counted reference, given back in Destroy; this keeps an eliminated player
    // valid for the test in GetMissionPlayer.
    pPlayer->AddRef();
    m_aMissionPlayers.Add(pPlayer);
}

void CMission::DestroyMission()
{
    // Variables can hold references to mission objects, so they are cleared while those objects
    // still exist. The pointers then become null before the teardown, so that code testing
    // g_pMission, such as the elimination event, treats the mission as gone.
    ClearGlobals();
    ClearPlayerVariables();
    s_pMission = nullptr;
    g_pMission = nullptr;
    Destroy();
}

// ---- balance ----

bool CMission::FindBalanceSection(Base::CSettingsBlock& block, const char* pszSection) const
{
    // The plain text search is a cheap first test that avoids building a block for a section the
    // file lacks. It may also hit the word elsewhere in the text, so whether the block is empty
    // decides in the end.
    if (m_bBalanceText || m_strMissionText.IsEmpty() || !ContainsIgnoringCase(m_strMissionText, pszSection))
        return false;
    block = Base::CSettingsBlock(Base::CAnsiString(pszSection), m_strMissionText, Base::CString(u"map file"));
    return !block.IsEmpty();
}

bool CMission::GetBalanceInt(int& n, const Base::CSettingsBlock& blockBalance, const char* pszKey)
{
    Base::CSettingsBlock block;
    // The block passed in only supplies the section name; the value comes from the mission's text.
    // Without such a section n isn't touched.
    return FindBalanceSection(block, blockBalance.GetName().c_str()) && block.GetSettingAsInt(n, pszKey);
}

bool CMission::GetBalanceFloat(float& f, const Base::CSettingsBlock& blockBalance, const char* pszKey)
{
    Base::CSettingsBlock block;
    return FindBalanceSection(block, blockBalance.GetName().c_str()) && block.GetSettingAsFloat(f, pszKey);
}

bool CMission::GetBalanceString(Base::CAnsiString& str, const Base::CSettingsBlock& blockBalance, const char* pszKey)
{
    Base::CSettingsBlock block;
    return FindBalanceSection(block, blockBalance.GetName().c_str()) && block.GetSettingAsString(str, pszKey);
}

// A value below its minimum is shown and the game goes on with it.
void CMission::ReportTooSmall(const char* pszKey) const
{
    Base::CString strKey;
    strKey.SetFromAnsi(pszKey, true);
    if (App())
        App()->MsgBox(strKey + u" is too small", Base::CString(u"Balance Setting Error"));
}

bool CMission::GetBalanceIntMin(int& n, const Base::CSettingsBlock& block, const char* pszKey, int nMin)
{
    if (!GetBalanceInt(n, block, pszKey))
        return false;
    // The result stays true: with a minimum of 5, a value of 3 is reported and returned as 3.
    if (n < nMin)
        ReportTooSmall(pszKey);
    return true;
}

bool CMission::GetBalanceFloatMin(float& f, const Base::CSettingsBlock& block, const char* pszKey, float fMin)
{
    if (!GetBalanceFloat(f, block, pszKey))
        return false;
    if (f < fMin)
        ReportTooSmall(pszKey);
    return true;
}

bool CMission::GetBalanceBlock(Base::CSettingsBlock& block, const Base::CAnsiString& strName)
{
    if (m_bBalanceText || m_strMissionText.IsEmpty())
        return false;
    block = Base::CSettingsBlock(strName, m_strMissionText, Base::CString(u"map file"));
    // Stricter than FindBalanceSection: a block with an error message is refused too, as the
    // caller gets the whole block and not one value from it.
    return !block.IsEmpty() && block.GetErrorMsg().IsEmpty();
}

} // namespace Game
