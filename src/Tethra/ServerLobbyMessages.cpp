// Lobby choices of the players and the host's commands.
#include "Tethra/ServerGameInstanceImpl.h"

namespace Tethra
{

namespace
{

// The value 2 is refused. Of the values accepted here, only 0 does not hold up the launch in
// OnLaunchRequest.
bool IsValidPlayerState(int n)
{
    return n == 0 || n == 1 || n == 3 || n == 4 || n == 5;
}

} // namespace

// Reads the start of a team or race message: a flag byte, then a player id only if the flag is 0.
// bOk turns false on a short message or when a non-host names another player. The slot can be null
// even if bOk is true, so callers must test both.
Game::SGameSettings::SPlayer* CServerGameInstance::FindChosenSlot(CServerPlayer* pFrom, Base::CInStream& in,
                                                                  bool& bSelf, bool& bOk)
{
    bSelf = in.GetUChar() != 0;
    int id = bSelf ? pFrom->GetPlayerID() : in.GetUChar();
    bOk = !in.HasError() && (bSelf || IsHost(pFrom));
    return FindSettingsPlayer(id);
}

bool CServerGameInstance::OnTeamMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    bool bSelf = false;
    bool bOk = false;
    Game::SGameSettings::SPlayer* pSlot = FindChosenSlot(pFrom, in, bSelf, bOk);
    // Read before any return, so that a refused message is still consumed whole.
    int iTeam = in.GetByte();
    if (!bOk || in.HasError() || iTeam < -1 || iTeam > 31)
        return true;
    if (m_bLaunched || pSlot == nullptr)
        return true;
    // A valid core has at least one team, so the modulo is always defined.
    int cTeams = m_gs.core.cMaxTeams;
    if (cTeams < 1)
        return true;
    // Team numbers beyond the map's teams wrap around: with 4 teams, a request for team 5 is
    // stored as team 1. The value -1 is kept apart from the modulo and means no team.
    pSlot->iTeam = iTeam == -1 ? uint8_t(Game::c_iNoTeam) : uint8_t(iTeam % cTeams);
    m_pOutboxEveryone->PutUChar(MSG_SET_TEAM);
    m_pOutboxEveryone->PutUChar(pSlot->idPlayer);
    m_pOutboxEveryone->PutUChar(uint8_t(int8_t(iTeam)));
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(bSelf ? 94 : 95, pSlot->strName));
    return true;
}

bool CServerGameInstance::OnRaceMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    bool bSelf = false;
    bool bOk = false;
    Game::SGameSettings::SPlayer* pSlot = FindChosenSlot(pFrom, in, bSelf, bOk);
    int iRace = in.GetByte();
    // Comes before the value check below, which disconnects the sender. A short message is let
    // through to that check, because the flag and the id cannot be relied on then.
    if (!bSelf && !IsHost(pFrom) && !in.HasError())
        return true; // a non-host naming another player is skipped
    if (in.HasError() || (iRace != 0 && iRace != 1 && iRace != -1))
    {
        OnInvalidData(pFrom, u"Player tried to set his race to something invalid.", MSG_SET_RACE);
        return true;
    }
    if (m_bLaunched || pSlot == nullptr)
        return true;
    // Compared before the slot is overwritten, for the countdown test below.
    bool bChanged = pSlot->iRace != iRace;
    pSlot->iRace = int8_t(iRace);
    m_pOutboxEveryone->PutUChar(MSG_SET_RACE);
    m_pOutboxEveryone->PutUChar(pSlot->idPlayer);
    m_pOutboxEveryone->PutUChar(uint8_t(int8_t(iRace)));
    m_pOutboxEveryone->Send();
    // Only the host changing someone else's race stops the countdown, and only if the value really
    // differs. A player's own choice lets it run on.
    if (!bSelf && bChanged)
        AbortCountdown(Wirra::CNetString(96, pSlot->strName));
    return true;
}

bool CServerGameInstance::OnCoreSettingsMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    if (!IsHost(pFrom))
    {
        OnInvalidData(pFrom, u"A non-host tried to change game settings.", MSG_CORE_SETTINGS);
        return true;
    }
    // Loaded into a local copy, so a short or invalid message leaves the current settings
    // untouched.
    Game::SGameSettings::SCore core;
    core.LoadCore(in, true);
    // Tested before the error checks: settings that arrive after the launch are dropped without
    // disconnecting the host.
    if (m_bLaunched)
        return true;
    if (in.HasError())
    {
        OnInvalidData(pFrom, u"settings update failed: !stream.IsReadSuccess()", MSG_CORE_SETTINGS);
        return true;
    }
    if (!IsCoreValid(core))
    {
        OnInvalidData(pFrom, u"settings update failed: !IsValid()", MSG_CORE_SETTINGS);
        return true;
    }
    // The state belongs to the server, so the value sent by the host is replaced before the copy.
    core.state = m_gs.core.state;
    m_gs.core = core;
    // A named custom map stays official only if the host says so and the sink has the map as well.
    if (core.nMapType == Game::SGameSettings::MT_CUSTOM && !core.mapInfo.strName.IsEmpty())
        m_gs.core.mapInfo.bOfficial = m_pSink->IsMapAvailable(core.mapInfo) && core.mapInfo.bOfficial;
    SendCoreSettings(true);
    return true;
}

bool CServerGameInstance::OnPlayerStateMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    int nState = in.GetUChar();
    // An invalid state disconnects the sender even after the launch, when a valid one is merely
    // ignored.
    if (in.HasError() || !IsValidPlayerState(nState))
    {
        OnInvalidData(pFrom, nullptr, nType);
        return true;
    }
    Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(pFrom->GetPlayerID());
    if (!m_bLaunched && pSlot != nullptr)
    {
        pSlot->playerState = uint8_t(nState);
        m_pOutboxEveryone->PutUChar(MSG_PLAYER_STATE);
        m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
        m_pOutboxEveryone->PutUChar(uint8_t(nState));
        m_pOutboxEveryone->Send();
        // The other states are stored and passed on but leave a running countdown alone.
        if (nState == Game::SGameSettings::SPlayer::PS_NOT_READY)
            AbortCountdown(Wirra::CNetString(101, pSlot->strName));
    }
    return true;
}

bool CServerGameInstance::OnAddCpuMessage(CServerPlayer* pFrom, int nType, Base::CInStream&)
{
    if (!IsHost(pFrom))
        OnInvalidData(pFrom, u"player tried to execute a host command (add cpu)", nType);
    else if (!m_bLaunched)
        AddComputerPlayer();
    return true;
}

// Fills a new slot, updates the server's own tables and then tells the clients. A full game
// ignores the request before an id is used up.
void CServerGameInstance::AddComputerPlayer()
{
    if (m_gs.aPlayers.Count() >= m_gs.GetMaxPlayers())
        return;
    int id = TakeNewPlayerId();
    // The search for a free name starts at the new id on custom maps and at 1 otherwise. If CPU1
    // and CPU2 exist, a search from 1 ends at CPU3.
    int n = m_gs.core.nMapType == Game::SGameSettings::MT_CUSTOM ? id : 1;
    for (;; ++n)
        if (m_gs.FindPlayer(Base::CString(16, u"CPU%d", n)) == nullptr)
            break;
    Game::SGameSettings::SPlayer slot;
    slot.strName = Base::CString(16, u"CPU%d", n);
    slot.idPlayer = uint8_t(id);
    slot.bComputer = true;
    m_gs.aPlayers.Add(slot);
    ++m_gs.core.cCpusAtStart;
    RebuildSettingsPlayers();
    m_pSink->OnSettingsChanged();
    m_pOutboxEveryone->PutUChar(MSG_ADD_CPU);
    m_pOutboxEveryone->PutUChar(uint8_t(id));
    // The number from the name is sent along, as it can differ from the id.
    m_pOutboxEveryone->PutUChar(uint8_t(n));
    m_pOutboxEveryone->Send();
    AbortCountdown(Wirra::CNetString(97));
}

bool CServerGameInstance::OnCpuDifficultyMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    int id = in.GetUChar();
    if (!IsHost(pFrom))
    {
        OnInvalidData(pFrom, u"player tried to execute a host command (set cpu difficulty)", nType);
        return true;
    }
    if (in.HasError())
    {
        OnInvalidData(pFrom, nullptr, nType);
        return true;
    }
    if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(id))
    {
        // Each request moves one step through 1, 2, 3 and back to 1; a slot still at 0 goes to 1.
        // Neither the request nor the broadcast carries the difficulty, just the id.
        pSlot->iDifficulty = pSlot->iDifficulty % 3 + 1;
        AbortCountdown(Wirra::CNetString(98, pSlot->strName));
        m_pOutboxEveryone->PutUChar(MSG_CPU_DIFFICULTY);
        m_pOutboxEveryone->PutUChar(uint8_t(id));
        m_pOutboxEveryone->Send();
    }
    return true;
}

bool CServerGameInstance::OnBootMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    int id = in.GetUChar();
    if (!IsHost(pFrom))
        OnInvalidData(pFrom, u"player tried to execute a host command (boot player)", nType);
    else if (in.HasError())
        OnInvalidData(pFrom, nullptr, nType);
    else
        BootPlayer(id);
    return true;
}

bool CServerGameInstance::OnLaunchRequestMessage(CServerPlayer* pFrom, int nType, Base::CInStream&)
{
    if (!IsHost(pFrom))
    {
        OnInvalidData(pFrom, u"Player illegally tried to launch the game.", nType);
        return false;
    }
    OnLaunchRequest(pFrom);
    return true;
}

// Starts the countdown that Update watches, unless one is running, the game is launched or a check
// fails. Every refusal past the first test is told to all players, so the host learns why nothing
// happens.
void CServerGameInstance::OnLaunchRequest(CServerPlayer*)
{
    if (m_msCountdownEnd != 0 || m_bLaunched)
        return;
    if (m_gs.aPlayers.Count() > m_gs.GetMaxPlayers())
    {
        BroadcastNetString(Wirra::CNetString(84));
        return;
    }
    // A local game skips the ready check and the countdown message; EnterGame still tests whether
    // it can be launched.
    if (m_bLocal)
    {
        m_msCountdownEnd = m_msNow; // launches at the next update
        return;
    }
    Base::CString strReason;
    // EnterGame repeats this test when the countdown ends; asking here gives the reason at once.
    if (!m_gs.IsGameLaunchable(&strReason, nullptr, m_bLocal))
    {
        BroadcastNetString(Wirra::CNetString(85));
        BroadcastNetString(Wirra::CNetString(0, strReason));
        return;
    }
    Base::CString strNames;
    int cNotReady = 0;
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
    {
        int nState = m_gs.aPlayers[i].playerState;
        if (nState == 1 || nState == 3 || nState == 4 || nState == 5)
        {
            // The counter is still 0 for the first name, which therefore gets no comma in front.
            strNames += cNotReady++ == 0 ? m_gs.aPlayers[i].strName : u", " + m_gs.aPlayers[i].strName;
        }
    }
    if (cNotReady > 0)
    {
        BroadcastNetString(Wirra::CNetString(cNotReady == 1 ? 86 : 87, strNames));
        return;
    }
    m_pOutboxEveryone->PutUChar(MSG_LAUNCH_COUNTDOWN);
    m_pOutboxEveryone->PutUChar(8);
    m_pOutboxEveryone->Send();
    m_msCountdownEnd = m_msNow + c_msLaunchCountdown;
    // Zero means that no countdown is running, and the 32-bit sum can wrap to exactly 0. Without
    // this the launch would never come.
    if (m_msCountdownEnd == 0)
        m_msCountdownEnd = 1;
}

} // namespace Tethra
