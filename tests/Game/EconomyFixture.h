// The economy tests' fixture: the structure fixture with rows of pipes, buildings on them and a
// front end that records what the economy tells it.
#pragma once

#include "EconomyTestSupport.h"
#include "Game/Economy/PipeNetwork.h"
#include "Game/Economy/PowerPlant.h"
#include "Game/GameSinks.h"
#include "Game/Players/Player.h"
#include "Game/Players/Team.h"
#include "GameBase/Balance.h"
#include "Structures/StructureTestSupport.h"

#include <string>
#include <vector>

namespace EconomyTest
{

class CRecordingGFX final : public Game::IGFXGameSink
{
public:
    void ShowChatText(const Base::CString& str) override { aChat.push_back(str.ToUTF8().c_str()); }
    void ShowPlayerMessage(const Base::CString& str, int, bool) override { aMessages.push_back(str.ToUTF8().c_str()); }
    void OnLowStorageWarning(const void* p) override { apLowStorage.push_back(p); }
    void OnLowPowerWarning(const void* p) override { apLowPower.push_back(p); }

    std::vector<std::string> aChat, aMessages;
    std::vector<const void*> apLowStorage, apLowPower;
};

class CEconomyFixture : public StructureTest::CStructureFixture
{
protected:
    void SetUp() override
    {
        CStructureFixture::SetUp();
        Game::CPipeNetwork::InstallEventHandlers();
        m_pOldSink = Game::g_psinkGFX;
        Game::g_psinkGFX = &m_gfxRecorded;
        // A teammate of player 1, of the other race.
        m_pMate = m_pTeam1->CreatePlayer(Game::RT_MUTANT, Base::CString(u"Mate"), false, 3);
    }
    void TearDown() override
    {
        Game::g_psinkGFX = m_pOldSink;
        Game::g_pInteractivePlayer = nullptr;
        Game::g_pInteractiveTeam = nullptr;
        CStructureFixture::TearDown();
    }

    // A pipe on every tile of the row.
    void LayRow(int x0, int x1, int y)
    {
        for (int x = x0; x <= x1; ++x)
            Game::CPipe::CreateAt(Tile(x, y), nullptr);
    }
    // A building type of one tile that needs power and no site, and stores nothing.
    // Not one of the kinds with classes of their own: storage, towers, upgrade buildings, remote
    // viewing.
    static bool IsPlainKind(Game::MO_TYPE t)
    {
        using namespace Game;
        if ((t >= MO_WAREHOUSE && t <= MO_LASER_TOWER) || (t >= MO_UPGRADE_START && t <= MO_UPGRADE_END))
            return false;
        for (MO_TYPE other : {MO_WATCH_TOWER, MO_FLAME_TOWER, MO_FLAK_TOWER, MO_REMOTE_VIEWING, MO_MUTANT_TECH_CENTER,
                              MO_HUMAN_TECH_CENTER, MO_CLOAKING_LAMP})
            if (t == other)
                return false;
        return true;
    }

    static Game::MO_TYPE OneTileConsumerType()
    {
        for (int t = Game::MO_BUILDING_START; t <= Game::MO_BUILDING_END; ++t)
        {
            const Game::SStructureBalance* p = Game::g_balance.FindStructure(Game::MO_TYPE(t));
            if (p && p->m_aExtensionLayout.Count() == 0 && p->moSiteNeeded == Game::MO_UNKNOWN &&
                p->m_aPowerRequirement > 0 && p->m_aDesigns.IsEmpty() && p->m_aResearch.IsEmpty() &&
                IsPlainKind(Game::MO_TYPE(t)))
                return Game::MO_TYPE(t);
        }
        return Game::MO_UNKNOWN;
    }

    CRecordingGFX m_gfxRecorded;
    Game::IGFXGameSink* m_pOldSink = nullptr;
    Game::CPlayer* m_pMate = nullptr;
};

} // namespace EconomyTest
