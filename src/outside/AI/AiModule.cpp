#include "outside/AI/AiModule.h"

#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/World/GameMapObj.h"
#include "GameBase/GameSettings.h"

#include <map>
#include <memory>

namespace Ai
{

namespace
{

class CAiModuleSink final : public Game::IAiModuleSink
{
public:
    void OnGameCreated(const Game::SGameSettings&, Base::CDualInBuffer*) override { m_mapPlayers.clear(); }

    void OnPlayerCreated(const Game::IGamePlayer* pPlayer, const void* pSettingsSlot) override
    {
        if (!pPlayer || pPlayer->IsNeutral())
            return;
        const auto* pSlot = static_cast<const Game::SGameSettings::SPlayer*>(pSettingsSlot);
        const int iDifficulty = pSlot ? pSlot->iDifficulty : 2;
        const int iOrder = int(m_mapPlayers.size());
        m_mapPlayers[pPlayer->GetId()] = std::make_unique<CComputerPlayer>(pPlayer->GetId(), iDifficulty, iOrder);
    }

    void OnTick(int tick) override
    {
        for (auto& [id, pPlayer] : m_mapPlayers)
            pPlayer->Think(tick);
    }

    void OnAttackerEvent(const Game::IGameMapObj* pObj) override
    {
        const Game::IGamePlayer* pOwner = pObj ? pObj->GetGamePlayer() : nullptr;
        if (!pOwner)
            return;
        for (auto& [id, pPlayer] : m_mapPlayers)
        {
            const Game::CPlayer* pCpu = Game::CPlayer::LookUpPlayer(id);
            if (pCpu && pOwner != pCpu && pOwner->GetTeam() != pCpu->GetTeam() && !pOwner->IsNeutral())
                pPlayer->OnEnemyAttacker(pObj->GetId());
        }
    }

    void OnDestroyGame() override { KeepReports(); }

    std::vector<SComputerPlayerReport> GetReports() const
    {
        if (m_mapPlayers.empty())
            return m_aLastReports;
        std::vector<SComputerPlayerReport> a;
        for (const auto& [id, pPlayer] : m_mapPlayers)
            a.push_back({id, pPlayer->GetDifficulty(), pPlayer->GetStats()});
        return a;
    }

private:
    void KeepReports()
    {
        m_aLastReports = GetReports();
        m_mapPlayers.clear();
    }

    // By player id, so that every machine lets them think in the same order.
    std::map<int, std::unique_ptr<CComputerPlayer>> m_mapPlayers;
    std::vector<SComputerPlayerReport> m_aLastReports;
};

CAiModuleSink s_sink;
bool s_bUp = false;

} // namespace

void InitAIModule()
{
    Game::IAiModuleSink::SetActiveSink(&s_sink);
    s_bUp = true;
}

void DeinitAIModule()
{
    if (Game::g_psinkAi == &s_sink)
        Game::IAiModuleSink::SetActiveSink(nullptr);
    s_bUp = false;
}

bool IsAIModuleUp()
{
    return s_bUp;
}

Game::IAiModuleSink* GetAIModuleSink()
{
    return &s_sink;
}

std::vector<SComputerPlayerReport> GetComputerPlayerReports()
{
    return s_sink.GetReports();
}

} // namespace Ai
