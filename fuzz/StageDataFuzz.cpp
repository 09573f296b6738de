// Reads outside bytes as stage data (a dual buffer: byte part, then bit part) into a real game of
// two players, numbered 1 and 2 in the mission: scenery, pile structures, plain piles, pipes, sites
// and the players' buildings, gates and units are rebuilt by their own loaders; the other world
// objects, which have no loader in the game yet, read their own bytes. What a load made is
// destroyed again before the next input.
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "Game/Combat/Attacker.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "Game/StageData.h"
#include "GameBase/Worker.h"
#include "Game/World/MapObj.h"
#include "base/Stream.h"
#include "outside/Base/Error.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace
{

using FuzzWorld::CFuzzObj;

Game::CMapObj* CreateObject(const Game::SStageLoadParams& params)
{
    if (Game::PFN_CREATE_STAGE_OBJECT pfnCreate = Game::CSerializer::GetObjectCreator(params.type))
        return pfnCreate(params);
    CFuzzObj* pObj = new CFuzzObj();
    const Game::SCreateParams create(params.type, params.ti, params.pPlayer);
    pObj->InitFromCreateParams(create);
    pObj->OnFinishMapObjInit(Game::SFinishInitParams{&create, false});
    const int cb = params.pIn->GetUChar() % 8;
    params.pIn->Skip(cb);
    params.pIn->GetBits().GetBits(cb);
    return pObj;
}

// The game that the stage tests write their stages in: the same seed, map and players.
void MakeGameOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    FuzzSupport::EnterGameDataFolder();
    using Game::g_gsGameSettings;
    g_gsGameSettings = Game::SGameSettings();
    g_gsGameSettings.core.nSeed = 4321;
    for (int i = 0; i < 2; ++i)
    {
        Game::SGameSettings::SPlayer slot;
        slot.strName = i == 0 ? u"Me" : u"Ann";
        slot.iTeam = uint8_t(i);
        slot.idPlayer = uint8_t(i + 1);
        slot.iRace = 0;
        g_gsGameSettings.aPlayers.Add(slot);
    }
    Game::CGame::InitGameModule(nullptr);
    Game::CGame::OnBeginGameLoop();
    Game::CGame::CreateGame(g_gsGameSettings, u"Me", true, false);
    Game::CGame::OnEndGameLoop();
    Game::g_aPlayers[0]->SetMissionSlot(1);
    Game::g_aPlayers[1]->SetMissionSlot(2);
    Game::CSerializer::Hooks().pfnCreateObject = &CreateObject;
    // The game lives until the process ends: at exit the statics it would need are gone.
}

// Destroys every object newer than the identifier; pile structures leave piles behind, which
// the next pass takes.
void DestroyObjectsAfter(int idLast)
{
    for (int nPass = 0; nPass < 4; ++nPass)
    {
        std::vector<Game::CMapObj*> aNew;
        for (Base::THashMap<Game::CMapObj*, int>::Itr it(Game::g_aMapObjs); Game::CMapObj** pp = it.Current();
             it.Next())
            if ((*pp)->GetId() > idLast && !(*pp)->IsDestroyed())
                aNew.push_back(*pp);
        for (Game::CMapObj* pObj : aNew)
            if (!pObj->IsDestroyed())
                pObj->Destroy();
    }
    Game::CGameObj::FlushGarbage();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    MakeGameOnce();
    Game::CGame::OnBeginGameLoop();
    const int idLast = Game::CMapObj::GetLastMapObjId();
    Base::CInBuffer raw(pData, int(cb));
    try
    {
        Base::CDualInBuffer in;
        in.Load(raw);
        Game::CSerializer::TheSerializer().Load(in);
    }
    catch (const Base::CError&)
    {
        // A dual buffer whose sizes do not fit the input is refused before the stage is read.
    }
    // The game never starts here, so the loaded units' tasks, kept for its start, go unstarted.
    Game::CWorker::DiscardLoadedWorkers();
    DestroyObjectsAfter(idLast);
    // The game never ticks, so the scans its tick would run let go of the objects just destroyed
    // here: held to the end of the process they would be freed after what they need is gone.
    Game::CAttacker::ScanPendingAttackers();
    Game::CGameObj::FlushGarbage();
    Game::CGame::OnEndGameLoop();
    return 0;
}
