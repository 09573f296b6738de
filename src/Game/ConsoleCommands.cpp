/*
 * Implements the developer console commands as free functions and puts them into the console's
 * store by name. A typed command reaches its function through the address given to AddCommand, and
 * its answer, where it has one, goes back as a string. Registration sets no condition, so a
 * restricted command tests cheats, debug mode or the end of the game itself. Placement and the
 * stage file's path go through the shared s_hooks, which other code fills through ConsoleHooks.
 * Stage save and load both ask StageFilePath, so they work on the same file.
 */
#include "Game/ConsoleCommands.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Game/DebugShapes.h"
#include "Game/Game.h"
#include "Game/World/GameTile.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "Game/Players/Team.h"
#include "Game/Units/Unit.h"
#include "GameBase/Worker.h"
#include "outside/Base/Assert.h"
#include "outside/Base/ConsoleStore.h"
#include "outside/Base/Trace.h"

namespace Game
{

namespace
{

constexpr int c_nChannel = 4;
SConsoleHooks s_hooks;

// Either cheats or debug mode is enough. Only placement and stage save and load ask this; the
// other restricted commands have narrower tests of their own.
bool MayChangeTheGame()
{
    return CGame::AreCheatsEnabled() || CGame::IsDebugMode();
}

Base::CString CmdToggleMarkers(void*)
{
    g_bMarkers = !g_bMarkers;
    return Base::CString(g_bMarkers ? u"Markers On" : u"Markers Off");
}

// The type is a template argument, so each structure name registers a function of its own and the
// user types only player, x and y. The player index is used only after its range test.
template <MO_TYPE type> Base::CString CmdPlaceYard(void*, int iPlayer, int x, int y)
{
    if (!MayChangeTheGame())
        return Base::CString(u"Cheating is disabled");
    if (iPlayer < 0 || iPlayer >= g_aPlayers.Count())
        return Base::CString(u"invalid player index");
    // Valid tiles run from 0 to the size less one: on a map 64 tiles wide, x = 63 passes and x =
    // 64 is refused.
    if (x < 0 || y < 0 || x >= g_nMapTileWidth || y >= g_nMapTileHeight)
        return Base::CString(u"invalid map position");
    if (s_hooks.pfnPlaceYard)
        s_hooks.pfnPlaceYard(g_aPlayers[iPlayer], type, x, y);
    return Base::CString(u"Success");
}

// Overwrites the counts of each team on all tiles instead of adding to them, so a repeated call
// gives the same result. A team without a count array is skipped.
void SetAllVision(uint16_t n)
{
    for (int i = 0; i < g_aTeams.Count(); ++i)
        if (uint16_t* an = GetTeamVisionCounts(g_aTeams[i]))
            for (int t = 0; t < g_cMapTileCount; ++t)
                an[t] = n;
}

void CmdShowAll(void*)
{
    // Debug mode alone does not open this command, but a finished game does, even without cheats.
    if (!CGame::AreCheatsEnabled() && !CGame::IsGameOver())
        return;
    BASE_TRACE(c_nChannel, 3, u"Showing All.\n");
    SetAllVision(0x4040);
}

void CmdHideAll(void*)
{
    if (CGame::AreCheatsEnabled() || CGame::IsGameOver())
        SetAllVision(0);
}

Base::CString CmdCountUnits(void*)
{
    if (!CGame::AreCheatsEnabled())
        return Base::CString(u"Cheating is disabled");
    int c = 0;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        c += g_aPlayers[i]->GetUnits().Count();
    return Base::CString(55, u"%d units updated.", c);
}

Base::CString CmdCountUnitsLevel(void* p, int)
{
    return CmdCountUnits(p);
}

// Only the letters A to Z change: 'A' is 65 and becomes 97, which is 'a'. Any other character,
// accented letters included, has to match exactly.
char16_t Lower(char16_t ch)
{
    return ch >= u'A' && ch <= u'Z' ? char16_t(ch + 32) : ch;
}

// The length test keeps the loop inside str. An empty prefix matches every string, so CmdPlayer
// answers an empty name with the first player.
bool StartsWithNoCase(const Base::CString& str, const Base::CString& strPrefix)
{
    if (strPrefix.Length() > str.Length())
        return false;
    for (int i = 0; i < strPrefix.Length(); ++i)
        if (Lower(str.c_str()[i]) != Lower(strPrefix.c_str()[i]))
            return false;
    return true;
}

// The first match in player order wins: "re" finds "Red" and never reaches a later "Reef".
Base::CString CmdPlayer(void*, const Base::CString& strName)
{
    for (int i = 0; i < g_aPlayers.Count(); ++i)
        if (StartsWithNoCase(g_aPlayers[i]->GetName(), strName))
            return Base::CString(100, u"%s = %d", g_aPlayers[i]->GetName().c_str(), g_aPlayers[i]->GetId());
    return Base::CString(100, u"%s not found; type \"Players\" to list all players", strName.c_str());
}

Base::CString CmdPlayers(void*)
{
    Base::CString str;
    for (int i = 0; i < g_aPlayers.Count(); ++i)
    {
        str += Base::CString(100, u"%s (%d)  ", g_aPlayers[i]->GetName().c_str(), g_aPlayers[i]->GetId());
        // Breaks the line after the 7th, 14th and so on: i = 6 gives 7 % 7 == 0.
        if ((i + 1) % 7 == 0)
            str += u"\r\n";
    }
    return str;
}

Base::CString CmdUnitsMoving(void*)
{
    // Every unit is a registered map object.
    int c = 0;
    for (Base::THashMap<CMapObj*, int>::Itr it(g_aMapObjs); CMapObj** ppObj = it.Current(); it.Next())
        if (const CUnit* pUnit = (*ppObj)->CastToUnit())
            c += pUnit->IsMoving() ? 1 : 0;
    return Base::CString(20, u"%d", c);
}

void CmdNothing(void*) {}

Base::CString CmdSaveGame(void*, const Base::CString& strName)
{
    Base::CString str = strName;
    str += u".tsave";
    return Base::CString(u"done");
}

void CmdText(void*)
{
    // Text stores nothing while the markers are off, so ToggleMarkers has to come first for this
    // to show.
    Text(SPos(400.0f, 400.0f), Base::CString(u"Testing"), 200000);
}

Base::CString CmdAssert(void*)
{
    if (!CGame::IsDebugMode())
        return Base::CString(u"only works in debug mode");
    BASE_TRACE(c_nChannel, 1, u"Triggering manual assert...\n");
    BASE_ASSERT(0);
    return Base::CString();
}

Base::CString CmdMapSize(void*)
{
    return Base::CString(40, u"%d by %d", g_nMapTileWidth, g_nMapTileHeight);
}

Base::CString CmdClearGrunk(void*)
{
    if (!CGame::IsDebugMode())
        return Base::CString(u"can't");
    int c = 0;
    // One object at most is taken from each tile per run, so the count is also the number of tiles
    // changed.
    for (int i = 0; i < g_cMapTileCount; ++i)
        if (auto* pPile = static_cast<CGameObj*>(STileIndex(i).GetGameTile()->FindObjectWithCast(44, true)))
        {
            pPile->Destroy();
            ++c;
        }
    return Base::CString(40, u"%d objs removed", c);
}

// A hook supplies the whole path. Otherwise a slash is added only where it is lacking: "data" and
// "data/" both give "data/savetest.bin". Without an application or a folder the bare file name is
// left.
Base::CString StageFilePath()
{
    if (s_hooks.pfnStageFilePath)
        return s_hooks.pfnStageFilePath();
    Base::CString str = Bedrox::g_pApp ? Bedrox::g_pApp->GetUserDataFolder(true) : Base::CString();
    if (str.Length() > 0 && str.c_str()[str.Length() - 1] != u'/')
        str += u"/";
    str += u"savetest.bin";
    return str;
}

Base::CString CmdSaveStage(void*)
{
    if (!MayChangeTheGame())
        return Base::CString(u"Cheating is disabled");
    // Opened before the stage is serialized, so a path that cannot be opened is answered without
    // filling the buffer.
    Bedrox::COutFile file;
    if (file.OpenTry(StageFilePath(), nullptr, 0x8000, false) != Bedrox::FE_OK)
        return Base::CString(u"create file failed");
    Base::CDualOutBuffer buffer(0x20000);
    CSerializer::TheSerializer().Save(buffer);
    buffer.Save(file);
    // A write may fail only when the file is closed, so "done" has to wait for this result.
    if (file.CloseTry() != Bedrox::FE_OK)
        return Base::CString(u"create file failed");
    return Base::CString(u"done");
}

Base::CString CmdLoadStage(void*)
{
    if (!MayChangeTheGame())
        return Base::CString(u"Cheating is disabled");
    Bedrox::CInFile file;
    if (file.OpenTry(StageFilePath(), nullptr, 0x80000) != Bedrox::FE_OK)
        return Base::CString(u"open file failed");
    Base::CDualInBuffer buffer;
    // A file cut short or a record of an unknown kind throws; the console reports it as a failure.
    bool bOk = false;
    try
    {
        // If either call throws, bOk keeps its false. Only Base::CError is caught here; another
        // exception passes on to the caller.
        buffer.Load(file);
        bOk = CSerializer::TheSerializer().Load(buffer);
    }
    catch (const Base::CError&)
    {
    }
    // Returning here keeps FinishLoadedWorkers from running after a load that failed.
    if (!bOk)
        return Base::CString(u"failed to load stage");
    // The game is running: the loaded units' tasks start now.
    CWorker::FinishLoadedWorkers();
    return Base::CString(u"done");
}

} // namespace

// Gives the one shared set of hooks, so a change also reaches commands that are already
// registered. The commands test a hook for null before they call it.
SConsoleHooks& ConsoleHooks()
{
    return s_hooks;
}

void RegisterUnitConsoleCommands(Base::CConsoleStore& store)
{
    store.AddCommand(Base::CString(u"UnitsMoving"), &CmdUnitsMoving);
}

void RegisterGameConsoleCommands(Base::CConsoleStore& store)
{
    store.AddCommand(Base::CString(u"ToggleMarkers"), &CmdToggleMarkers);
    store.AddCommand(Base::CString(u"Refinery"), &CmdPlaceYard<MO_TYPE(30)>);
    store.AddCommand(Base::CString(u"Warehouse"), &CmdPlaceYard<MO_TYPE(26)>);
    store.AddCommand(Base::CString(u"Recycler"), &CmdPlaceYard<MO_TYPE(29)>);
    store.AddCommand(Base::CString(u"Recruiter"), &CmdPlaceYard<MO_TYPE(32)>);
    store.AddCommand(Base::CString(u"Garage"), &CmdPlaceYard<MO_TYPE(66)>);
    store.AddCommand(Base::CString(u"Tower"), &CmdPlaceYard<MO_TYPE(34)>);
    store.AddCommand(Base::CString(u"ShowAll"), &CmdShowAll);
    store.AddCommand(Base::CString(u"HideAll"), &CmdHideAll);
    store.AddCommand(Base::CString(u"GiveTech"), &CmdCountUnits);
    store.AddCommand(Base::CString(u"GiveTechFlags"), &CmdCountUnits);
    store.AddCommand(Base::CString(u"GiveAttackFlags"), &CmdCountUnits);
    store.AddCommand(Base::CString(u"Level"), &CmdCountUnitsLevel);
    store.AddCommand(Base::CString(u"Player"), &CmdPlayer);
    store.AddCommand(Base::CString(u"Players"), &CmdPlayers);
    store.AddCommand(Base::CString(u"temp"), &CmdNothing);
    store.AddCommand(Base::CString(u"savegame"), &CmdSaveGame);
    store.AddCommand(Base::CString(u"text"), &CmdText);
    store.AddCommand(Base::CString(u"assert"), &CmdAssert);
    store.AddCommand(Base::CString(u"mapsize"), &CmdMapSize);
    store.AddCommand(Base::CString(u"cleargrunk"), &CmdClearGrunk);
    store.AddCommand(Base::CString(u"savestage"), &CmdSaveStage);
    store.AddCommand(Base::CString(u"loadstage"), &CmdLoadStage);
}

} // namespace Game
