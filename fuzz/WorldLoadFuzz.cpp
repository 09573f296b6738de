// Reads outside bytes as the world model's saved records on a small map with a few objects: the
// first byte picks the reader. Loaded events are run for a while, so that what they name (objects,
// tiles) is looked up for real.
#include "FuzzSupport.h"
#include "FuzzWorld.h"
#include "Game/World/GameTile.h"
#include "Game/World/LastSeenObj.h"
#include "Game/World/Map.h"
#include "Game/World/MapObj.h"
#include "Game/SimpleEvents.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>

namespace
{

using FuzzWorld::CFuzzObj;

void MakeWorld()
{
    if (!Game::g_pTimeLine)
        Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    ++Game::g_bInGameLoop;
    Game::CMapObj::ResetMapObjRegistry();
    Game::CreateMap(Base::TVector2D<int>(16, 16));
    for (int i = 0; i < 4; ++i)
    {
        CFuzzObj* pObj = new CFuzzObj();
        const Game::SCreateParams params(Game::MO_WALL, i * 17, nullptr);
        pObj->InitFromCreateParams(params);
        pObj->OnFinishMapObjInit(Game::SFinishInitParams{&params, false});
    }
    Game::CreateSimpleEvents();
}

void DestroyWorld()
{
    Game::g_pTimeLine->Clear();
    Game::DestroySimpleEvents();
    Game::CMapObj::DestroyRegisteredMapObjs();
    Game::CGameObj::FlushGarbage();
    Game::DestroyMap();
    --Game::g_bInGameLoop;
}

void ReadOneStep(Base::CInStream& in, int nReader)
{
    switch (nReader % 3)
    {
    case 0:
        Game::g_pSimpleEvents->LoadEvents(in);
        Game::g_pTimeLine->Advance(40);
        break;
    case 1:
    {
        Game::STileIndex ti(in);
        if (ti.IsOnMap())
            ti.GetGameTile()->IsEmpty();
        break;
    }
    default:
    {
        Game::CLastSeenObj* pRecord = new Game::CLastSeenObj();
        pRecord->Load(in);
        pRecord->GetTile();
        pRecord->CalcAltitude();
        pRecord->GetRealGameMapObj();
        pRecord->Destroy();
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    MakeWorld();
    Base::CInBuffer in(pData, int(cb));
    for (int cSteps = 0; cSteps < 16 && !in.HasError() && in.GetBytesLeft() > 0; ++cSteps)
    {
        const int nReader = in.GetUChar();
        try
        {
            ReadOneStep(in, nReader);
        }
        catch (const Base::CError&)
        {
            // Refused input: the reader said so, nothing else to check.
        }
    }
    DestroyWorld();
    return 0;
}
