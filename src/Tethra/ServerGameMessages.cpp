// Messages of the running game: checksums, entering, pauses, pings, results and round commands.
#include "Tethra/ServerGameInstanceImpl.h"

#include "Tethra/RoundCommands.h"

namespace Tethra
{

bool CServerGameInstance::OnChecksumMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    OnChecksumReport(pFrom, in);
    return true;
}

bool CServerGameInstance::OnEnteredGameMessage(CServerPlayer* pFrom, int, Base::CInStream&)
{
    OnEntered(pFrom);
    return true;
}

bool CServerGameInstance::OnLeaveMessage(CServerPlayer* pFrom, int, Base::CInStream&)
{
    DisconnectPlayer(pFrom, QR_LEFT);
    return true;
}

bool CServerGameInstance::OnPauseMessage(CServerPlayer* pFrom, int nType, Base::CInStream& in)
{
    int n = in.GetUChar();
    if (in.HasError())
    {
        OnInvalidData(pFrom, nullptr, nType);
        return true;
    }
    OnPauseRequest(pFrom, n != 0);
    return true;
}

void CServerGameInstance::OnPauseRequest(CServerPlayer* pFrom, bool bPause)
{
    if (bPause == m_bPaused)
        return;
    if (!m_bLocal && m_cPlayersEntered > 1)
    {
        if (!bPause && m_pPausingPlayer != nullptr && m_pPausingPlayer != pFrom)
        {
            int msUsed = int(m_msNow - m_msPauseStart);
            int msLeft = m_pPausingPlayer->m_msPauseTimeLeft - msUsed;
            if (msLeft > 0)
            {
                Wirra::CNetString ns(92);
                ns.AppendParam_WordForm((msLeft + 999) / 1000);
                SendNetString(pFrom, ns);
                return;
            }
        }
        if (bPause)
        {
            if (pFrom->m_cPausesLeft <= 0)
            {
                SendNetString(pFrom, Wirra::CNetString(88));
                return;
            }
            int cBefore = pFrom->m_cPausesLeft--;
            if (cBefore == 2)
                SendNetString(pFrom, Wirra::CNetString(89));
            else if (cBefore == 3)
            {
                Wirra::CNetString ns(90);
                ns.AppendParam_WordForm(2);
                SendNetString(pFrom, ns);
            }
            if (pFrom->m_msPauseTimeLeft > 1000)
                SendNetString(pFrom, Wirra::CNetString(91, pFrom->m_msPauseTimeLeft / 1000));
        }
    }
    if (bPause)
    {
        m_msPauseStart = m_msNow;
        m_pPausingPlayer = pFrom;
    }
    else if (m_pPausingPlayer != nullptr)
    {
        int msLeft = m_pPausingPlayer->m_msPauseTimeLeft - int(m_msNow - m_msPauseStart);
        m_pPausingPlayer->m_msPauseTimeLeft = msLeft > 0 ? msLeft : 0;
        m_pPausingPlayer = nullptr;
    }
    m_bPaused = bPause;
    m_pOutboxEveryone->PutUChar(MSG_PAUSE);
    m_pOutboxEveryone->PutUChar(bPause ? 1 : 0);
    m_pOutboxEveryone->PutUChar(uint8_t(pFrom->GetPlayerID()));
    m_pOutboxEveryone->Send();
}

bool CServerGameInstance::OnPingReplyMessage(CServerPlayer* pFrom, int, Base::CInStream&)
{
    float fPing = float(m_msNow - pFrom->m_msPingSent) / 2.0f;
    pFrom->m_fPing = pFrom->m_fPing < 0.0f ? fPing : 0.1f * pFrom->m_fPing + 0.9f * fPing;
    return true;
}

bool CServerGameInstance::OnKeepAliveMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    int tick = in.GetInt();
    if (!in.HasError())
        pFrom->m_ticksReached = tick;
    return true;
}

bool CServerGameInstance::OnGameResultMessage(CServerPlayer* pFrom, int, Base::CInStream& in)
{
    if (pFrom->m_nResult != 0)
    {
        OnInvalidData(pFrom, u"Player tried to submit multiple game results.", MSG_GAME_RESULT);
        return false;
    }
    bool bWon = in.GetUChar() != 0;
    bool bCounted = in.GetUChar() != 0;
    if (in.HasError())
    {
        OnInvalidData(pFrom, u"Player tried to submit a game result in the wrong format.", MSG_GAME_RESULT);
        return false;
    }
    (bCounted ? m_cWins : m_cLosses) += 1;
    pFrom->m_nResult = bWon ? (bCounted ? 1 : 2) : (bCounted ? -1 : -2);
    (bWon ? m_aWinners : m_aLosers).Add(SReportedResult{pFrom->GetPlayerID(), pFrom->GetName()});
    m_bResultsReported = true;
    if (!IsRated())
    {
        in.Skip(in.GetBytesLeft());
        return true;
    }
    for (int i = 0; i < m_gs.aPlayers.Count(); ++i)
    {
        float f = in.GetFloat();
        if (in.HasError())
        {
            m_bDisagreement = true;
            break;
        }
        float& fSlot = m_gs.aPlayers[i].fRuntimeValue;
        if (m_gs.aPlayers[i].iRuntimeValue == -1 || fSlot == -1.0f)
        {
            fSlot = f;
            m_gs.aPlayers[i].iRuntimeValue = 0;
        }
        else if (fSlot != f)
            m_bDisagreement = true;
    }
    return true;
}

namespace
{

// The largest payload the server accepts for a command type a client sends, and whether the
// size must be exactly that; -1 for types a client does not send.
struct SPayloadLimit
{
    int cbMax;
    bool bExact;
};

SPayloadLimit GetPayloadLimit(int nType)
{
    switch (nType)
    {
    case 111:
    case 120:
    case 121:
    case 146:
    case 153:
        return {1, true};
    case 123:
        return {5, true};
    case 129:
    case 131:
    case 144:
    case 145:
    case 154:
        return {4, true};
    case 126:
    case 134:
    case 148:
        return {16, false};
    case 116:
    case 122:
    case 124:
    case 125:
    case 132:
    case 133:
    case 135:
    case 136:
    case 137:
    case 138:
    case 139:
    case 140:
    case 141:
    case 142:
    case 143:
    case 147:
    case 149:
        return {8, false};
    case 117:
    case 118:
    case 119:
        return {1024, false};
    default: // 127, 128 and 151 no client sends; 109, 110 and 152 are the server's own
        return {-1, false};
    }
}

// The reasons a client gives for quitting: it left, it exited to the lobby, its session ended.
bool IsClientQuitReason(int nReason)
{
    return nReason == QR_LEFT || nReason == QR_EXITED_TO_LOBBY || nReason == 15;
}

} // namespace

bool CServerGameInstance::StoreRoundCommand(CServerPlayer* p, int nType, Base::CInStream& in)
{
    int cb = in.GetBytesLeft();
    switch (nType)
    {
    case 112:
    case 113:
    case 114:
    case 115:
    case 150:
        in.Skip(cb);
        p->PutUChar(uint8_t(nType));
        return true;
    case MSG_PLAYER_QUITS:
    {
        int nReason = in.GetUChar();
        if (in.HasError() || in.GetBytesLeft() != 0 || !IsClientQuitReason(nReason))
            break;
        DisconnectPlayer(p, nReason);
        return true;
    }
    case MSG_LEAVE_GAME:
        if (cb != 0)
            break;
        p->PutUChar(uint8_t(nType));
        if (m_tickServer <= c_ticksRatedMinimum && IsRated())
            m_pSink->OnEarlyQuit(p, 80, p->GetDroppedShare() > 0.02f);
        return true;
    default:
        break;
    }
    SPayloadLimit limit = GetPayloadLimit(nType);
    if (limit.cbMax >= 0 && (limit.bExact ? cb == limit.cbMax : cb <= limit.cbMax))
    {
        // The command as a round holds it, checked field by field before it joins the sender's
        // block: a block holds only whole commands of its sender, so no command's bytes can read
        // as another player's header or a launch.
        m_commandScratch.Reset();
        m_commandScratch.PutUChar(uint8_t(nType));
        if (nType >= MSG_SELECT_UNITS && nType <= MSG_SELECT_ARMY_TOGGLE)
            m_commandScratch.PutCompressedInt(uint32_t(cb));
        m_commandScratch.PutBytes(in.Peek(), cb);
        in.Skip(cb);
        if (IsWellFormedClientCommand(m_commandScratch.GetFrontConst(), m_commandScratch.GetWrittenSize(),
                                      GetMapBounds()))
        {
            p->PutBytes(m_commandScratch.GetFrontConst(), m_commandScratch.GetWrittenSize());
            return true;
        }
    }
    in.Skip(in.GetBytesLeft());
    OnInvalidData(p, nullptr, nType);
    return true;
}

SMapBounds CServerGameInstance::GetMapBounds()
{
    if (m_boundsMap.cColumns < 0 || !m_bLaunched)
    {
        Base::TVector2D<int> size = m_gs.GetMapSize();
        m_boundsMap = SMapBounds{size.x, size.y};
    }
    return m_boundsMap;
}

} // namespace Tethra
