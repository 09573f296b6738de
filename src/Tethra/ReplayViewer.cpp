#include "Tethra/ReplayViewer.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Game/Game.h"
#include "GameBase/BalanceFile.h"
#include "Tethra/Client.h"
#include "Tethra/Messages.h"
#include "Tethra/Replay.h"
#include "Tethra/Tethra.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"
#include "outside/Wirra/Wirra.h"

#include <algorithm>

namespace Tethra
{

namespace
{

SReplayReport s_report;

// Reads and checks the whole file; nothing of it has run when this fails.
bool ReadReplayFile(const Base::CString& strPath, SReplayContents& replay, Base::CString& strError)
{
    if (!Bedrox::FileExists(strPath.c_str()))
    {
        strError =
            u"Could not locate the replay file. Make sure it is downloaded to your hard drive before you "
            u"open it.";
        return false;
    }
    Bedrox::CInFile file;
    Base::CString strOpenError;
    if (file.OpenTry(strPath, &strOpenError, c_cbReplayReadBuffer) != Bedrox::FE_OK)
    {
        strError = Base::CString(u"Failed to open replay file: ") + strOpenError;
        return false;
    }
    return ReadReplayContents(file, file.GetFileSize(), replay, strError);
}

void TraceVersionMismatch(const Base::CString& strFileVersion)
{
    Base::CString strVersion = Bedrox::g_pApp ? Bedrox::g_pApp->GetVersionString() : Base::CString();
    if (strFileVersion != strVersion)
        BASE_TRACE(11, 1, u"This EXE version=%s  file's version=%s\n", strVersion.c_str(),
                   strFileVersion.c_str());
}

// Every record goes to the viewer as the message it records, through an outbox into its inbox,
// as a server's messages arrive.
void FeedViewer(const SReplayContents& replay)
{
    Wirra::IOutbox* pOut = Wirra::CreateVirtualOutbox(nullptr, g_pClient);
    pOut->PutUChar(MSG_NEW_GAME);
    pOut->Send();
    // After the new game, whose end resets the balance, so that the recorded copy is what the
    // replayed game loads.
    {
        Base::CInBuffer balance(replay.header.abBalance.data(), int(replay.header.abBalance.size()));
        Game::LoadGameBalanceData(balance);
    }
    // A mission of no campaign was launched straight from the command line, a preview, which
    // places the starting resources of every mission player: its playback must do the same.
    const Game::SGameSettings::SCore& core = replay.settings.core;
    Game::CGame::SetPreviewMode(core.nMapType == Game::SGameSettings::MT_CUSTOM && core.mapInfo.strCampaign.IsEmpty());
    pOut->PutUChar(MSG_GAME_SETTINGS);
    replay.settings.Save(*pOut);
    pOut->Send();
    for (const SReplayRecord& rec : replay.aRecords)
    {
        WriteReplayRecord(*pOut, rec);
        pOut->Send();
    }
    pOut->Destroy();
}

} // namespace

const SReplayReport& GetReplayReport()
{
    return s_report;
}

CReplayPlayback::CReplayPlayback(bool bCompareCrc) : m_bCompareCrc(bCompareCrc)
{
    s_report = SReplayReport();
    s_report.bPlaying = true;
    s_report.bCompareCrc = bCompareCrc;
}

void CReplayPlayback::AddRecordedChecksum(int tick, const Game::SGameCRC& crc)
{
    if (m_mapChecksums.insert_or_assign(tick, crc).second)
        ++s_report.cRecordedChecksums;
}

bool CReplayPlayback::CheckChecksum(int tick, const Game::SGameCRC& crc)
{
    if (!m_bCompareCrc)
        return true;
    auto it = m_mapChecksums.find(tick);
    if (it == m_mapChecksums.end())
        return true;
    bool bMatch = it->second == crc;
    m_mapChecksums.erase(it);
    ++s_report.cCompared;
    if (bMatch)
        ++s_report.cMatched;
    else if (s_report.tickMismatch < 0)
        s_report.tickMismatch = tick;
    return bMatch;
}

void CReplayPlayback::AddChat(int idPlayer, const Base::CString& strText, int tick)
{
    m_aChat.push_back(SReplayChatLine{tick, idPlayer, strText});
}

std::vector<SReplayChatLine> CReplayPlayback::TakeDueChat(int tick)
{
    std::vector<SReplayChatLine> aDue;
    for (auto it = m_aChat.begin(); it != m_aChat.end();)
        if (it->tick <= tick)
        {
            aDue.push_back(*it);
            it = m_aChat.erase(it);
        }
        else
            ++it;
    return aDue;
}

int CReplayPlayback::GetChatClock(int ticksGame, uint32_t msNow) const
{
    if (!m_bFinished)
        return ticksGame;
    // Lines recorded after the game ended keep their pace once the rounds ran out.
    return int(unsigned(ticksGame) + (msNow - m_msFinished) / 5u);
}

void CReplayPlayback::OnFinished(int ticksGame, uint32_t msNow)
{
    m_bFinished = true;
    m_msFinished = msNow;
    s_report.bFinished = true;
    s_report.tickFinished = ticksGame;
}

void CReplayPlayback::OnFatalMessage(const Base::CString& strText, int ticksGame, uint32_t msNow)
{
    if (s_report.strFatalMessage.IsEmpty())
        s_report.strFatalMessage = strText;
    if (!m_bFinished)
        OnFinished(ticksGame, msNow);
}

int LimitReplayTarget(int ticksTarget, int ticksPlayUntil, int ticksGameLaunched)
{
    int ticksLimit = ticksPlayUntil > ticksGameLaunched ? ticksPlayUntil - 1 : ticksGameLaunched;
    return std::min(ticksTarget, ticksLimit);
}

bool ReplayRecording(const Base::CString& strPath, Base::CString* pstrError)
{
    s_report = SReplayReport();
    SReplayContents replay;
    Base::CString strError;
    if (!ReadReplayFile(strPath, replay, strError))
    {
        BASE_TRACE(11, 1, u"Replay %s not played: %s\n", strPath.c_str(), strError.c_str());
        if (pstrError)
            *pstrError = strError;
        return false;
    }
    TraceVersionMismatch(replay.header.strVersion);
    {
        // A game made from a balance copy refused half-way would run on half its values.
        Base::CInBuffer balance(replay.header.abBalance.data(), int(replay.header.abBalance.size()));
        if (!Game::IsGameBalanceDataWhole(balance))
        {
            strError = CorruptReplayText(u"balance");
            BASE_TRACE(11, 1, u"Replay %s not played: %s\n", strPath.c_str(), strError.c_str());
            if (pstrError)
                *pstrError = strError;
            return false;
        }
    }
    CreateReplayViewer();
    BASE_ASSERT_TEXT(g_pClient, "g_pClient");
    if (!g_pClient)
        return false;
    FeedViewer(replay);
    return true;
}

} // namespace Tethra
