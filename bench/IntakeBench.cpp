// The server's round intake: client round commands checked field by field and stored in the
// sender's block, against an intake that checks only each payload's size before storing it.
#include "RatioReporter.h"

#include "GameBase/GameSettings.h"
#include "Tethra/Messages.h"
#include "Tethra/RoundCommands.h"
#include "Tethra/ServerGameInstance.h"
#include "base/Stream.h"
#include "outside/Base/Module.h"
#include "outside/Wirra/Wirra.h"

#include <string>
#include <vector>

namespace
{

class CBenchConnection final : public Wirra::IConnection
{
public:
    bool IsServer() const override { return false; }
    Wirra::IOutbox* GetOutbox() override { return Wirra::IOutbox::GetTheToilet(); }
    int GetLatencyMs() const override { return 50; }
    bool IsGone() const override { return false; }
    void Close() override {}
};

class CBenchSink final : public Tethra::IServerGameInstanceSink
{
public:
    int GetServerTick() override { return tick; }
    uint32_t GetTimeMs() override { return ms; }

    int tick = 0;
    uint32_t ms = 1;
};

struct SCommand
{
    int nType;
    std::string strPayload;
};

// What a player sends in a busy minute: selections, moves, orders, queues.
const std::vector<SCommand>& CommandMix()
{
    static const std::vector<SCommand> s_aMix = {
        {Tethra::MSG_SELECT_UNITS, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)},
        {Tethra::MSG_MOVE, std::string("\x10\x20", 2)},
        {Tethra::MSG_ORDER_AT_TILE, std::string("\x05\x10\x20", 3)},
        {Tethra::MSG_ORDER, std::string("\x05", 1)},
        {Tethra::MSG_QUEUE_UNIT, std::string("\x07", 1)},
        {Tethra::MSG_ATTACK, std::string("\xc9\x10", 2)},
        {Tethra::MSG_DESTROY_OBJECT, std::string("\x07\x00\x00\x00", 4)},
        {Tethra::MSG_FLEE, std::string()},
    };
    return s_aMix;
}

class CLaunchedGame
{
public:
    CLaunchedGame()
    {
        m_gs.core.cMaxTeams = 2;
        m_gs.core.cMaxPlayers = 8;
        m_pServer = Tethra::CreateServerGameInstance(&m_sink, m_gs, u"Host");
        for (int i = 0; i < 2; ++i)
        {
            Tethra::SConnectionData data;
            data.strName = i == 0 ? u"Host" : u"Bob";
            data.bHost = i == 0;
            m_apPlayers[i] = Tethra::CreateServerPlayer(m_pServer, &m_aConnections[i], data);
            m_gs.FindPlayer(m_apPlayers[i]->GetPlayerID())->iTeam = uint8_t(i);
        }
        m_pServer->EnterGame();
        for (Tethra::CServerPlayer* p : m_apPlayers)
        {
            Base::CInBuffer none(nullptr, 0);
            m_pServer->OnMessage(p, Tethra::MSG_ENTERED_GAME, none);
        }
    }
    ~CLaunchedGame() { m_pServer->Destroy(); }

    void Send(const SCommand& cmd)
    {
        Base::CInBuffer in(cmd.strPayload.data(), int(cmd.strPayload.size()));
        m_pServer->OnMessage(m_apPlayers[1], cmd.nType, in);
    }
    // A round takes what was stored, so the block never outgrows its limit.
    void CutRound()
    {
        m_sink.tick += 1;
        m_pServer->Update();
    }

private:
    Game::SGameSettings m_gs;
    CBenchSink m_sink;
    Tethra::IServerGameInstance* m_pServer = nullptr;
    CBenchConnection m_aConnections[2];
    Tethra::CServerPlayer* m_apPlayers[2] = {};
};

void BM_CheckedIntake(benchmark::State& state)
{
    CLaunchedGame game;
    const std::vector<SCommand>& aMix = CommandMix();
    for (auto _ : state)
    {
        for (const SCommand& cmd : aMix)
            game.Send(cmd);
        game.CutRound();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(aMix.size()));
}

// The size-only intake: a payload within its type's size limit is stored as it came.
void BM_SizeOnlyIntake(benchmark::State& state)
{
    CLaunchedGame game; // the same rounds are cut, of empty blocks
    Base::COutBuffer block(4096);
    const std::vector<SCommand>& aMix = CommandMix();
    for (auto _ : state)
    {
        for (const SCommand& cmd : aMix)
        {
            Base::CInBuffer in(cmd.strPayload.data(), int(cmd.strPayload.size()));
            int cb = in.GetBytesLeft();
            int cbMax = cmd.nType == Tethra::MSG_SELECT_UNITS ? 1024 : 8;
            if (cb > cbMax)
                continue;
            block.PutUChar(uint8_t(cmd.nType));
            if (cmd.nType == Tethra::MSG_SELECT_UNITS)
                block.PutCompressedInt(uint32_t(cb));
            block.PutBytes(in.Peek(), cb);
            in.Skip(cb);
        }
        benchmark::DoNotOptimize(block.GetFrontConst());
        block.Reset();
        game.CutRound();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(aMix.size()));
}

BENCHMARK(BM_CheckedIntake)->Name("RoundIntake/grunk");
BENCHMARK(BM_SizeOnlyIntake)->Name("RoundIntake/baseline");

} // namespace

int main(int argc, char** argv)
{
    const int nResult = RunBenchmarksWithRatios(argc, argv);
    // The static pools check at exit that Base has been shut down, as the program does.
    Base::DeInitBaseModule();
    return nResult;
}
