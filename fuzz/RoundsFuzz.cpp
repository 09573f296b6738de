// The round decoder and the round executor over arbitrary bytes: a round message after its type
// byte, executed for two registered network players; and the same bytes read as a run of commands.
#include "FuzzSupport.h"
#include "Game/Game.h"
#include "Game/Players/Player.h"
#include "GameBase/TimeLine.h"
#include "Tethra/NetPlayer.h"
#include "Tethra/Round.h"
#include "Tethra/RoundCommands.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>

namespace
{

class CFuzzPlayer final : public Game::IGamePlayer
{
public:
    explicit CFuzzPlayer(int id) : m_id(id) {}
    int GetId() const override { return m_id; }
    const Base::CString& GetName() const override { return m_strName; }
    Game::IGameTeam* GetTeam() const override { return nullptr; }
    int GetRace() const override { return 0; }
    bool IsEliminated() const override { return false; }
    const Base::TList<Game::CUnit>& GetUnits() const override { return m_aUnits; }
    int GetCapturedFlagCount() const override { return 0; }
    int GetGoalCount() const override { return 0; }

private:
    int m_id;
    Base::TList<Game::CUnit> m_aUnits;
    Base::CString m_strName = Base::CString(u"fuzz");
};

void SetUpOnce()
{
    static bool s_bDone = false;
    if (s_bDone)
        return;
    s_bDone = true;
    FuzzSupport::EnterGameDataFolder();
    // Rounds run inside the game loop, where a launch creates the game. Until one does there is no
    // map, so the executor drops every tile command as off the map, as a client's does.
    Game::g_bInGameLoop = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzSupport::SetUp();
    SetUpOnce();
    if (size > 70000)
        return 0;
    CFuzzPlayer* apPlayers[2] = {new CFuzzPlayer(1), new CFuzzPlayer(2)};
    for (CFuzzPlayer* pPlayer : apPlayers)
        Tethra::CreateNetPlayer(pPlayer);
    {
        Base::CInBuffer in(data, int(size));
        Tethra::CRoundQueue queue;
        while (in.GetBytesLeft() > 0 && queue.ReceiveRoundMessage(in))
        {
        }
        queue.ExecuteRoundsThrough(queue.GetNewestTick());
    }
    {
        Base::CInBuffer in(data, int(size));
        Tethra::SRoundCommand cmd;
        while (in.GetBytesLeft() > 0 && Tethra::ReadRoundCommand(in, cmd) == Tethra::RCR_OK)
        {
        }
    }
    Tethra::DestroyAllNetPlayers();
    for (CFuzzPlayer* pPlayer : apPlayers)
        pPlayer->FlagForDeletion();
    // A game an input launched goes with it: the next input starts before any launch again.
    if (Game::CGame::IsGameLaunched())
        Game::CGame::DestroyGame(Base::CString(u"fuzz input done"), false);
    Game::CGameObj::FlushGarbage();
    return 0;
}
