// The client's frame: messages, rounds executed in order, and the game between them.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

void CGameClient::UpdateFrame(int ticks)
{
    if (m_bLocalServer && ticks > c_cMaxLocalTicksPerFrame)
    {
        BASE_TRACE(
            11, 3,
            u"ticksElapse=%d; as the Local Server, we are probably falling behind, so let's temporarily "
            u"force a slower paced game.\n",
            ticks);
        ticks = c_cMaxLocalTicksPerFrame;
    }
    // A mission's fast forward: at most a frame's worth more per frame, since the game advances
    // fewer than 100000 ticks in one update; the rest waits for the next frames.
    if (m_cExtraTicks > 0)
    {
        const int cExtra = m_cExtraTicks < c_cMaxExtraTicksPerFrame ? m_cExtraTicks : c_cMaxExtraTicksPerFrame;
        ticks += cExtra;
        m_cExtraTicks -= cExtra;
    }
    if (Bedrox::g_pApp && Bedrox::g_pApp->IsShuttingDown())
        return;
    if (m_bHost && !Game::CGame::IsGameLaunched() &&
        (!m_bSettingsSent || m_msFrame - m_msSettingsCheck > c_msSettingsCheck))
        RunHostSettingsCheck();

    // The messages of a local server arrive as it sends them, so only a remote session is polled.
    if (!m_bLocalServer && !m_bIsReplayingRecording)
        CNetClientBase::Update();
    float fBehind = float(m_ticksPacer - Game::CGame::GetGameTime() - 1);
    if (fBehind < 0.0f)
        fBehind = 0.0f;
    m_fBehindAverage = fBehind * 0.995f + m_fBehindAverage * 0.005f;

    uint32_t msNow = Bedrox::GetTime();
    m_msFrame = msNow;
    if (msNow - m_msOneSecond > c_msOneSecond)
    {
        m_msOneSecond = msNow;
        m_fBehindPerSecond = m_fBehindAverage;
    }
    if (msNow - m_msKeepAlive > c_msKeepAlive)
    {
        if (Game::CGame::IsGameLaunched())
        {
            m_pOutbox->PutUChar(MSG_KEEP_ALIVE);
            m_pOutbox->PutInt(Game::CGame::GetGameTime());
            Send();
        }
        m_msKeepAlive = msNow;
    }
    if (ticks > 0)
    {
        if (m_bIsReplayingRecording)
            ShowReplayChat(msNow);
        int ticksTarget;
        if (m_bLocalServer || m_bIsReplayingRecording)
        {
            ticksTarget = Game::CGame::GetGameTime() + (IsPaused() ? 0 : ticks);
            if (m_bIsReplayingRecording)
                ticksTarget = LimitReplayTarget(ticksTarget, m_ticksPlayUntil, m_ticksGameLaunched);
            m_ticksPacer = ticksTarget;
        }
        else
            ticksTarget = CalcPacedTarget(Game::CGame::GetGameTime(), ticks, m_fBehindAverage, m_fPacerRate,
                                          m_ticksPacer, Base::g_randnumgen);
        if (m_bInGame)
            ExecuteRoundsAndAdvance(ticksTarget);
        if (m_bIsReplayingRecording)
            CheckReplayFinished(msNow);
    }
    if (g_pLocalServer)
        g_pLocalServer->Update();
    WatchSessionSocket();
}

bool CGameClient::IsHeldByServer() const
{
    if (m_bLocalServer || m_bIsReplayingRecording || !m_bInGame || !Game::CGame::IsGameLaunched())
        return false;
    // The paced target never reaches the pacer: at one short of it no tick can run.
    return Game::CGame::GetGameTime() >= m_ticksPacer - 1;
}

// The socket is watched anew after every update, as the update may have opened, closed or
// filled it; a message that arrives at any time after the update's last read then ends the wait.
void CGameClient::WatchSessionSocket()
{
    bool bWrite = false;
    int fd = m_bLocalServer || m_bIsReplayingRecording ? -1 : GetWakeDescriptor(bWrite);
    if (m_hSessionWake == Bedrox::INVALID_HANDLE_VALUE)
    {
        if (fd < 0 || !Bedrox::g_pApp)
            return;
        m_hSessionWake = Bedrox::g_pApp->CreateWaitEvent(true);
    }
    m_hSessionWake->WatchDescriptor(fd, bWrite);
}

void CGameClient::ExecuteRoundsAndAdvance(int ticksTarget)
{
    Game::CGame::OnBeginGameLoop();
    while (!m_aRounds.IsEmpty() && m_aRounds[0] && !m_bGameLoaded && m_bInGame)
    {
        IRound* pRound = m_aRounds[0];
        int ticksRound = pRound->GetTicksDestined();
        if (ticksRound != -1 && ticksRound >= ticksTarget && Game::CGame::IsGameLaunched())
        {
            AdvanceGameTo(ticksTarget);
            break;
        }
        if (ticksRound > Game::CGame::GetGameTime() && Game::CGame::IsGameLaunched())
        {
            AdvanceGameTo(ticksRound);
            if (m_pPlayback && Game::CGame::GetGameTime() < ticksRound)
                break; // playback stopped at a checkpoint that differed
        }
        if (Game::CGame::IsGameLaunched() && Game::CGame::GetGameTime() != ticksRound)
        {
            // A round the game has passed cannot run: the games would part.
            OnBadRound(ticksRound);
            break;
        }
        m_mapRounds.erase(ticksRound);
        m_aRounds.RemoveAt(0);
        m_ticksExecuted = ticksRound;
        pRound->Execute();
    }
    Game::CGame::OnEndGameLoop();
    if (m_bGameLoaded)
    {
        m_bGameLoaded = false;
        return;
    }
    if (!m_bInGame)
        return;
    if (Game::CGame::IsGameLaunched() && !m_bEntered)
        OnEnteredGame();
    Game::CGame::OnBeginGameLoop();
    if (!g_pLocalServer)
        AdvanceGameTo(ticksTarget);
    else if (g_pLocalServer->IsGameInProgress() && Game::CGame::GetGameTime() < ticksTarget)
    {
        BASE_ASSERT_TEXT(m_aRounds.IsEmpty(), "m_aRounds.IsEmpty()");
        Game::CGame::UpdateGame(ticksTarget - Game::CGame::GetGameTime());
    }
    Game::CGame::OnEndGameLoop();
}

void CGameClient::AdvanceGameTo(int ticksTo)
{
    if (!m_pPlayback)
    {
        if (ticksTo > Game::CGame::GetGameTime())
            Game::CGame::UpdateGame(ticksTo - Game::CGame::GetGameTime());
        return;
    }
    // A viewer goes from checkpoint to checkpoint, so that a checksum that differs stops the game
    // right after the tick it belongs to (the game time is then one past it).
    while (Game::CGame::GetGameTime() < ticksTo && Game::CGame::GetGameTime() < m_ticksPlayUntil - 1)
    {
        int ticksNow = Game::CGame::GetGameTime();
        int ticksCheckpoint =
            (ticksNow + c_ticksChecksumInterval - 1) / c_ticksChecksumInterval * c_ticksChecksumInterval;
        Game::CGame::UpdateGame(std::min(ticksTo, ticksCheckpoint + 1) - ticksNow);
        if (Game::CGame::GetGameTime() == ticksNow)
            break;
    }
}

void CGameClient::OnPacerMessage(int tick)
{
    m_ticksPacer = tick;
    uint32_t x = (m_msFrame - m_msLastPacer) / 10;
    m_msLastPacer = m_msFrame;
    if (x >= 16 && x <= (m_fPacerRate == 75.0f ? 1200u : 600u))
        m_fPacerRate = m_fPacerRate * 0.97f + float(x) * 0.03f;
}

void CGameClient::ReceiveRound(Base::CInStream& in)
{
    if (!m_bFirstRound)
        m_bFirstRound = true;
    int ticksDestined = 0;
    int cb = 0;
    int ticksPrevious = m_ticksLastRound;
    if (!ReadRoundHeader(in, m_ticksLastRound, ticksDestined, cb))
    {
        ReportRoundBadData(m_strPlayerName);
        CloseSession();
        return;
    }
    if (m_bRecording && cb >= 0 && in.EnsureData(cb))
        RecordRound(m_replay, ticksPrevious, ticksDestined, in.Peek(), cb,
                    [this] { return ReplayEndTick(); });
    // A round for a tick already run (or the game has passed) would run twice or not at all.
    if (ticksDestined <= m_ticksExecuted ||
        (Game::CGame::IsGameLaunched() && ticksDestined < Game::CGame::GetGameTime()))
    {
        OnBadRound(ticksDestined);
        return;
    }
    m_ticksLastRound = ticksDestined;
    if (ticksDestined >= 0)
        m_ticksPacer = ticksDestined - 1;
    IRound* pRound;
    auto it = m_mapRounds.find(ticksDestined);
    if (it != m_mapRounds.end())
    {
        IRound* pOld = it->second;
        m_mapRounds.erase(it);
        for (int i = 0; i < m_aRounds.Count(); ++i)
            if (m_aRounds[i] == pOld)
            {
                m_aRounds.RemoveAt(i);
                break;
            }
        pRound = pOld->AttachGameInput(in, cb, ticksDestined);
    }
    else
        pRound = CreateRound(in, cb, ticksDestined);
    if (pRound)
        InsertRound(pRound);
}

void CGameClient::InsertRound(IRound* pRound)
{
    int ticksDestined = pRound->GetTicksDestined();
    if (ticksDestined > m_ticksPlayUntil)
        m_ticksPlayUntil = ticksDestined;
    int i = m_aRounds.Count();
    while (i > 0 && m_aRounds[i - 1]->GetTicksDestined() > ticksDestined)
        --i;
    m_aRounds.InsertAt(pRound, i);
    m_mapRounds[ticksDestined] = pRound;
}

void CGameClient::DropRounds()
{
    for (int i = m_aRounds.Count(); i-- > 0;)
        m_aRounds[i]->Destroy();
    m_aRounds.RemoveAll();
    m_mapRounds.clear();
}

void CGameClient::OnBadRound(int ticksDestined)
{
    BASE_TRACE(11, 1, u"Round for tick %d arrived at game time %d, after the last round run (%d)\n",
               ticksDestined, Game::CGame::GetGameTime(), m_ticksExecuted);
    OnNetworkDataError();
    CloseSession();
}

} // namespace Tethra
