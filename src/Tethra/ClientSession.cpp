// The session to a remote game server.
#include "Tethra/ClientImpl.h"

namespace Tethra
{

// The logon record of a host: int 0, the machine's performance figure and the settings core.
bool CGameClient::HostGame(const Wirra::SJoinSessionParams& params)
{
    BASE_ASSERT_TEXT(params.strPlayerName == m_strPlayerName, "params.strPlayerName == m_strPlayerName");
    // Both flags go up before the join, and OnConnectFailed and OnSessionTerminated clear them
    // together, so a later JoinGame finds m_bHost false as its assertion demands.
    m_bHost = m_bHostedSession = true;
    Base::COutBuffer record(256);
    record.PutInt(0);
    record.PutShort(CalcCpuPerf());
    Game::CGame::GameSettings()->core.SaveCore(record, true);
    Wirra::SJoinSessionParams paramsHost = params;
    // The password is emptied in a copy, because params is const and belongs to the caller.
    paramsHost.strPassword = Base::CString();
    return JoinSession(paramsHost, record.GetFrontConst(), record.GetWrittenSize());
}

// The logon record of a player: the int argument and the machine's performance figure.
bool CGameClient::JoinGame(const Wirra::SJoinSessionParams& params, int nValue)
{
    BASE_ASSERT_TEXT(m_bHost == false, "m_bHost == false");
    BASE_ASSERT_TEXT(params.strPlayerName == m_strPlayerName, "params.strPlayerName == m_strPlayerName");
    Base::COutBuffer record(16);
    record.PutInt(nValue);
    record.PutShort(CalcCpuPerf());
    return JoinSession(params, record.GetFrontConst(), record.GetWrittenSize());
}

void CGameClient::OnJoinSessionProgress(float fProgress, Wirra::IOutbox* pOutbox)
{
    BASE_TRACE(11, 3, u"CGameClient::OnJoinSessionProgress() %f\n", double(fProgress));
    // Calls with progress below 1.0 are only traced. The outbox is taken over once progress is
    // complete and one was passed along.
    if (fProgress >= 1.0f && pOutbox)
        SetOutbox(pOutbox);
}

void CGameClient::OnSessionJoined(const Base::CString& strHostName)
{
    m_bIgnoreMessages = false;
    m_bInGame = false;
    m_strHostName = strHostName;
}

void CGameClient::OnConnectFailed(int nCode, const Base::CString& strText)
{
    m_bHost = m_bHostedSession = false;
    Base::CString str = GetConnectFailedText(nCode, strText);
    // An empty text means there is nothing to tell, so the sink is then left alone.
    if (m_pConnectSink && !str.IsEmpty())
        m_pConnectSink->OnConnectFailed(str);
}

void CGameClient::OnSessionTerminated(bool bLost)
{
    BASE_TRACE(11, 3, u"CGameClient::OnSessionTerminated() bLost=%d\n", bLost ? 1 : 0);
    m_bIgnoreMessages = true;
    m_bInGame = false;
    // The outbox is exchanged rather than set to null: OnPostTick writes to m_pOutbox without a
    // null test and recognises this one by comparing pointers.
    m_pOutbox = Wirra::IOutbox::GetTheToilet();
    CNetClientBase::OnSessionTerminated(bLost);
    if (bLost)
        TellClientSink(Base::CString(u"Lost connection with Game Server."));
    // Cleared last, so the base class handler and the message above still run with the host flags
    // as they were.
    m_bHost = m_bHostedSession = false;
}

} // namespace Tethra
