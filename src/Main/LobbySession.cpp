// The lobby session of -lobby <address>:<port>: the lobby client logs on as -player with the
// password in the -passwordfile (its first line; none without the switch) and the -channel the
// lobby client reads itself, and what its sinks get goes to standard error. Alone on the command
// line it is the run: it ends when the session ends, 0 when the lobby ended it, 1 when the logon
// failed or the connection was lost. Beside -join its end never ends the game.
#include "Main/Main.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Tethra/LobbyClient.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace
{

class CLobbySinks final : public Tethra::ILobbyClientConnectSink, public Tethra::ILobbyClientSink
{
public:
    // Tethra::ILobbyClientConnectSink
    void OnConnectedText(const Base::CString& strText) override { Print(strText); }
    void OnLogonNeedsAction() override { End(1, Base::CString(u"the logon needs an action of the player")); }
    void OnLogonFailed(const Base::CString& strText, bool) override
    {
        End(1, Base::CString(u"logon failed: ") + strText);
    }
    void OnLogonSucceeded() override
    {
        m_bLoggedOn = true;
        Print(Base::CString(u"logged on"));
    }

    // Tethra::ILobbyClientSink
    void OnLobbyError(const Base::CString& strText) override { End(1, strText); }
    void OnLobbyText(int, const Base::CString& strSender, const Base::CString& strText) override
    {
        Print(strSender.IsEmpty() ? strText : strSender + u": " + strText);
    }
    void OnProgress(int, const Base::CString& strWhat, int nA, int nB) override
    {
        Print(Base::CString(80, u"%s %d/%d", strWhat.c_str(), nA, nB));
    }

    // A session that was logged on and is no longer connected, with no loss reported, was ended
    // by the lobby.
    void CheckSessionEnd(const Tethra::ILobbyClient& client)
    {
        if (m_nExitCode < 0 && m_bLoggedOn && !client.IsConnected())
            End(0, Base::CString(u"the lobby ended the session"));
    }
    bool HasEnded() const { return m_nExitCode >= 0; }
    int GetExitCode() const { return m_nExitCode; }

private:
    static void Print(const Base::CString& strText)
    {
        std::fprintf(stderr, "grunk: lobby: %s\n", strText.ToUTF8().c_str());
    }
    void End(int nExitCode, const Base::CString& strText)
    {
        Print(strText);
        if (m_nExitCode < 0)
            m_nExitCode = nExitCode;
    }

    bool m_bLoggedOn = false;
    int m_nExitCode = -1;
};

CLobbySinks s_lobbySinks;

// The first line of the password file; empty when there is none.
Base::CString ReadPasswordFile(const Base::CString& strPath)
{
    std::ifstream file(strPath.ToUTF8().c_str(), std::ios::binary);
    std::string strLine;
    std::getline(file, strLine);
    if (!strLine.empty() && strLine.back() == '\r')
        strLine.pop_back();
    Base::CString str;
    str.SetFromAnsi(strLine.c_str(), true);
    return str;
}

} // namespace

bool SetUpLobbySession()
{
    Bedrox::IApplication* pApp = Bedrox::g_pApp;
    const char16_t* pszAddress = pApp->GetArgValue(u"-lobby");
    if (!pszAddress)
        return false;
    Base::CString strPassword;
    if (const char16_t* pszFile = pApp->GetArgValue(u"-passwordfile"))
        strPassword = ReadPasswordFile(Base::CString(pszFile));
    const char16_t* pszPlayer = pApp->GetArgValue(u"-player");
    Base::CString strPlayer = pszPlayer ? Base::CString(pszPlayer) : g_strPlayerName;
    return Tethra::CreateLobbyClient(&s_lobbySinks, &s_lobbySinks, strPlayer, strPassword, Base::CString(),
                                     Base::CString(pszAddress), false) != nullptr;
}

int RunLobbyProgram()
{
    if (!SetUpLobbySession())
        return 1;
    while (!s_lobbySinks.HasEnded() && Tethra::g_pLobbyClient)
    {
        Tethra::g_pLobbyClient->Update();
        s_lobbySinks.CheckSessionEnd(*Tethra::g_pLobbyClient);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (Tethra::g_pLobbyClient)
        Tethra::g_pLobbyClient->Destroy();
    return s_lobbySinks.HasEnded() ? s_lobbySinks.GetExitCode() : 1;
}
