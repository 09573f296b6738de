// Feeds arbitrary bytes to the worker loader as a saved worker record, then restores and clears
// the loaded tasks: a corrupt record must end in "invalid save file" (for a production task on a
// worker that is no factory's, "save file invalid FDF7IU"; for a service task on a worker that is
// no healer's, "invalid save file LUF799") or a readable queue, never in a crash or a leak. The
// peon's tasks on a worker that is no peon-carrying unit's also end in "invalid save file LUF799".
// A tunnel walk or transporter task whose gate, unit or transporter is gone loads nothing.
#include "FuzzSupport.h"
#include "Game/Combat/Healer.h"
#include "Game/Economy/PeonImpl.h"
#include "Game/Movement/EnterTunnelTask.h"
#include "Game/Structures/Factory.h"
#include "Game/Units/Chieftain.h"
#include "Game/Units/FreezeTask.h"
#include "Game/Units/Transporter.h"
#include "GameBase/TimeLine.h"
#include "GameBase/Worker.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"

#include <cstddef>
#include <cstdint>

namespace
{

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    Game::g_bInGameLoop = 1;
    Game::CWorker::RegisterTaskLoaders();
    // The production task's loader: a plain worker is no factory's, so its records are refused.
    Game::CFactory::InitFactoryModule();
    // The unit tasks a bare worker can hold: a freeze or halt whose unit is missing fails the load.
    Game::CWorker::RegisterTaskLoader(Game::TK_FREEZE, &Game::CFreezeTask::Load);
    Game::CWorker::RegisterTaskLoader(Game::TK_HALT, &Game::CFreezeTask::Load);
    // The peon's tasks: a bare worker carries no peon, so their records are refused.
    Game::InitPeonModule();
    // The service tasks: a bare worker is no healer's, so their records are refused.
    Game::CTaskService::RegisterLoaders();
    // The Chieftain's levitation tasks (kinds 15 and 16) load on any worker.
    Game::CChieftainImpl::RegisterTaskLoaders();
    // The tunnel walk and the transporter's tasks: their gate, unit or transporter is never there,
    // so they load nothing.
    Game::CEnterTunnelTask::RegisterLoader();
    Game::CTransporterImpl::RegisterTaskLoaders();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cbData)
{
    FuzzSupport::SetUp();
    SetUpOnce();
    Base::CDualOutBuffer record;
    record.PutBytes(pData, int(cbData));
    Base::CDualInBuffer in(record);
    Game::CWorker worker;
    try
    {
        worker.InitWorker(&in);
        Game::CWorker::FinishLoadedWorkers();
        Game::g_pTimeLine->Advance(3);
    }
    catch (const Base::CError&)
    {
        Game::CWorker::DiscardLoadedWorkers();
    }
    worker.ClearTasks(true);
    Game::CGameObj::FlushGarbage();
    return 0;
}
