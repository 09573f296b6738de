// Replay files: what a game client records of its game, and the reader that plays it back.
//
//   CReplayRecorder rec;                         // owned by the recording client
//   rec.Open(GetReplayFilesPath(), version, gs); // version; balance copy and settings once loaded
//   rec.WriteRound(tick, pbRound, cbRound);      // every round message as received
//   rec.WriteChecksum(tick, crc);                // every 200th tick
//   rec.Close(ticksEnd);                         // the end record
//
// A file, little-endian, no padding: the version text (UTF-8, 0-terminated); the balance copy
// (Game::SaveGameBalanceData); byte 25 and the game settings; then records in the order they
// happened: 22 round (byte delta, int32 tick when delta is 255, int16 n, n bytes), 34 checksum
// (int32 tick, SGameCRC), 81 chat (byte player id, UTF-8 text 0-terminated, int32 tick); last
// 87 end (int32 end tick), written once when the file is closed.
//
// A replay is outside input (it may be downloaded): the reader takes only these record types,
// caps the size of the file and of each record, and names a bad record rather than acting on it.
#pragma once

#include "Bedrox/File.h"
#include "Game/GameCRC.h"
#include "GameBase/GameSettings.h"
#include "base/CString.h"
#include "base/Stream.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace Tethra
{

enum REPLAY_RECORD : uint8_t
{
    REPLAY_ROUND = 22,
    REPLAY_SETTINGS = 25,
    REPLAY_CHECKSUM = 34,
    REPLAY_CHAT = 81,
    REPLAY_END = 87,
};

constexpr const char16_t* c_pszLastReplay = u"lastgame.replay";
constexpr unsigned c_cbReplayWriteBuffer = 0x20000;
constexpr unsigned c_cbReplayReadBuffer = 0x80000;
// Larger files are refused: hours of play stay far below it.
constexpr uint32_t c_cbMaxReplayFile = 64u * 1024u * 1024u;
constexpr int c_cchMaxReplayVersion = 64;
constexpr int c_cchMaxReplayChat = 1023;
constexpr int c_ticksChecksumInterval = 200; // a checksum is computed, sent and recorded every 200 ticks
// How far past the last checksum record a round or the end record may lie: the rounds the server
// handed out ahead and the ticks up to the next checksum, with room to spare.
constexpr int c_ticksMaxReplayLead = 1000;

// The recording is written to strFolder + "lastgame.replay.tmp" and flushed at every checksum
// record; the previous "lastgame.replay" stays until the new one is closed, which replaces it. A
// fatal signal (SIGTERM, SIGHUP, SIGINT with no handler of the program's own) or a crash closes
// what was flushed as a recording without an end record, which plays to its last round.
class CReplayRecorder
{
public:
    ~CReplayRecorder();
    // Creates the temporary file and writes the header. False (and the temporary file removed)
    // when the file cannot be made or written. The balance copy is written once the game has
    // loaded its balance, with a mission's overrides: until then the settings, taken here, and
    // the records wait in memory.
    bool Open(const Base::CString& strFolder, const Base::CString& strVersion, const Game::SGameSettings& gs);
    bool IsOpen() const { return m_file.IsOpen(); }
    // False once a write failed: recording stops and the game goes on.
    bool IsHealthy() const { return !m_bFailed; }

    // One round message as received: its payload after the type byte.
    void WriteRound(const void* pRound, int cbRound);
    void WriteChecksum(int tick, const Game::SGameCRC& crc);
    void WriteChat(int idPlayer, const Base::CString& strText, int tick);
    void Flush();
    // Writes the end record, closes and puts the file in place of "lastgame.replay". True when
    // every byte reached the file; otherwise the temporary file is removed and the previous
    // recording kept.
    bool Close(int ticksEnd);
    // Closes without an end record, as far as the last checksum record (a crash).
    bool CloseCut();
    Base::CString GetFilePath() const { return m_strFolder + c_pszLastReplay; }
    Base::CString GetTempFilePath() const { return GetFilePath() + u".tmp"; }
    // Copies the closed file to strFolder + strName + ".replay"; when that name is taken,
    // " (2)", " (3)" ... is added, so no earlier archive is overwritten. A copy that cannot be
    // written (a full disk) is said once and counts as a recording not written.
    bool Archive(const Base::CString& strName);
    // True once a recording was opened and could not be written to the end: a run reports it.
    bool HasFailedWriting() const { return m_bWriteFailed; }

private:
    void CheckStream();
    bool Finish();
    void Discard();
    // Writes the balance copy, then what was held back, once the game has loaded its balance
    // (or at once with bForce): the copy is then the balance the game plays.
    void WriteHeldBackHeader(bool bForce);
    // Where the next record goes: held back in memory until the balance copy is written.
    Base::COutStream& RecordStream();

    Bedrox::COutFile m_file;
    // The settings record and the records made before the game loaded its balance.
    Base::COutBuffer m_heldBack;
    bool m_bHeaderHeldBack = false;
    Base::CString m_strFolder;
    bool m_bFailed = false;
    bool m_bWriteFailed = false;
};

// How many recordings of this process could not be written: a run with one ends non-zero.
int CountReplayWriteFailures();

// The header of a replay: read by ReadReplayHeader.
struct SReplayHeader
{
    Base::CString strVersion;
    std::vector<char> abBalance; // the balance copy with its length prefix, for LoadGameBalanceData
};

struct SReplayRecord
{
    uint8_t nType = 0;
    int tick = 0;              // round, checksum, chat and end records
    std::vector<char> abRound; // a round record: the round message's payload as received
    Game::SGameCRC crc;        // a checksum record
    int idPlayer = 0;          // a chat record
    Base::CString strText;     // a chat record
};

enum REPLAY_READ
{
    RR_RECORD,  // rec holds the next record
    RR_NO_MORE, // the data ends between records
    RR_BAD,     // the error text names the fault; playback ends
};

// Reads the version text and the balance copy and checks that the settings record follows (its
// type byte is not consumed). False with the error text otherwise.
bool ReadReplayHeader(Base::CInStream& in, SReplayHeader& header, Base::CString& strError);

// Reads records after the settings; keeps the tick of the last round for the deltas.
class CReplayRecordReader
{
public:
    explicit CReplayRecordReader(Base::CInStream& in) : m_in(in) {}
    REPLAY_READ Next(SReplayRecord& rec, Base::CString& strError);
    int GetLastRoundTick() const { return m_tickLastRound; }

private:
    bool ReadRound(SReplayRecord& rec);
    bool ReadChat(SReplayRecord& rec);

    Base::CInStream& m_in;
    int m_tickLastRound = 0;
    bool m_bEnded = false;
};

// A whole replay as read and checked for playback: the header, the settings and every record.
struct SReplayContents
{
    SReplayHeader header;
    Game::SGameSettings settings;
    std::vector<SReplayRecord> aRecords;
};

// The refusal of a recording that does not read, with the tag of the part that failed.
Base::CString CorruptReplayText(const char16_t* pszTag);
// Reads a replay of cbFile bytes from in. False with the error text when the file is larger than
// c_cbMaxReplayFile or any part of it is bad; a file that ends between records (no end record)
// is whole.
bool ReadReplayContents(Base::CInStream& in, uint32_t cbFile, SReplayContents& replay, Base::CString& strError);

// False with the error text when a record's tick cannot be: a checksum more than one interval
// after the one before, a round or the end record far past the last checksum.
bool CheckReplayTicks(const std::vector<SReplayRecord>& aRecords, Base::CString& strError);

// A record as the file and the viewer's inbox hold it: its type byte and its fields.
void WriteReplayRecord(Base::COutStream& out, const SReplayRecord& rec);

// The round message payload form of a round record: delta from the previous round's tick, the
// absolute tick when the delta does not fit.
void PutRoundHeader(Base::COutStream& out, int tickPrevious, int tick, int cbPayload);

// Archive names: the text of a name part with only letters, digits, blank and "_,.+-" kept, at
// most cchMax characters, no leading dot.
Base::CString SanitizeReplayNamePart(const Base::CString& strPart, int cchMax);
// "%dh %dm %ds, " from an hour on, else "%dm %ds, ".
Base::CString FormatReplayDuration(int ticksEnd);
// The seed part: "%u, " cut to 10 characters, or for seed -1 a three-character random tag.
Base::CString FormatReplaySeed(int64_t nSeed);
// "%d ffa", "%d v %d" or "%d" for the player counts of the teams (the neutral team left out).
Base::CString FormatReplayTeams(const std::vector<int>& acPlayersPerTeam, int cPlayers, int cTeamsInSettings);
// The names of the three best human players in slot order, "+" after the third when more played.
struct SReplayPlayer
{
    Base::CString strName;
    int nScore;
};
Base::CString FormatBestHumanPlayers(const std::vector<SReplayPlayer>& aHumans);
// The archive's file name from the six parts (already formatted), without the folder.
Base::CString MakeReplayArchiveName(const Base::CString* aParts, int cParts);

// The human players on a team with their scores (0 while a player has no statistics yet).
std::vector<SReplayPlayer> CollectHumanPlayers(const Game::SGameSettings& gs);
// The archive name of a game from its settings: version, map type, seed, duration, players on
// each team, the best human players.
Base::CString MakeReplayArchiveNameFor(const Base::CString& strVersion, const Game::SGameSettings& gs,
                                       int ticksEnd);

// What the game client does with each round message it takes in: opens the recording on the
// first one (and makes it the active recorder), then writes the round as received.
void RecordRound(CReplayRecorder& rec, int ticksPrevious, int ticksDestined, const void* pPayload,
                 int cbPayload, std::function<int()> fnEndTick);

// The recorder of the game client, for the log and the error report; null while none records.
// fnEndTick gives the end tick, fnArchiveName the name to archive under (empty: no copy).
void SetActiveReplayRecorder(CReplayRecorder* pRecorder, std::function<int()> fnEndTick,
                             std::function<Base::CString()> fnArchiveName);
// bEnd: end record, close and archive under the recorder's name; otherwise flush. False when
// nothing records or a step failed.
bool ArchiveReplay(bool bEnd);
// After a crash: closes the active recording without an end record, as far as it was written,
// in place of "lastgame.replay" (no archive copy). False when nothing records or it failed.
bool CloseReplayCut();

} // namespace Tethra
