// Private messages and queries (message 85); the host settings check and the launch.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// False, with the reason shown, when there is no server to ask.
bool CGameClient::CheckQuery()
{
    // The tests run from the broadest condition to the narrowest, so the user sees the first thing
    // that stands in the way. Null means the query may go out.
    const char16_t* pszRefusal = nullptr;
    if (m_bLocalServer)
        pszRefusal = u"That command is not available for single player games.";
    else if (!IsConnected())
        pszRefusal = u"failed: not connected to server.";
    else if (!IsLoggedOn())
        pszRefusal = u"failed: still connecting to game server.";
    if (pszRefusal == nullptr)
        return true;
    g_pSink->ShowMessage(Base::CString(pszRefusal), -1);
    return false;
}

bool CGameClient::SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText)
{
    if (!CheckQuery())
        return false;
    // The kind byte follows the message type, as in SendQuery; kind 1 is the one with two texts.
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(1);
    m_pOutbox->PutUTF8String(strTo);
    m_pOutbox->PutUTF8String(strText);
    Send();
    return true;
}

bool CGameClient::SendQueryText(const Base::CString&)
{
    BASE_ASSERT_TEXT(false, "SendQueryText is not supported by the game client");
    return false;
}

bool CGameClient::SendQuery(uint8_t nKind, const Base::CString& strText)
{
    if (!CheckQuery())
        return false;
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(nKind);
    m_pOutbox->PutUTF8String(strText);
    Send();
    return true;
}

bool CGameClient::SendQuery(uint8_t nKind)
{
    if (!CheckQuery())
        return false;
    m_pOutbox->PutUChar(MSG_HOST_REQUEST);
    m_pOutbox->PutUChar(nKind);
    Send();
    return true;
}

void CGameClient::RunHostSettingsCheck()
{
    Game::SGameSettings& gs = *Game::CGame::GameSettings();
    // The count is stored before the checksum is taken, so a change in the number of computer
    // players can trigger a new send.
    gs.core.cCpusAtStart = uint8_t(gs.CountActualPlayersCPU(true));
    uint32_t nCrc = gs.core.CalcCoreCrc(true);
    // The flag covers the first call, when m_nSettingsCrc does not yet describe anything sent and
    // could match by chance.
    if (m_bSettingsSent && nCrc == m_nSettingsCrc)
        return;
    m_bSettingsSent = true;
    m_nSettingsCrc = nCrc;
    m_msSettingsCheck = m_msFrame;
    m_pOutbox->PutUChar(MSG_CORE_SETTINGS);
    gs.core.SaveCore(*m_pOutbox, true);
    Send();
}

void CGameClient::LaunchGame()
{
    BASE_ASSERT_TEXT(m_bHost, "m_bHost");
    // Tested again after the assertion, so a client without host rights sends nothing even where
    // the assertion lets execution continue.
    if (!m_bHost)
        return;
    // The settings go out ahead of the launch request, so that the launch does not precede a late
    // change. If nothing changed, only the request is sent.
    RunHostSettingsCheck();
    m_pOutbox->PutUChar(MSG_LAUNCH_REQUEST);
    Send();
}

} // namespace Tethra
