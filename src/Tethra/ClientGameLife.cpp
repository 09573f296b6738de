// The launch, the game's life and its end; pauses.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

CCommandSender& CGameClient::GetCommandSender()
{
    constexpr int c_nGameTypeFootball = 3;
    m_sender.SetOutbox(m_pOutbox);
    m_sender.SetLocalPlayer(m_pPlayer);
    m_sender.SetReplaying(m_bIsReplayingRecording);
    m_sender.SetHost(m_bHost);
    m_sender.SetFootballGame(Game::CGame::GameSettings()->core.nGameType == c_nGameTypeFootball);
    return m_sender;
}

void CGameClient::SubmitDeleteDesign(const Game::CDesign* pDesign)
{
    if (pDesign)
        GetCommandSender().SubmitDeleteDesign(pDesign->GetId());
}

void CGameClient::OnLaunchingGame()
{
    m_sender.Reset();
    m_ticksGameLaunched = Game::CGame::GetGameTime();
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        SPlayerSlot& slot = gs.aPlayers[i];
        int nState = slot.playerState;
        if (!slot.bComputer && (nState == 0 || nState == 3 || nState == 4 || nState == 5))
            slot.playerState = m_bIsReplayingRecording ? SPlayerSlot::PS_PLAYING : SPlayerSlot::PS_LAUNCHING;
    }
}

void CGameClient::OnEnteredGame()
{
    BASE_TRACE(11, 3, u"CGameClient::OnEnteredGame()\n");
    m_bEntered = true;
    SendEnteredGame();
    m_msLastPacer = m_msFrame;
}

void CGameClient::SendEnteredGame()
{
    m_pOutbox->PutUChar(MSG_ENTERED_GAME);
    Send();
}

void CGameClient::OnGameLoaded()
{
    BASE_TRACE(11, 3, u"CGameClient::OnGameLoaded()\n");
    m_ticksPacer = 0;
    m_bGameLoaded = true;
}

void CGameClient::OnGameOver(const Game::SGameSettings& gs, const Game::TTeamList& aWinners,
                             const Game::TTeamList&)
{
    m_ticksGameEnd = Game::CGame::GetGameTime();
    m_msGameEnd = Bedrox::GetTime();
    BASE_TRACE(11, 3, u"Game over at tick %d\n", m_ticksGameEnd);
    SendGameResult(gs, aWinners);
}

// The result for the server: whether this player's team won, and in a rated game every slot's
// score, so that the server can compare what the clients saw.
void CGameClient::SendGameResult(const Game::SGameSettings& gs, const Game::TTeamList& aWinners)
{
    if (m_bIsReplayingRecording || m_pOutbox == Wirra::IOutbox::GetTheToilet())
        return;
    bool bWon = m_pTeam && aWinners.Contains(m_pTeam);
    m_pOutbox->PutUChar(MSG_GAME_RESULT);
    m_pOutbox->PutUChar(bWon ? 1 : 0);
    m_pOutbox->PutUChar(1);
    if (gs.core.bRatedGame)
        for (int i = 0; i < gs.aPlayers.Count(); ++i)
        {
            const Game::IGamePlayerStats* pStats =
                Game::IGamePlayerStats::LookUpGamePlayerStats(gs.aPlayers[i].idPlayer);
            BASE_ASSERT_TEXT(pStats, "pPlayerStats");
            m_pOutbox->PutFloat(pStats ? pStats->GetScore(0) : 0.0f);
        }
    Send();
}

void CGameClient::OnPlayerRegistered(const Game::IGamePlayer* pPlayer)
{
    if (!pPlayer || pPlayer == Game::CGame::GetNeutralPlayer() ||
        INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        return;
    const SPlayerSlot* pSlot = FindSlot(pPlayer->GetId());
    if (pSlot && pSlot->bComputer)
        return;
    CreateNetPlayer(const_cast<Game::IGamePlayer*>(pPlayer));
}

void CGameClient::OnPlayerReplaced(const Game::IGamePlayer* pPlayer)
{
    BASE_ASSERT(!INetPlayer::LookUpNetPlayer(pPlayer->GetId()));
    CreateNetPlayer(const_cast<Game::IGamePlayer*>(pPlayer));
    if (EqualsIgnoringCase(pPlayer->GetName(), m_strPlayerName))
    {
        BASE_ASSERT_TEXT(m_pPlayer == nullptr, "m_pPlayer == NULL");
        m_pPlayer = pPlayer;
        m_pTeam = pPlayer->GetTeam();
    }
}

void CGameClient::OnPlayerDestroyed(const Game::IGamePlayer* pPlayer)
{
    // The player is flagged eliminated before it is destroyed; a network player still registered
    // for it (one that quit) goes now, so that none outlives its game player.
    if (INetPlayer* pNet = INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        pNet->Destroy();
    if (pPlayer == m_pPlayer)
        m_pPlayer = nullptr;
}

void CGameClient::OnPlayerEliminated(const Game::IGamePlayer* pPlayer)
{
    if (INetPlayer* pNet = INetPlayer::LookUpNetPlayer(pPlayer->GetId()))
        pNet->Destroy();
}

void CGameClient::OnInteractivePlayerCreated(const Game::IGamePlayer* pPlayer)
{
    m_pPlayer = pPlayer;
    m_pTeam = pPlayer ? pPlayer->GetTeam() : nullptr;
}

void CGameClient::TogglePause()
{
    // A viewer pauses its own playback; there is no server to ask.
    if (m_bIsReplayingRecording)
    {
        m_bPaused = !m_bPaused;
        return;
    }
    // A remote game's player who left or lost has no say in the pause.
    if (!m_bLocalServer && (!m_pPlayer || m_pPlayer->IsEliminated()))
        return;
    SendPause(!m_bPaused);
}

// Without a session to a game server the pause is this machine's own; through one, only a game of
// at most one person may be paused this way.
void CGameClient::SetPause(bool bPause)
{
    bool bSession = !m_bLocalServer && m_pOutbox != Wirra::IOutbox::GetTheToilet();
    if (!bSession)
    {
        m_bLocalPause = bPause;
        return;
    }
    if (CountHumanSlots() <= 1 && bPause != m_bPauseRequested)
        SendPause(bPause);
}

void CGameClient::SendPause(bool bPause)
{
    m_bPauseRequested = bPause;
    m_pOutbox->PutUChar(MSG_PAUSE);
    m_pOutbox->PutUChar(bPause ? 1 : 0);
    Send();
}

} // namespace Tethra
