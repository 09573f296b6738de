// A hosted server game instance with fake connections: each connection records the messages the
// server sends it; the sink's clock and tick are set by the test.
#pragma once

#include "GameBase/GameSettings.h"
#include "Tethra/Messages.h"
#include "Tethra/ServerGameInstance.h"
#include "outside/Wirra/NetString.h"
#include "outside/Wirra/Wirra.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace TethraTest
{

struct SMessage
{
    // The first written byte, read as unsigned, so it lies in 0 to 255 and a type such as 200 does
    // not turn negative where char is signed.
    int nType;
    std::string strFields;
};

class CRecordingOutbox final : public Wirra::IOutbox
{
public:
    bool Send() override
    {
        // An empty buffer records nothing; without this check byte 0 would be read from it and the
        // length, 0 - 1, would wrap to a huge size_t.
        if (GetWrittenSize() > 0)
            aMessages.push_back(SMessage{uint8_t(GetFrontConst()[0]),
                                         std::string(GetFrontConst() + 1, size_t(GetWrittenSize() - 1))});
        // The next message has to start empty, or its record would begin with the bytes of this
        // one.
        Reset();
        return true;
    }
    bool SendTimed(int, int) override { return Send(); }
    // The outbox is a member of its connection and goes with it, so there is nothing to delete
    // here.
    void Destroy() override {}

    std::vector<SMessage> aMessages;
};

class CFakeConnection final : public Wirra::IConnection
{
public:
    bool IsServer() const override { return false; }
    Wirra::IOutbox* GetOutbox() override { return &outbox; }
    int GetLatencyMs() const override { return 40; }
    bool IsGone() const override { return bClosed; }
    void Close() override { bClosed = true; }

    // The messages of a type received so far.
    std::vector<SMessage> Received(int nType) const
    {
        std::vector<SMessage> a;
        for (const SMessage& m : outbox.aMessages)
            if (m.nType == nType)
                a.push_back(m);
        return a;
    }
    // The ids of the net strings received as messages 79 and 80.
    std::vector<int> NetStringIds() const
    {
        std::vector<int> a;
        for (const SMessage& m : outbox.aMessages)
            if (m.nType == Tethra::MSG_NET_STRING || m.nType == Tethra::MSG_NET_STRING_PRIVATE)
            {
                Base::CInBuffer in(m.strFields.data(), int(m.strFields.size()));
                a.push_back(Wirra::CNetString(in).GetId());
            }
        return a;
    }
    bool HasNetString(int id) const
    {
        for (int n : NetStringIds())
            if (n == id)
                return true;
        return false;
    }

    CRecordingOutbox outbox;
    bool bClosed = false;
};

class CFakeSink final : public Tethra::IServerGameInstanceSink
{
public:
    int GetServerTick() override { return tick; }
    uint32_t GetTimeMs() override { return ms; }
    void OnServerText(const Base::CString& str) override { aTexts.push_back(str.ToUTF8().c_str()); }
    void OnGameEnded() override { ++cEnded; }
    // Keeps only the first list; the second list and both flags are dropped. Names pile up over
    // several results, while cResults counts each call, even one without winners.
    void OnGameResult(const Base::TStack<Base::CString>& aWon, const Base::TStack<Base::CString>&, bool,
                      bool) override
    {
        for (int i = 0; i < aWon.Count(); ++i)
            aWinners.push_back(aWon[i].ToUTF8().c_str());
        ++cResults;
    }

    int tick = 0;
    uint32_t ms = 1000;
    std::vector<std::string> aTexts;
    int cEnded = 0;
    int cResults = 0;
    std::vector<std::string> aWinners;
};

inline std::string Bytes(std::initializer_list<int> a)
{
    // Each number is cut to its low byte: 300 becomes 44 and -1 becomes 255.
    std::string s;
    for (int n : a)
        s += char(uint8_t(n));
    return s;
}

inline std::string Int32(int n)
{
    std::string s(4, '\0');
    // Lowest byte first: 258 gives 2, 1, 0, 0. The cast to unsigned makes -1 give four bytes of
    // 255.
    for (int i = 0; i < 4; ++i)
        s[size_t(i)] = char(uint8_t(uint32_t(n) >> (8 * i)));
    return s;
}

class CHostedGame
{
public:
    CHostedGame()
    {
        gs.core.cMaxTeams = 2;
        gs.core.cMaxPlayers = 32;
        pServer = Tethra::CreateServerGameInstance(&sink, gs, u"Host");
    }
    // The server goes first, while the sink, settings and connections it was given still exist;
    // the members are destroyed after this body.
    ~CHostedGame() { pServer->Destroy(); }

    // A player on a new fake connection; the first added is the designated host.
    Tethra::CServerPlayer* Join(const char16_t* pszName, std::initializer_list<int> aHistory = {-1, -1, -1})
    {
        // Held by pointer so that the address given to the server stays valid when the vector
        // grows.
        aConnections.push_back(std::make_unique<CFakeConnection>());
        Tethra::SConnectionData data;
        data.strName = pszName;
        // Read before the new player is added below, so it is true for the first join alone.
        data.bHost = aPlayers.empty();
        int i = 0;
        for (int n : aHistory)
            data.anHistory[i++] = n;
        aPlayers.push_back(Tethra::CreateServerPlayer(pServer, aConnections.back().get(), data));
        return aPlayers.back();
    }
    CFakeConnection& Connection(int i) { return *aConnections[size_t(i)]; }

    bool Send(Tethra::CServerPlayer* p, int nType, const std::string& strFields = std::string())
    {
        Base::CInBuffer in(strFields.data(), int(strFields.size()));
        return pServer->OnMessage(p, nType, in);
    }

    // Launches at once and lets every player enter.
    void Launch()
    {
        // Teams alternate in join order: players 0 and 2 go on team 0, player 1 on team 1. The
        // entries are looked up in gs by player id, so the players must have joined before.
        for (size_t i = 0; i < aPlayers.size(); ++i)
            gs.FindPlayer(aPlayers[i]->GetPlayerID())->iTeam = uint8_t(i % 2);
        pServer->EnterGame();
        // A failed ASSERT leaves Launch only; the calling test runs on.
        ASSERT_TRUE(pServer->IsLaunched());
        for (Tethra::CServerPlayer* p : aPlayers)
            Send(p, Tethra::MSG_ENTERED_GAME);
        ASSERT_TRUE(pServer->IsGameInProgress());
    }

    void Step(int ticks, uint32_t ms = 0)
    {
        // The whole jump is made before a single Update: Step(10) gives one update ten ticks
        // later, not ten updates. With ms left at 0 the clock stands still.
        sink.tick += ticks;
        sink.ms += ms;
        pServer->Update();
    }

    Game::SGameSettings gs;
    CFakeSink sink;
    Tethra::IServerGameInstance* pServer = nullptr;
    std::vector<std::unique_ptr<CFakeConnection>> aConnections;
    std::vector<Tethra::CServerPlayer*> aPlayers;
};

} // namespace TethraTest
