// The server's frame: clock, countdown, rounds, pings, checksums.
#include "Tethra/ServerGameInstanceImpl.h"

#include "Tethra/Round.h"
#include "Tethra/Tethra.h"

#include <algorithm>
#include <vector>

namespace Tethra
{

void CServerGameInstance::Update()
{
    uint32_t msNow = m_pSink->GetTimeMs();
    uint32_t msElapsed = msNow - m_msPrevious;
    m_msPrevious = m_msNow = msNow;
    if (!m_bLaunched)
    {
        if (m_msCountdownEnd != 0 && int32_t(m_msNow - m_msCountdownEnd) >= 0)
            EnterGame();
    }
    else if (m_bWaitingToEnter && m_msNow - m_msLaunch > uint32_t(c_msEnterTimeout))
    {
        m_cPlayersEntered = m_aPlayers.Count();
        CheckAllEntered();
    }
    if (IsGameInProgress())
        m_msInProgress += msElapsed;
    int tickSink = m_pSink->GetServerTick();
    m_tickServer = tickSink != -1 ? tickSink : int(m_msInProgress / 10);

    m_timerSendMsgs.Start();
    SendMessageStep();
    m_timerSendMsgs.Stop();
    CheckResults();
    DeleteWaitingPlayers();
}

uint32_t CServerGameInstance::GetMsUntilNextWork() const
{
    uint32_t ms = c_msMaxIdleWait;
    // A server tick is 10 ms of the game in progress; each new one cuts a round.
    if (IsGameInProgress())
        ms = std::min<uint32_t>(ms, uint32_t(10 - m_msInProgress % 10));
    if (!m_bLaunched && m_msCountdownEnd != 0)
        ms = std::min<uint32_t>(ms, int32_t(m_msCountdownEnd - m_msNow) > 0 ? m_msCountdownEnd - m_msNow : 0);
    return ms;
}

void CServerGameInstance::SendMessageStep()
{
    if (m_msNow - m_msLastDecay >= uint32_t(c_msQueueDecayStep))
    {
        m_msLastDecay = m_msNow;
        if (++m_cDecaySteps % 3 == 0)
            for (int i = 0; i < m_aPlayers.Count(); ++i)
            {
                int& c = m_aPlayers[i]->m_cQueueMax;
                int cLowered = int(std::floor(float(c) * 0.95f));
                c = c - 1 < cLowered ? c - 1 : cLowered;
                if (c < 0)
                    c = 0;
            }
    }
    uint32_t msPingInterval = m_bLaunched ? c_msPingIntervalLaunched : c_msPingIntervalLobby;
    if (m_msNow - m_msLastPing >= msPingInterval)
        SendPings();
    if (m_bLaunched && IsGameInProgress())
        CutRound();
    CompareChecksums();
    if (IsGameInProgress() && m_tickServer >= m_tickNextNotice)
        SendTickNotice();
}

void CServerGameInstance::SendPings()
{
    m_msLastPing = m_msNow;
    m_pOutboxEveryone->PutUChar(MSG_PINGS);
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        if (!p->IsConnected() || p->GetConnection() == nullptr)
            continue;
        int ms = p->GetConnection()->GetLatencyMs();
        ms = ms < 0 ? 0 : (ms > c_msPingCap ? c_msPingCap : ms);
        m_pOutboxEveryone->PutUChar(uint8_t(p->GetPlayerID()));
        m_pOutboxEveryone->PutShort(ms);
        p->m_msPingSent = m_msNow; // a ping reply (186) measures from here
        if (Game::SGameSettings::SPlayer* pSlot = FindSettingsPlayer(p->GetPlayerID()))
            pSlot->fRuntimeValue = float(ms);
    }
    m_pOutboxEveryone->SendTimed(500, 1);
}

void CServerGameInstance::SendTickNotice()
{
    m_pOutboxEveryone->PutUChar(MSG_TICK_NOTICE);
    m_pOutboxEveryone->PutInt(m_tickServer);
    m_pOutboxEveryone->Send();
    m_tickNextNotice = m_tickServer + c_ticksNoticeInterval;
}

void CServerGameInstance::CutRound()
{
    if (m_tickServer == m_tickLastRound)
        return;
    Base::TStack<CServerPlayer*> aTooBig;
    CRoundWriter writer(*m_pOutboxEveryone, m_tickLastRound, m_tickServer, m_gs.iGameId);
    int cbStart = m_pOutboxEveryone->GetWrittenSize();
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        int cb = p->GetWrittenSize();
        if (!p->IsInGame() || cb == 0)
            continue;
        if (cb >= c_cbMaxPlayerRoundData)
        {
            p->Reset();
            aTooBig.Add(p);
            continue;
        }
        // A player whose block would not fit waits for the next round, with its data kept.
        if (m_pOutboxEveryone->GetWrittenSize() - cbStart + 2 + cb > c_cbRoundReserve - 16)
            continue;
        writer.AddPlayerBlock(p->GetPlayerID(), p->GetFrontConst(), cb);
        p->Reset();
    }
    if (writer.Finish())
    {
        m_tickLastRound = m_tickServer;
        m_tickNextNotice = m_tickServer + c_ticksNoticeInterval;
    }
    // The round goes out before the quits, which are messages of their own on the same outbox.
    if (m_pOutboxEveryone->GetWrittenSize() > 0)
        m_pOutboxEveryone->Send();
    for (int i = 0; i < aTooBig.Count(); ++i)
    {
        BASE_TRACE(11, 1, u"Invalid data from %s: %s\n", aTooBig[i]->GetName().c_str(),
                   u"round data too large");
        DisconnectPlayer(aTooBig[i], QR_EXCESSIVE_LAG);
    }
}

void CServerGameInstance::OnChecksumReport(CServerPlayer* pFrom, Base::CInStream& in)
{
    int tick = in.GetInt();
    Game::SGameCRC crc;
    crc.Load(in);
    if (in.HasError())
        return;
    // Only reports the comparison can still use: of a launched game, a checksum tick not yet
    // compared, within the window ahead of the server, once per tick.
    if (!m_bLaunched || tick % c_ticksChecksumInterval != 0 || tick < m_tickNextChecksum ||
        tick > m_tickServer + c_ticksCompareDelay)
        return;
    for (int i = 0; i < pFrom->m_aReports.Count(); ++i)
        if (pFrom->m_aReports[i].tick == tick)
            return;
    pFrom->m_aReports.Add(CServerPlayer::SReport{crc, tick});
}

void CServerGameInstance::CompareChecksums()
{
    int tick = m_tickServer / c_ticksChecksumInterval * c_ticksChecksumInterval - c_ticksCompareDelay;
    if (tick < m_tickNextChecksum)
        return;
    tick = m_tickNextChecksum;
    struct SEntry
    {
        Game::SGameCRC crc;
        float fWeight;
    };
    std::vector<SEntry> aWeights; // in the order first reported, which decides nothing but ties
    std::vector<std::pair<CServerPlayer*, Game::SGameCRC>> aReporters;
    for (int i = 0; i < m_aPlayers.Count(); ++i)
    {
        CServerPlayer* p = m_aPlayers[i];
        auto& aReports = p->m_aReports;
        if (!p->IsConnected())
        {
            aReports.RemoveAll(); // a player that left has no say
            continue;
        }
        for (int j = aReports.Count() - 1; j >= 0; --j)
        {
            if (aReports[j].tick > tick)
                continue;
            if (aReports[j].tick == tick)
            {
                aReporters.emplace_back(p, aReports[j].crc);
                bool bFound = false;
                for (SEntry& e : aWeights)
                    if (e.crc == aReports[j].crc)
                    {
                        e.fWeight += p->GetChecksumWeight();
                        bFound = true;
                    }
                if (!bFound)
                    aWeights.push_back(SEntry{aReports[j].crc, p->GetChecksumWeight()});
            }
            aReports.RemoveAt(j);
        }
    }
    if (aWeights.empty())
        return; // nobody reported yet: the same tick again next time
    // The heaviest checksum is the majority; of equal weights the first one reported wins.
    size_t iBest = 0;
    for (size_t i = 1; i < aWeights.size(); ++i)
        if (aWeights[i].fWeight > aWeights[iBest].fWeight)
            iBest = i;
    SSyncReport& report = GetSyncReportForUpdate();
    report.cChecksumsCompared += int(aReporters.size());
    if (aWeights[iBest].fWeight > 0.0f)
    {
        // The players that differ from the majority are dropped; the game goes on in sync.
        const Game::SGameCRC crcMajority = aWeights[iBest].crc;
        for (auto& [p, crc] : aReporters)
        {
            if (crc == crcMajority)
                continue;
            report.aDroppedOutOfSync.Add(p->GetName());
            Wirra::IOutbox* pOut = GetOutboxOf(p);
            pOut->PutUChar(MSG_OUT_OF_SYNC);
            pOut->PutInt(tick);
            crc.Save(*pOut);
            crcMajority.Save(*pOut);
            pOut->Send();
            DisconnectPlayer(p, QR_OUT_OF_SYNC);
        }
        m_tickNextChecksum += c_ticksChecksumInterval;
    }
}

} // namespace Tethra
