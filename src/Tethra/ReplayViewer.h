// Replay playback: a replay file fed to a viewer client, which plays the recorded rounds at their
// ticks through the same dispatcher and round execution as a live game and compares its own
// checksums with the recorded ones.
//
//   Base::CString strError;
//   if (!Tethra::ReplayRecording(strPath, &strError)) ...   // Client.h; the file is checked first
//   ... Tethra::Update(ticks) once per frame plays it ...
//   const Tethra::SReplayReport& report = Tethra::GetReplayReport();
//
// The whole file is read and checked before anything of it runs: only the settings, round,
// checksum, chat and end records reach the viewer, each as the message it records.
#pragma once

#include "Game/GameCRC.h"
#include "base/CString.h"

#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace Tethra
{

// What the latest viewer's checksum comparison found, for the end-of-replay summary.
struct SReplayReport
{
    bool bPlaying = false; // a viewer took the file
    bool bCompareCrc = false;
    bool bFinished = false;
    int cRecordedChecksums = 0;
    int cCompared = 0;
    int cMatched = 0;
    int tickMismatch = -1; // the first checkpoint whose checksum differed
    int tickFinished = -1;
    Base::CString strFatalMessage; // the fatal message that ended playback, if one did
};
const SReplayReport& GetReplayReport();

constexpr const char16_t* c_pszReplaySyncError =
    u"Sync Error: The recording is not compatible with your version of Grunk.";
// The play-until tick of "-playall": past the end record until the rounds run out.
constexpr int c_ticksPlayAll = 1000000;

struct SReplayChatLine
{
    int tick;
    int idPlayer;
    Base::CString strText;
};

// The viewer client's record of what the file holds besides the rounds: the recorded checksums by
// tick and the chat lines in arrival order. A new one resets the report.
class CReplayPlayback
{
public:
    explicit CReplayPlayback(bool bCompareCrc);

    bool IsComparingCrc() const { return m_bCompareCrc; }
    void AddRecordedChecksum(int tick, const Game::SGameCRC& crc);
    // Compares the checksum of a checkpoint with the recorded one, at most once per tick; false
    // when they differ.
    bool CheckChecksum(int tick, const Game::SGameCRC& crc);

    void AddChat(int idPlayer, const Base::CString& strText, int tick);
    // The lines whose tick is at most tick, in arrival order; they leave the record.
    std::vector<SReplayChatLine> TakeDueChat(int tick);
    // The chat clock: the game time, and once playback finished, the real time since then too.
    int GetChatClock(int ticksGame, uint32_t msNow) const;

    void OnFinished(int ticksGame, uint32_t msNow);
    // A fatal message of the recorded game ends playback there, failed.
    void OnFatalMessage(const Base::CString& strText, int ticksGame, uint32_t msNow);
    bool IsFinished() const { return m_bFinished; }

private:
    bool m_bCompareCrc;
    bool m_bFinished = false;
    uint32_t m_msFinished = 0;
    std::map<int, Game::SGameCRC> m_mapChecksums;
    std::deque<SReplayChatLine> m_aChat;
};

// The frame's target of a viewer: never past the tick before the play-until tick once the game is
// launched (before the launch, the launch tick itself).
int LimitReplayTarget(int ticksTarget, int ticksPlayUntil, int ticksGameLaunched);

} // namespace Tethra
