// Reads outside bytes as a mission file the way a game does: the mission comes into being, the
// front end hands it the file (its own part first) and the mission loads its stages; the played
// stage's objectives show their texts and its first player list runs for up to 1000 ticks. A
// missing required element stops the load as the reader's error; nothing may run after it, and
// nothing may crash, assert or leak.
#include "FuzzSupport.h"
#include "Bedrox/XmlRead.h"
#include "Game/GameSinks.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/IMission.h"
#include "Game/Mission/Mission.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Mission/Objective.h"
#include "GameBase/GameSettings.h"
#include "GameBase/TimeLine.h"
#include "base/Stream.h"
#include "outside/GFX/MissionFile.h"

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace
{

class CThrowingXmlSink final : public Bedrox::IXmlReadSink
{
public:
    void OnError(Base::CString) override { throw std::runtime_error("mission file error"); }
};

class CFuzzFrontEnd final : public Game::IGFXGameSink
{
public:
    void OnMissionLoaded(Game::IMission* pMission, Game::SGameSettings& gs) override
    {
        CThrowingXmlSink sink;
        m_bLoaded = GFX::FillMission(*pMission, gs, *m_pBytes, Base::CString(u"fuzz.grumap"), &sink, nullptr);
    }

    const Base::CInBuffer* m_pBytes = nullptr;
    bool m_bLoaded = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    if (!Game::g_pTimeLine)
        Game::ITimeLine::Create();
    Game::g_pTimeLine->Reset();
    ++Game::g_bInGameLoop;

    const Base::CInBuffer bytes(pData, int(cb));
    CFuzzFrontEnd frontEnd;
    frontEnd.m_pBytes = &bytes;
    Game::IGFXGameSink* pOld = Game::g_psinkGFX;
    Game::g_psinkGFX = &frontEnd;
    Game::SGameSettings gs;
    gs.core.nMapType = Game::SGameSettings::MT_CUSTOM;
    // The stage to play comes from the first byte, so later stages are reached too.
    gs.core.mapInfo.iStage = cb > 0 ? pData[0] % 4 : 0;
    bool bRun = false;
    try
    {
        Game::CreateMissionIfNeeded(gs);
        bRun = frontEnd.m_bLoaded;
    }
    catch (const std::runtime_error&)
    {
    }
    auto* pMission = static_cast<Game::CMission*>(Game::g_pMission);
    // The objectives' texts are formats of the file's: each is shown once.
    if (bRun && pMission)
        for (int i = 0; i < pMission->GetObjectives().Count(); ++i)
        {
            pMission->GetObjective(i)->GetText();
            pMission->GetObjective(i)->GetMouseText();
        }
    if (bRun && pMission && !pMission->GetPlayerLists().IsEmpty())
    {
        Base::TRef<Game::CActionListThread> rThread = pMission->GetPlayerLists()[0]->StartThread(nullptr, 0);
        for (int i = 0; i < 1000 && rThread && !rThread->HasEnded(); ++i)
            Game::g_pTimeLine->Advance(1);
    }
    // The lists go with the mission, and a thread still waiting with its list.
    Game::DestroyMissionIfAny();
    Game::g_psinkGFX = pOld;
    Game::g_pTimeLine->Clear();
    --Game::g_bInGameLoop;
    return 0;
}
