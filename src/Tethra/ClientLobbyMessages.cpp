// The lobby's slots and choices as the server sends them.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// Applies the server's lobby and session messages to the player slots in the game settings and to
// this client's own flags. Most handlers read their fields, look the slot up by player id and
// change it in place; a message for an unknown id still consumes its fields but changes nothing.
// The bool handlers return true even then, so OnMessageArrives counts the message as handled. New
// settings and a removed slot can leave the client without a known host, and those two paths lead
// to RunHostCheck.
bool CGameClient::OnNewPlayerMessage(int, Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    SPlayerSlot slot;
    slot.Load(in);
    // A slot that was cut short, or that arrives when the table is full, is dropped.
    if (!in.HasError() && gs.aPlayers.Count() < Game::c_cMaxPlayerSlots)
        gs.aPlayers.Add(slot);
    return true;
}

bool CGameClient::OnPingsMessage(int, Base::CInStream& in)
{
    // Each entry takes three bytes, an id and a 16-bit value, so 7 bytes give two entries and the
    // last byte is left unread.
    while (in.GetBytesLeft() >= 3)
    {
        int idPlayer = in.GetUChar();
        int16_t nPing = in.GetShort();
        if (SPlayerSlot* pSlot = FindSlot(idPlayer))
            pSlot->nLobbyValueA = nPing;
    }
    return true;
}

bool CGameClient::OnSlotRemovedMessage(int, Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    int idPlayer = in.GetUChar();
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (gs.aPlayers[i].idPlayer == idPlayer)
        {
            gs.aPlayers.RemoveAt(i);
            // Only the first match goes; stopping here also avoids walking on with an index that
            // the removal made stale.
            break;
        }
    // m_idHost still holds the departed id at this point, which lets the check announce a
    // successor if the game has not launched.
    if (idPlayer == m_idHost)
        RunHostCheck();
    return true;
}

bool CGameClient::OnLaunchCountdownMessage(int, Base::CInStream& in)
{
    int nCode = in.GetUChar();
    // Only code 0 is followed by a string to show.
    if (nCode == 0)
        g_pSink->ShowMessage(
            Wirra::BuildStringText(&CGameServerToClientNetStringSink::Get(), Wirra::CNetString(in)), -1);
    return true;
}

bool CGameClient::OnTeamMessage(int, Base::CInStream& in)
{
    int idPlayer = in.GetUChar();
    int iTeam = int8_t(in.GetUChar());
    if (SPlayerSlot* pSlot = FindSlot(idPlayer))
        pSlot->iTeam = uint8_t(iTeam);
    return true;
}

bool CGameClient::OnRaceMessage(int, Base::CInStream& in)
{
    int idPlayer = in.GetUChar();
    // The byte is taken as signed, so 0xFF reaches the range test as -1 and not as 255.
    int iRace = int8_t(in.GetUChar());
    // A race the game does not know is ignored rather than trusted.
    if (iRace < Game::RT_UNKNOWN || iRace >= Game::RT_TOTAL)
    {
        BASE_TRACE(11, 2, u"Server sent race %d for player %d; ignored\n", iRace, idPlayer);
        return true;
    }
    if (SPlayerSlot* pSlot = FindSlot(idPlayer))
        pSlot->iRace = int8_t(iRace);
    return true;
}

bool CGameClient::OnCoreSettingsMessage(int, Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    // A host keeps its own core settings: the message is loaded into the scratch object, so the
    // values the host itself sends are not overwritten.
    Game::SGameSettings gsScratch;
    (m_bHost ? gsScratch : gs).core.LoadCore(in, true);
    return true;
}

bool CGameClient::OnEnteredGameMessage(int, Base::CInStream& in)
{
    SPlayerSlot* pSlot = FindSlot(in.GetUChar());
    // Only a launching slot moves on, so a late notice cannot turn a dropped or exited player back
    // into a playing one.
    if (pSlot && pSlot->playerState == SPlayerSlot::PS_LAUNCHING)
        pSlot->playerState = SPlayerSlot::PS_PLAYING;
    return true;
}

bool CGameClient::OnPauseMessage(int, Base::CInStream& in)
{
    // The flag is read in a statement of its own because C++ leaves the evaluation order of
    // arguments open; two reads inside one call could swap flag and id.
    bool bPaused = in.GetUChar() != 0;
    OnPause(bPaused, in.GetUChar());
    return true;
}

bool CGameClient::OnAddCpuMessage(int, Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    SPlayerSlot slot;
    slot.idPlayer = in.GetUChar();
    int nNumber = in.GetUChar();
    slot.strName = Base::CString(64, u"CPU%d", nNumber);
    slot.bComputer = true;
    if (gs.aPlayers.Count() < Game::c_cMaxPlayerSlots)
        gs.aPlayers.Add(slot);
    return true;
}

bool CGameClient::OnCpuDifficultyMessage(int, Base::CInStream& in)
{
    SPlayerSlot* pSlot = FindSlot(in.GetUChar());
    // The value cycles 1, 2, 3, 1: from 3, 3 % 3 + 1 gives 1 again, and a starting 0 also gives 1.
    // A client that hosts on a remote server skips the step.
    if (!(m_bHost && !m_bLocalServer) && pSlot && pSlot->bComputer)
        pSlot->iDifficulty = pSlot->iDifficulty % 3 + 1;
    return true;
}

bool CGameClient::OnPlayerStateMessage(int, Base::CInStream& in)
{
    SPlayerSlot* pSlot = FindSlot(in.GetUChar());
    int nState = in.GetUChar();
    if (pSlot)
        pSlot->playerState = uint8_t(nState);
    return true;
}

void CGameClient::OnSettings(Base::CInStream& in)
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    gs.Load(in);
    // Zero means that no host is known yet, so one is picked from the slots just loaded; a first
    // host is taken without a notice.
    if (m_idHost == 0)
        RunHostCheck();
    if (!m_bIsReplayingRecording && gs.core.state == Game::SGameSettings::GS_ABORTED)
        ShowFatalMessage(u"Game was aborted by host", u"Game Aborted");
}

void CGameClient::OnPlayersNotEntered()
{
    m_bWaitingForPlayers = false;
    const Game::SGameSettings& gs = *Game::CGame::GameSettings();
    Base::CString strNames;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
        if (!gs.aPlayers[i].bComputer && gs.aPlayers[i].playerState == SPlayerSlot::PS_LAUNCHING)
        {
            if (!strNames.IsEmpty())
                strNames += u", ";
            strNames += gs.aPlayers[i].strName;
        }
    if (!strNames.IsEmpty())
        g_pSink->ShowMessage(Base::CString(u"The following have not yet entered the game: ") + strNames, -1);
}

void CGameClient::OnNewGame()
{
    m_bInGame = true;
    m_bEntered = false;
    BASE_TRACE(11, 3, u"MSG_NEW_GAME\n");
    Game::CGame::DestroyGame(Base::CString(u"received MSG_NEW_GAME"), false);
    DropRounds();
    // INT32_MIN is the lowest int, so no tick of the new game can compare as earlier than this
    // mark.
    m_ticksExecuted = INT32_MIN;
    m_ticksLastRound = 0;
}

void CGameClient::OnHostQuit()
{
    m_bInGame = false;
    // Set before the early return below, so OnMessageArrives turns away later messages whether or
    // not the game had started.
    m_bIgnoreMessages = true;
    if (Game::CGame::IsGameStarted())
    {
        g_pSink->ShowMessage(Base::CString(256, u"The game host (%s) quit.", m_strHostName.c_str()), -1);
        return;
    }
    if (!m_bLocalServer)
        ShowFatalMessage(u"The Game Server admin shut down the server.", u"Game Canceled");
    Game::CGame::GameSettings()->aPlayers.RemoveAll();
}

void CGameClient::OnPause(bool bPaused, int idPlayer)
{
    // A repeated pause or resume is dropped here and shows no second notice.
    if (bPaused == m_bPaused)
        return;
    m_bPaused = bPaused;
    const SPlayerSlot* pSlot = FindSlot(idPlayer);
    Base::CString strName = pSlot ? pSlot->strName : Base::CString(u"unknown player");
    g_pSink->ShowMessage(strName + (bPaused ? u" paused the game." : u" resumed the game."), idPlayer);
}

} // namespace Tethra
