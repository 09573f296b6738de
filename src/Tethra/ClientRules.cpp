// The client's rules that need no client: texts, pacing, chat and host checks.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// Works out the client's texts, pacing, chat permission, host and speed rating, keeping no
// changing state between calls. Most functions use their arguments alone, and the client's methods
// supply its fields and act on the result. GetQuitNoticeText and CheckGameHost return further
// results through reference parameters. CheckChat and SendChat both ask IsChatAllowed, so a change
// there affects receiving and sending alike. Only GetReplayFilesPath and the CalcCpuPerf without
// parameters consult Bedrox::g_pApp, and both accept a null one.
Base::CString GetConnectFailedText(int nCode, const Base::CString& strText)
{
    switch (nCode)
    {
    case 0:
        return Base::CString(
            u"Your version if Grunk does not match that version of the selected Game Server.");
    case 1:
        return Base::CString(
            u"The selected Game Server is currently full.  Try again in a few minutes, or try "
            u"another Game Server.");
    case 2:
        return Base::CString(u"The Game Server rejected your username.");
    case 3:
        return Base::CString(u"Someone with your username is already playing on the selected Game Server.");
    case 5:
        return Base::CString(
            u"There was no response from the Game Server.  Check your Internet connection.  Try "
            u"again in a few minutes, or try another Game Server.");
    case 6:
        return Base::CString(
            u"The selected Game Server online, but it does not seem to be running the Game Server "
            u"software.  Try again in a few minutes, or try another Game Server.");
    case 7:
        return Base::CString();
    // Codes without a case, 4 among them, quote the text that came with the failure; code 7 above
    // yields no text at all.
    default:
    {
        Base::CString str(u"Failed to connect to selected Game Server: ");
        str += strText;
        return str;
    }
    }
}

int CalcPacedTarget(int ticksGame, int ticks, float fBehindAverage, float fPacerRate, int ticksPacer,
                    Base::CRandomNumberGenerator& rng)
{
    float fExcess = fBehindAverage - fPacerRate;
    if (fExcess > 10.0f)
    {
        // The fifth root makes the speed-up grow slowly: an excess just over 10 changes almost
        // nothing, and an excess of 320 gives 32 to the power 0.2, about twice the ticks.
        float fTicks = std::pow(fExcess / 10.0f, 0.2f) * float(ticks);
        float fWhole = std::floor(fTicks);
        int ticksFaster = int(fWhole);
        // Chance decides over the fraction, so the average comes out right: 4.3 ticks become 5 in
        // about three calls of ten and 4 in the others.
        if (rng.RandomUniform() < fTicks - fWhole)
            ++ticksFaster;
        // An excess above 10 makes the factor at least 1, so the whole part does not fall below a
        // non-negative ticks.
        BASE_ASSERT_TEXT(int(fWhole) >= ticks, "RoundDown(fTicksElapsed) >= ticksElapsed");
        ticks = ticksFaster;
    }
    int ticksTarget = ticksGame + ticks;
    // The target stays at least one tick short of the pacer: with ticksPacer at 100, a target of
    // 104 becomes 99. If the pacer is behind, the result can even lie below ticksGame.
    return ticksTarget < ticksPacer - 1 ? ticksTarget : ticksPacer - 1;
}

bool IsChatAllowed(int nType, bool bHavePlayer, bool bPlayerPlays, bool bGameRunning, int cTeams,
                   bool bTeamEmpty)
{
    // Limits apply only in a running game with three or more teams, and not to someone whose
    // player is out. A client with no player at all does not get that last exemption.
    if ((bHavePlayer && !bPlayerPlays) || !bGameRunning || cTeams < 3)
        return true;
    return nType == MSG_TEAM_CHAT && !bTeamEmpty;
}

Base::CString GetQuitNoticeText(int nReason, const Base::CString& strName, const Base::CString& strOwnName,
                                Base::CString& strCaption)
{
    // The defaults serve every reason without a case of its own; the cases replace only what
    // differs.
    strCaption = u"Game Disconnection";
    const char16_t* pszFormat = u"%s was disconnected from the game.";
    const Base::CString* pstrName = &strName;
    switch (nReason)
    {
    case 1:
        pszFormat = u"%s exited the game.";
        break;
    case 2:
        pszFormat = u"%s has resigned.";
        break;
    case 3:
        pszFormat = u"%s exited to the lobby.";
        break;
    case 4:
        pszFormat = u"%s dropped connection.";
        break;
    case 6:
        pszFormat = u"%s was booted from the game.";
        break;
    case 7:
        // Only the player concerned learns of this reason; for others the empty text makes
        // OnPlayerQuit leave the line out.
        if (!EqualsIgnoringCase(strName, strOwnName))
            return Base::CString();
        strCaption = u"Server Busy";
        return Base::CString(
            u"Game server has too many machines connected to it.  Try again reconnecting later");
    case 8:
        strCaption = u"Game Full";
        pszFormat = u"%s could not join because the game is full.";
        break;
    case 9:
        pszFormat = u"The name %s is already in use.  Change your name or try again later.";
        // This text is about the name this client uses, so its own name replaces the quitter's.
        pstrName = &strOwnName;
        break;
    case 10:
        pszFormat = u"%s was lagging too much in order to play in the game. (System was either too slow or "
                    u"connection to game server was too poor.)";
        break;
    case 14:
        pszFormat = u"%s was disconnected for going out-of-sync.";
        break;
    case 16:
    case 17:
        pszFormat = u"%s was disconnected for sending invalid data to the game server.";
        break;
    default:
        break;
    }
    // Every format that gets here has exactly one %s, and a new text must keep to that.
    return Base::CString(1023, pszFormat, pstrName->c_str());
}

int CheckGameHost(const Game::SGameSettings& gs, const Base::CString& strOwnName, int idHostBefore,
                  bool bLaunched, bool& bHost, Base::CString& strNotice)
{
    const SPlayerSlot* pHost = nullptr;
    // The first slot that is not a computer is the host, so slot order decides. Without such a
    // slot the result is 0 and bHost is false.
    for (int i = 0; i < gs.aPlayers.Count() && !pHost; ++i)
        if (!gs.aPlayers[i].bComputer)
            pHost = &gs.aPlayers[i];
    bHost = pHost && pHost->strName == strOwnName;
    strNotice = Base::CString();
    // The old and new ids are not compared, so a call with an unchanged host would still give a
    // notice; the check belongs where the host is unknown or has just gone.
    if (idHostBefore != 0 && !bLaunched && pHost)
        strNotice =
            bHost ? Base::CString(u"You are now the game host.") : pHost->strName + u" is now the game host.";
    return pHost ? pHost->idPlayer : 0;
}

int16_t IClient::CalcCpuPerf()
{
    if (!Bedrox::g_pApp)
        return 0;
    return Tethra::CalcCpuPerf(Bedrox::g_pApp->CalcCPUPower(), Bedrox::g_pApp->GetMemorySize());
}

int16_t CalcCpuPerf(double dPower, uint32_t cbMemory)
{
    // Machines short of memory count for less than their processor suggests.
    static const struct
    {
        uint32_t cbBelow;
        float fFactor;
    } s_aRows[] = {{33490432u, 0.3f},  {50235648u, 0.4f},  {66980864u, 0.5f}, {100471296u, 0.6f},
                   {133961728u, 0.7f}, {200942592u, 0.8f}, {267923456u, 0.9f}};
    float fFactor = 1.0f;
    // The rows must stay in ascending order, because the first limit above the memory size wins.
    // 67108864 bytes are not below the third limit, so the fourth row gives 0.6; beyond the last
    // row the factor stays 1.
    for (const auto& row : s_aRows)
        if (cbMemory < row.cbBelow)
        {
            fFactor = row.fFactor;
            break;
        }
    // Adding 0.5 before the floor rounds to the nearest number: a power of 1001 at factor 0.5 is
    // 500.5 and gives 501.
    return int16_t(std::floor(dPower * double(fFactor) + 0.5));
}

Base::CString GetReplayFilesPath()
{
    // Under a debugger, or without an application object, the path is relative and so depends on
    // the current directory.
    if (Bedrox::g_pApp && !Bedrox::g_pApp->IsDebuggerAttached())
        return Bedrox::g_pApp->GetUserDataFolder(true) + u"Replays\\";
    return Base::CString(u"Replays\\");
}

} // namespace Tethra
