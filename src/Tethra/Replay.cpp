/*
 * Records a running game to a file and reads such files back. RecordRound opens the recorder with
 * the first round and registers it in one shared slot, through which ArchiveReplay and
 * CloseReplayCut later reach it. A file holds the version text, the balance data, the settings and
 * then tagged records; it grows under a temporary name and takes its final one only in Finish. A
 * write error sets a flag, and CheckStream then discards the file, so the game itself does not
 * stop. On the reading side ReadReplayContents takes the header, the settings and the records in
 * that order and finally checks the ticks.
 */
#include "Tethra/Replay.h"

#include "Bedrox/Application.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/NativePath.h"
#include "Game/Game.h"
#include "Game/GameCRC.h"
#include "Game/Players/PlayerStats.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/GameSettings.h"
#include "Tethra/Client.h"
#include "outside/Base/Error.h"
#include "outside/Base/Random.h"
#include "outside/Base/Trace.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include <unistd.h>

namespace Tethra
{

namespace
{

// The kept characters are all ASCII, so this is also a byte count. With the longest ending Archive
// adds, " (9999).replay", a name reaches 214 bytes, under the 255 that common file systems allow.
constexpr int c_cchMaxArchiveName = 200;
constexpr const char16_t* c_pszCorrupt = u"Not able to show that file, perhaps it is corrupted.";

struct SActiveRecorder
{
    // Not owned: whoever registers a recorder must keep it alive, or replace the slot, while
    // ArchiveReplay or CloseReplayCut can still be called.
    CReplayRecorder* pRecorder = nullptr;
    // Both functions are asked when the recording ends, not when it starts, since the end tick and
    // the scores are known only then. Either may be empty.
    std::function<int()> fnEndTick;
    std::function<Base::CString()> fnArchiveName;
};

SActiveRecorder& Active()
{
    static SActiveRecorder s_active;
    return s_active;
}

bool IsNameCharacter(char16_t ch)
{
    // Path separators are not in the list, so a player or map name cannot lead into another
    // folder.
    return (ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9') ||
           ch == u' ' || ch == u'_' || ch == u',' || ch == u'.' || ch == u'+' || ch == u'-';
}

Base::CString Corrupt(const char16_t* pszTag)
{
    return CorruptReplayText(pszTag);
}

// A 0-terminated narrow text of at most cchMax bytes; false when it is longer or cut short.
bool ReadBoundedText(Base::CInStream& in, int cchMax, Base::CAnsiString& strOut)
{
    std::vector<char> ach;
    for (;;)
    {
        if (!in.EnsureData(1))
            return false;
        char ch = char(in.GetUChar());
        if (ch == 0)
            break;
        // Tested before the byte is added, so a text of exactly cchMax bytes passes when its 0
        // comes next, and one byte more fails.
        if (int(ach.size()) >= cchMax)
            return false;
        ach.push_back(ch);
    }
    ach.push_back(0);
    strOut = Base::CAnsiString(ach.data());
    return true;
}

// What a fatal signal needs to close the recording: a handler may only use what is set up here
// beforehand (descriptor, native paths, the length up to the last checksum record).
struct SCutOnSignal
{
    // -1 means that there is nothing to close; the handler tests this field before it uses the
    // others.
    int fd = -1;
    // Moves forward only in WriteChecksum, after the bytes up to there have been flushed.
    off_t cbSafe = 0;
    char szTemp[1024] = {};
    char szFinal[1024] = {};
};

constexpr int c_anFatalSignals[] = {SIGTERM, SIGHUP, SIGINT};
SCutOnSignal s_cut;
// Marks the signals whose handler was installed here, so that only those are put back to the
// default later.
bool s_abHandled[3] = {};
int s_cWriteFailures = 0;

void OnFatalSignal(int nSignal)
{
    if (s_cut.fd >= 0)
    {
        int nErrno = errno;
        // Cutting at cbSafe drops a record that was only half written when the signal came. The
        // rename follows only a successful cut, so a torn tail does not get the final name.
        if (ftruncate(s_cut.fd, s_cut.cbSafe) == 0)
            rename(s_cut.szTemp, s_cut.szFinal);
        errno = nErrno;
    }
    // With the default action back in place, raising the signal again ends the program by that
    // same signal, and the parent process sees the true cause.
    std::signal(nSignal, SIG_DFL);
    std::raise(nSignal);
}

// Only signals that would end the program unhandled: one the program handles itself (a service,
// the terminal) ends the game in order, and the recording is closed on that way.
void CutOnFatalSignals(const Bedrox::COutFile& file, const Base::CString& strTemp, const Base::CString& strFinal)
{
    std::string strTempNative = Bedrox::ToNativePath(strTemp.c_str());
    std::string strFinalNative = Bedrox::ToNativePath(strFinal.c_str());
    // A path that does not fit its buffer leaves the handlers uninstalled: the recording goes on,
    // but a fatal signal will not close it. A shortened path could name another file.
    if (strTempNative.size() >= sizeof(s_cut.szTemp) || strFinalNative.size() >= sizeof(s_cut.szFinal))
        return;
    std::memcpy(s_cut.szTemp, strTempNative.c_str(), strTempNative.size() + 1);
    std::memcpy(s_cut.szFinal, strFinalNative.c_str(), strFinalNative.size() + 1);
    s_cut.cbSafe = 0;
    // Set after the paths and the length, because a descriptor of 0 or more tells the handler that
    // the rest is ready.
    s_cut.fd = file.GetDescriptor();
    for (int i = 0; i < 3; ++i)
    {
        struct sigaction old = {};
        // Asks for the current action without changing it. A SIGHUP ignored under nohup, for
        // example, stays ignored.
        if (sigaction(c_anFatalSignals[i], nullptr, &old) != 0 || old.sa_handler != SIG_DFL)
            continue;
        struct sigaction action = {};
        action.sa_handler = &OnFatalSignal;
        sigemptyset(&action.sa_mask);
        sigaction(c_anFatalSignals[i], &action, nullptr);
        s_abHandled[i] = true;
    }
}

void StopCuttingOnFatalSignals()
{
    // Comes first, and callers run this before they close the file: a signal in between must not
    // truncate through a descriptor number that may already belong to another file.
    s_cut.fd = -1;
    for (int i = 0; i < 3; ++i)
        if (s_abHandled[i])
        {
            std::signal(c_anFatalSignals[i], SIG_DFL);
            s_abHandled[i] = false;
        }
}

// A recording that cannot be written is said once; the game goes on.
void ReportWriteFailure(bool& bReported, const Base::CString& strFile)
{
    // Saved before the trace and the other calls below can change it. Open, Finish and Archive set
    // errno to 0 before their file calls, so a 0 here means that no system reason was given, and
    // the message falls back to EIO.
    int nErrno = errno;
    if (bReported)
        return;
    bReported = true;
    ++s_cWriteFailures;
    BASE_TRACE(11, 1, u"Replay recording stopped: the file could not be written.\n");
    std::fprintf(stderr, "grunk: replay recording stopped, %s could not be written: %s\n",
                 strFile.ToUTF8().c_str(), std::strerror(nErrno != 0 ? nErrno : EIO));
}

} // namespace

// Counts first failures per recorder flag, not single failed writes, because ReportWriteFailure
// returns early once its flag is set.
int CountReplayWriteFailures()
{
    return s_cWriteFailures;
}

CReplayRecorder::~CReplayRecorder()
{
    // A recording survives only through Close or CloseCut; one still open here loses its temporary
    // file.
    if (IsOpen())
        Discard();
}

// Writes that do not fit the buffer reach the disk at once, and a full disk throws there.
template <class TWrite> void WriteGuarded(Base::COutStream& out, bool& bFailed, TWrite write)
{
    // Turns an exception into the flag, so it does not travel up into the running game. The flag
    // alone stops nothing: callers follow up with CheckStream, which discards the file.
    try
    {
        write(out);
    }
    catch (...)
    {
        bFailed = true;
    }
}

bool CReplayRecorder::Open(const Base::CString& strFolder, const Base::CString& strVersion,
                           const Game::SGameSettings& gs)
{
    m_strFolder = strFolder;
    m_bFailed = false;
    // The balance copy would load the balance file, and a missing one ends the program: a game
    // without one goes unrecorded instead.
    if (Game::GetBalanceFileCrc() == uint32_t(-1))
    {
        m_bFailed = true;
        return false;
    }
    // The result is not needed: if the folder cannot be made, opening the file below fails and is
    // reported.
    Bedrox::MakeDirectoryTry(strFolder.c_str());
    errno = 0;
    if (m_file.OpenTry(GetTempFilePath(), nullptr, c_cbReplayWriteBuffer, false) != Bedrox::FE_OK)
    {
        m_bFailed = true;
        ReportWriteFailure(m_bWriteFailed, GetTempFilePath());
        return false;
    }
    CutOnFatalSignals(m_file, GetTempFilePath(), GetFilePath());
    try
    {
        // The version can go straight to the file, since it stands before the balance data.
        // Everything after the balance has to wait in m_heldBack.
        Base::CAnsiString strUtf8 = strVersion.ToUTF8();
        m_file.PutAnsiStringChars(strUtf8.c_str(), strUtf8.Length());
        m_file.PutUChar(0);
        // The settings as they stand when the recording starts: a mission's players are made
        // from them again when the recording is played.
        m_heldBack.Reset();
        m_heldBack.PutUChar(REPLAY_SETTINGS);
        gs.Save(m_heldBack);
        m_bHeaderHeldBack = true;
        // If the balance is already loaded, the header is complete at once; otherwise RecordStream
        // tries again with each record.
        WriteHeldBackHeader(false);
    }
    catch (...)
    {
        m_bFailed = true;
    }
    CheckStream();
    return !m_bFailed;
}

// The recording starts with the round that launches the game, before the game loads its
// balance with its mission attached: a copy made then would load the balance without the
// mission's overrides, and the game would keep that load.
void CReplayRecorder::WriteHeldBackHeader(bool bForce)
{
    // Runs its body once per recording. With bForce it no longer waits for the game to load the
    // balance, which is for closing, when no later chance comes.
    if (!m_bHeaderHeldBack || (!bForce && !Game::IsGameBalanceLoaded()))
        return;
    // Cleared before the write, so a failed header is not tried a second time.
    m_bHeaderHeldBack = false;
    WriteGuarded(m_file, m_bFailed,
                 [&](Base::COutStream& file)
                 {
                     // A forced copy loads the balance, whose traces must not enter the
                     // game-state checksum: a recording game and one that is not compute the
                     // same game.
                     int nTraceSum = Game::GameCRC::GetTraceSum();
                     // Balance first, then the held-back bytes, which start with the settings tag:
                     // ReadReplayHeader expects that tag right behind the balance data.
                     Game::SaveGameBalanceData(file);
                     Game::GameCRC::SetTraceSum(nTraceSum);
                     file.PutBytes(m_heldBack.GetData(), m_heldBack.GetWrittenSize());
                 });
    m_heldBack.Reset();
}

// Picks where the next record goes. Until the balance is loaded, records queue in memory behind
// the settings. The first record after that sends the balance and the queue to the file and then
// follows them there, so the order of records is kept.
Base::COutStream& CReplayRecorder::RecordStream()
{
    WriteHeldBackHeader(false);
    if (m_bHeaderHeldBack)
        return m_heldBack;
    return m_file;
}

// A failed write stops the recording: the unfinished file goes, the previous recording stays.
void CReplayRecorder::CheckStream()
{
    // Errors arrive in two ways, as the stream's own state and as the flag set by WriteGuarded;
    // both end in the same discard.
    if (m_file.HasError())
        m_bFailed = true;
    if (m_bFailed && m_file.IsOpen())
    {
        // Reported before Discard, whose closing and deleting could overwrite the errno that the
        // message prints.
        ReportWriteFailure(m_bWriteFailed, GetTempFilePath());
        Discard();
    }
}

void CReplayRecorder::Discard()
{
    // The handlers go before the file is closed, so that no signal acts on a closed descriptor.
    StopCuttingOnFatalSignals();
    m_file.CloseTry();
    Bedrox::DeleteFileTry(GetTempFilePath().c_str());
}

// Expects the bytes as RecordRound builds them, the round header followed by the payload. The
// header carries the length, so none is added here.
void CReplayRecorder::WriteRound(const void* pRound, int cbRound)
{
    if (!IsOpen() || cbRound < 0)
        return;
    WriteGuarded(RecordStream(), m_bFailed,
                 [&](Base::COutStream& file)
                 {
                     file.PutUChar(REPLAY_ROUND);
                     file.PutBytes(pRound, cbRound);
                 });
    CheckStream();
}

void CReplayRecorder::WriteChecksum(int tick, const Game::SGameCRC& crc)
{
    if (!IsOpen())
        return;
    WriteGuarded(RecordStream(), m_bFailed,
                 [&](Base::COutStream& file)
                 {
                     file.PutUChar(REPLAY_CHECKSUM);
                     file.PutInt(tick);
                     crc.Save(file);
                 });
    // What stands on disk up to here is a recording that a fatal signal can still close.
    Flush();
    // IsOpen is asked again because Flush may have just discarded the file. While the header is
    // held back, the file on disk holds no more than the version, which would not make a
    // recording, so the length stays as it was.
    unsigned cbOnDisk = 0;
    if (IsOpen() && !m_bHeaderHeldBack && m_file.GetLengthOnDisk(cbOnDisk) == Bedrox::FE_OK)
        s_cut.cbSafe = off_t(cbOnDisk);
}

void CReplayRecorder::WriteChat(int idPlayer, const Base::CString& strText, int tick)
{
    if (!IsOpen())
        return;
    Base::CAnsiString strUtf8 = strText.ToUTF8();
    // The limit counts UTF-8 bytes and is the one ReadChat applies; a longer text would make the
    // reader refuse the whole recording.
    int cb = std::min(strUtf8.Length(), c_cchMaxReplayChat);
    WriteGuarded(RecordStream(), m_bFailed,
                 [&](Base::COutStream& file)
                 {
                     file.PutUChar(REPLAY_CHAT);
                     // One byte holds the id, so only 0 to 255 come back unchanged.
                     file.PutUChar(unsigned(idPlayer) & 0xFF);
                     file.PutAnsiStringChars(strUtf8.c_str(), cb);
                     file.PutUChar(0);
                     file.PutInt(tick);
                 });
    CheckStream();
}

void CReplayRecorder::Flush()
{
    if (!IsOpen())
        return;
    // Reaches the file only; records still waiting in m_heldBack stay in memory.
    WriteGuarded(m_file, m_bFailed, [](Base::COutStream& file) { file.Flush(); });
    CheckStream();
}

bool CReplayRecorder::Close(int ticksEnd)
{
    if (!IsOpen())
        return false;
    // Forced, so that a game which ends before its balance was loaded still leaves a readable
    // header and its queued records.
    WriteHeldBackHeader(true);
    WriteGuarded(m_file, m_bFailed,
                 [&](Base::COutStream& file)
                 {
                     file.PutUChar(REPLAY_END);
                     file.PutInt(ticksEnd);
                 });
    CheckStream();
    // If CheckStream has just discarded the file, Finish finds it closed and returns false.
    return Finish();
}

// Closes without an end record, for a game that stops with no known last tick. The reader accepts
// this: Next reports RR_NO_MORE wherever the data runs out between two records.
bool CReplayRecorder::CloseCut()
{
    if (!IsOpen())
        return false;
    WriteHeldBackHeader(true);
    Flush(); // pending bytes end with a whole record
    return Finish();
}

bool CReplayRecorder::Finish()
{
    if (!IsOpen())
        return false;
    StopCuttingOnFatalSignals();
    errno = 0;
    // Closing writes the last buffered bytes and can still fail, so the replacement is tried only
    // after a good close. On failure the temporary file goes and the previous recording keeps its
    // place.
    if (m_file.CloseTry() != Bedrox::FE_OK ||
        Bedrox::ReplaceFileTry(GetTempFilePath().c_str(), GetFilePath().c_str()) != Bedrox::FE_OK)
    {
        m_bFailed = true;
        ReportWriteFailure(m_bWriteFailed, GetFilePath());
        Bedrox::DeleteFileTry(GetTempFilePath().c_str());
        return false;
    }
    return true;
}

// Copies the file under its final name, so the recording must have been closed before. The
// original stays where it is.
bool CReplayRecorder::Archive(const Base::CString& strName)
{
    // The name is made of player and map names from the network.
    Base::CString strSafe = SanitizeReplayNamePart(strName, c_cchMaxArchiveName);
    if (strSafe.IsEmpty())
        return false;
    Base::CString strTarget = m_strFolder + strSafe + u".replay";
    // A taken name gets a number: with "a.replay" present the copy becomes "a (2).replay", then "a
    // (3).replay".
    for (int n = 2; Bedrox::FileExists(strTarget.c_str()) && n < 10000; ++n)
        strTarget = m_strFolder + strSafe + Base::CString(32, u" (%d).replay", n);
    errno = 0;
    if (Bedrox::CopyFileTry(GetFilePath().c_str(), strTarget.c_str(), true) == Bedrox::FE_OK)
        return true;
    BASE_TRACE(11, 1, u"Failed to archive replay recording.\n");
    ReportWriteFailure(m_bWriteFailed, strTarget);
    return false;
}

// Leaves the stream in front of the settings tag, which it only peeks at; ReadReplayContents takes
// that byte before it loads the settings.
bool ReadReplayHeader(Base::CInStream& in, SReplayHeader& header, Base::CString& strError)
{
    Base::CAnsiString strVersion;
    if (!ReadBoundedText(in, c_cchMaxReplayVersion, strVersion))
    {
        strError = Corrupt(u"version");
        return false;
    }
    header.strVersion.SetFromAnsiString(strVersion, true);
    uint32_t cbBalance = in.GetUInt();
    // The size comes from the file: only bytes that are really there are taken.
    if (in.HasError() || cbBalance > c_cbMaxReplayFile || !in.EnsureData(int(cbBalance)))
    {
        strError = Corrupt(u"balance");
        return false;
    }
    // The four length bytes are kept in front of the data, as they stand in the file: a balance of
    // 1000 bytes gives a block of 1004.
    header.abBalance.resize(4 + size_t(cbBalance));
    std::memcpy(header.abBalance.data(), &cbBalance, 4);
    if (!in.GetBytes(header.abBalance.data() + 4, int(cbBalance)))
    {
        strError = Corrupt(u"balance");
        return false;
    }
    if (!in.EnsureData(1) || uint8_t(*in.Peek()) != REPLAY_SETTINGS)
    {
        strError = c_pszCorrupt;
        return false;
    }
    return true;
}

bool CReplayRecordReader::ReadRound(SReplayRecord& rec)
{
    // Ticks are stored as steps from the previous round: after tick 400 a byte of 20 means 420.
    // The value 255 says that a full tick follows. The sum is made unsigned because signed
    // overflow would be undefined.
    int nDelta = m_in.GetUChar();
    // Ticks wrap as the round messages' own do; which rounds may run is the client's to judge.
    int tick = nDelta == 255 ? m_in.GetInt() : int(unsigned(m_tickLastRound) + unsigned(nDelta));
    int cb = m_in.GetShort();
    if (m_in.HasError() || cb < 0)
        return false;
    // The payload as the round message carries it: the same delta, tick and length first.
    Base::COutBuffer out(cb + 8);
    // Rebuilds the header that was just consumed, at most 1 + 4 + 2 bytes, so that abRound can be
    // replayed or written out again as one piece.
    out.PutUChar(unsigned(nDelta));
    if (nDelta == 255)
        out.PutInt(tick);
    out.PutShort(cb);
    rec.abRound.assign(out.GetData(), out.GetData() + out.GetWrittenSize());
    size_t iPayload = rec.abRound.size();
    rec.abRound.resize(iPayload + size_t(cb));
    if (!m_in.GetBytes(rec.abRound.data() + iPayload, cb))
        return false;
    rec.tick = tick;
    // Set only after the whole payload was read; the next round's step counts from here.
    m_tickLastRound = tick;
    return true;
}

bool CReplayRecordReader::ReadChat(SReplayRecord& rec)
{
    rec.idPlayer = m_in.GetUChar();
    Base::CAnsiString strText;
    if (m_in.HasError() || !ReadBoundedText(m_in, c_cchMaxReplayChat, strText))
        return false;
    rec.strText.SetFromAnsiString(strText, true);
    rec.tick = m_in.GetInt();
    return !m_in.HasError();
}

REPLAY_READ CReplayRecordReader::Next(SReplayRecord& rec, Base::CString& strError)
{
    // Also the answer after a bad record: m_bEnded keeps the reader from going on in the middle of
    // broken data.
    if (m_bEnded || !m_in.EnsureData(1))
        return RR_NO_MORE;
    // Callers reuse one record and may have moved its contents out, so each read starts from a
    // fresh one.
    rec = SReplayRecord();
    rec.nType = m_in.GetUChar();
    bool bGood = false;
    switch (rec.nType)
    {
    case REPLAY_ROUND:
        bGood = ReadRound(rec);
        break;
    case REPLAY_CHECKSUM:
        rec.tick = m_in.GetInt();
        rec.crc.Load(m_in);
        // Negative ticks are refused for checksums and for the end; rounds and chats take theirs
        // as stored.
        bGood = !m_in.HasError() && rec.tick >= 0;
        break;
    case REPLAY_CHAT:
        bGood = ReadChat(rec);
        break;
    case REPLAY_END:
        rec.tick = m_in.GetInt();
        bGood = !m_in.HasError() && rec.tick >= 0;
        break;
    default:
        break;
    }
    if (!bGood)
    {
        strError = Corrupt(Base::CString(32, u"record %d", int(rec.nType)).c_str());
        m_bEnded = true;
        return RR_BAD;
    }
    return RR_RECORD;
}

Base::CString CorruptReplayText(const char16_t* pszTag)
{
    return Base::CString(c_pszCorrupt) + u" (" + pszTag + u")";
}

bool ReadReplayContents(Base::CInStream& in, uint32_t cbFile, SReplayContents& replay, Base::CString& strError)
{
    if (cbFile > c_cbMaxReplayFile)
    {
        strError = Corrupt(u"size");
        return false;
    }
    if (!ReadReplayHeader(in, replay.header, strError))
        return false;
    in.GetUChar();
    replay.settings.Load(in);
    if (in.HasError())
    {
        strError = Corrupt(u"settings");
        return false;
    }
    CReplayRecordReader reader(in);
    SReplayRecord rec;
    REPLAY_READ nRead;
    // Next resets the record on each call, so moving it into the list is fine. A bad record ends
    // the loop too, and the test below tells it from the plain end of data.
    while ((nRead = reader.Next(rec, strError)) == RR_RECORD)
        replay.aRecords.push_back(std::move(rec));
    if (nRead != RR_NO_MORE)
        return false;
    return CheckReplayTicks(replay.aRecords, strError);
}

bool CheckReplayTicks(const std::vector<SReplayRecord>& aRecords, Base::CString& strError)
{
    // Checksums come every 200 ticks in order; rounds and the end lie a little past the last one.
    int tickLastChecksum = 0;
    for (const SReplayRecord& rec : aRecords)
        if (rec.nType == REPLAY_CHECKSUM)
        {
            // With checksums 200 ticks apart, 600 may follow 400 but 601 may not. The first one is
            // measured from 0. An earlier tick passes and does not lower the mark.
            if (rec.tick > tickLastChecksum + c_ticksChecksumInterval)
            {
                strError = Corrupt(u"checksum tick");
                return false;
            }
            tickLastChecksum = std::max(tickLastChecksum, rec.tick);
        }
    // The sum is made in 64 bits, since a last checksum near the top of int would overflow. The
    // limit needs the highest checksum of the whole file, hence the second pass over the records.
    int64_t tickLimit = int64_t(tickLastChecksum) + c_ticksMaxReplayLead;
    for (const SReplayRecord& rec : aRecords)
        if ((rec.nType == REPLAY_ROUND || rec.nType == REPLAY_END) && int64_t(rec.tick) > tickLimit)
        {
            strError = Corrupt(rec.nType == REPLAY_END ? u"end tick" : u"round tick");
            return false;
        }
    return true;
}

// Writes what CReplayRecordReader reads, field by field. Rounds go out with their stored header,
// whose tick step counts from the round before, so records must keep their order; leaving out a
// round shifts later ones unless their headers are made anew.
void WriteReplayRecord(Base::COutStream& out, const SReplayRecord& rec)
{
    out.PutUChar(rec.nType);
    switch (rec.nType)
    {
    case REPLAY_ROUND:
        out.PutBytes(rec.abRound.data(), int(rec.abRound.size()));
        break;
    case REPLAY_CHECKSUM:
        out.PutInt(rec.tick);
        rec.crc.Save(out);
        break;
    case REPLAY_CHAT:
    {
        out.PutUChar(unsigned(rec.idPlayer) & 0xFF);
        Base::CAnsiString strUtf8 = rec.strText.ToUTF8();
        // Not shortened as in WriteChat: a text longer than c_cchMaxReplayChat bytes would be
        // refused on reading.
        out.PutAnsiStringChars(strUtf8.c_str(), strUtf8.Length());
        out.PutUChar(0);
        out.PutInt(rec.tick);
        break;
    }
    default: // REPLAY_END: the reader takes no other kind
        out.PutInt(rec.tick);
        break;
    }
}

void PutRoundHeader(Base::COutStream& out, int tickPrevious, int tick, int cbPayload)
{
    int nDelta = tick - tickPrevious;
    // From 400 to 420 is the single byte 20; from 400 to 700 is 255 and then the full 700. A step
    // of exactly 255 needs the long form as well, because that byte is the marker, and so does a
    // step backwards.
    if (nDelta >= 0 && nDelta < 255)
        out.PutUChar(unsigned(nDelta));
    else
    {
        out.PutUChar(255);
        out.PutInt(tick);
    }
    // ReadRound refuses a negative length, so a payload may have at most 32767 bytes.
    out.PutShort(cbPayload);
}

// Drops unfit characters instead of replacing them: "../Map*1" becomes "Map1". The limit counts
// kept characters, and the result can be empty, which callers must expect.
Base::CString SanitizeReplayNamePart(const Base::CString& strPart, int cchMax)
{
    std::u16string str;
    for (int i = 0; i < strPart.Length() && int(str.size()) < cchMax; ++i)
    {
        char16_t ch = strPart[i];
        if (!IsNameCharacter(ch))
            continue;
        if (ch == u'.' && str.empty())
            continue; // a leading dot would hide the file
        str += ch;
    }
    return Base::CString(str.c_str());
}

Base::CString FormatReplayDuration(int ticksEnd)
{
    // A second has 100 ticks: 372500 ticks are 3725 seconds, shown as "1h 2m 5s, ".
    int s = ticksEnd / 100;
    if (s >= 3600)
        return Base::CString(64, u"%dh %dm %ds, ", s / 3600, s / 60 % 60, s % 60);
    return Base::CString(64, u"%dm %ds, ", s / 60 % 60, s % 60);
}

Base::CString FormatReplaySeed(int64_t nSeed)
{
    if (nSeed == -1)
    {
        // The two numbers are joined and cut to three digits: 42 and 815 give "428", 42 and 7 give
        // "427".
        int nFirst = 10 + Base::g_randnumgen.Random(90);
        int nSecond = Base::g_randnumgen.Random(1000);
        char sz[16];
        std::snprintf(sz, sizeof(sz), "%d%d", nFirst, nSecond);
        sz[3] = 0;
        for (char* p = sz; *p; ++p)
            if (*p >= 'a' && *p <= 'z')
                *p = char(*p - 'a' + 'A');
        Base::CString str;
        str.SetFromAnsi(sz, false);
        return str + u", ";
    }
    char sz[16];
    std::snprintf(sz, 11, "%u, ", unsigned(uint32_t(nSeed)));
    Base::CString str;
    str.SetFromAnsi(sz, false);
    return str;
}

Base::CString FormatReplayTeams(const std::vector<int>& acPlayersPerTeam, int cPlayers, int cTeamsInSettings)
{
    // As many players as teams means one each: 4 and 4 give "4 ffa, ". Two teams of 1 and 3 give
    // "3 v 1, ", larger side first, and 6 players in 3 teams give just "6, ".
    if (cTeamsInSettings > 2 && cPlayers == cTeamsInSettings)
        return Base::CString(32, u"%d ffa, ", cPlayers);
    if (cTeamsInSettings == 2 && acPlayersPerTeam.size() >= 2)
    {
        int a = acPlayersPerTeam[0], b = acPlayersPerTeam[1];
        return Base::CString(32, u"%d v %d, ", std::max(a, b), std::min(a, b));
    }
    return Base::CString(32, u"%d, ", cPlayers);
}

Base::CString FormatBestHumanPlayers(const std::vector<SReplayPlayer>& aHumans)
{
    // Three places in slot order; a better player replaces the lowest kept score.
    const SReplayPlayer* apKept[3] = {};
    // With scores 5, 9, 3 and 7 the first three fill the places, then 7 takes the place of 3, and
    // the names come out as first, second, fourth and a "+". On a tie the earlier player stays, as
    // only a higher score replaces. The places point into aHumans and copy nothing.
    for (const SReplayPlayer& player : aHumans)
    {
        int iFree = -1, iLowest = -1;
        for (int i = 0; i < 3; ++i)
        {
            if (!apKept[i] && iFree < 0)
                iFree = i;
            if (apKept[i] && (iLowest < 0 || apKept[i]->nScore < apKept[iLowest]->nScore))
                iLowest = i;
        }
        if (iFree >= 0)
            apKept[iFree] = &player;
        else if (player.nScore > apKept[iLowest]->nScore)
            apKept[iLowest] = &player;
    }
    Base::CString str;
    for (int i = 0; i < 3 && apKept[i]; ++i)
    {
        if (i > 0)
            str += u", ";
        str += apKept[i]->strName;
    }
    if (aHumans.size() > 3)
        str += u"+";
    return str;
}

Base::CString MakeReplayArchiveName(const Base::CString* aParts, int cParts)
{
    Base::CString strName;
    for (int i = 0; i < cParts; ++i)
        strName += aParts[i];
    // The limit cuts from the end, so an overlong name loses player names before the version or
    // the map.
    return SanitizeReplayNamePart(strName, c_cchMaxArchiveName);
}

std::vector<SReplayPlayer> CollectHumanPlayers(const Game::SGameSettings& gs)
{
    std::vector<SReplayPlayer> aHumans;
    for (int i = 0; i < gs.aPlayers.Count(); ++i)
    {
        const Game::SGameSettings::SPlayer& player = gs.aPlayers[i];
        // Computer players and people without a team, such as onlookers, are not named.
        if (player.bComputer || !player.HasTeam())
            continue;
        const Game::IGamePlayerStats* pStats = Game::IGamePlayerStats::LookUpGamePlayerStats(player.idPlayer);
        float fScore = pStats ? pStats->GetScore(0) : 0.0f;
        // A NaN fails the comparison and becomes -1e9; both bounds fit an int.
        fScore = fScore >= -1e9f ? std::min(fScore, 1e9f) : -1e9f; // and NaN: the int must exist
        aHumans.push_back(SReplayPlayer{player.strName, int(fScore)});
    }
    return aHumans;
}

Base::CString MakeReplayArchiveNameFor(const Base::CString& strVersion, const Game::SGameSettings& gs,
                                       int ticksEnd)
{
    std::vector<int> acPerTeam;
    // Empty teams are left out, so teams 0 and 3 with two players each give {2, 2} and read as "2
    // v 2".
    for (int iTeam = 0; iTeam < Game::c_cMaxTeams; ++iTeam)
        if (int c = gs.CountActualPlayersOnTeam(true, iTeam))
            acPerTeam.push_back(c);
    int cPlayers = gs.CountActualPlayers(true);
    Base::CString aParts[] = {
        strVersion + u", ",
        gs.GetMapType() + u", ",
        FormatReplaySeed(gs.core.nSeed),
        FormatReplayDuration(ticksEnd),
        FormatReplayTeams(acPerTeam, cPlayers, int(acPerTeam.size())),
        FormatBestHumanPlayers(CollectHumanPlayers(gs)),
    };
    Base::CString strName = MakeReplayArchiveName(aParts, int(sizeof(aParts) / sizeof(aParts[0])));
    // The parts end in ", ": the name does not.
    while (!strName.IsEmpty() && (strName.GetLast() == u' ' || strName.GetLast() == u','))
        strName.Truncate(strName.Length() - 1);
    return strName;
}

void RecordRound(CReplayRecorder& rec, int ticksPrevious, int ticksDestined, const void* pPayload,
                 int cbPayload, std::function<int()> fnEndTick)
{
    // Without this return, a recorder whose Open failed would try to open its file again with each
    // round.
    if (!rec.IsHealthy())
        return;
    if (!rec.IsOpen())
    {
        Base::CString strVersion = Bedrox::g_pApp ? Bedrox::g_pApp->GetVersionString() : Base::CString();
        Game::SGameSettings* pgs = Game::CGame::GameSettings();
        if (!rec.Open(GetReplayFilesPath(), strVersion, *pgs))
            return;
        // The settings are captured as a pointer, so the name reflects them as they are at the
        // end. They must still exist when ArchiveReplay asks for it.
        SetActiveReplayRecorder(&rec, std::move(fnEndTick),
                                [strVersion, pgs]
                                {
                                    int ticksEnd = Active().fnEndTick ? Active().fnEndTick() : 0;
                                    return MakeReplayArchiveNameFor(strVersion, *pgs, ticksEnd);
                                });
    }
    Base::COutBuffer out(cbPayload + 8);
    PutRoundHeader(out, ticksPrevious, ticksDestined, cbPayload);
    out.PutBytes(pPayload, cbPayload);
    rec.WriteRound(out.GetData(), out.GetWrittenSize());
}

void SetActiveReplayRecorder(CReplayRecorder* pRecorder, std::function<int()> fnEndTick,
                             std::function<Base::CString()> fnArchiveName)
{
    // Replaces the slot as a whole; a recorder registered before is neither closed nor discarded.
    Active() = SActiveRecorder{pRecorder, std::move(fnEndTick), std::move(fnArchiveName)};
}

bool CloseReplayCut()
{
    SActiveRecorder& active = Active();
    if (!active.pRecorder || !active.pRecorder->IsOpen())
        return false;
    try
    {
        // Keeps the recording under its usual name but makes no archive copy.
        return active.pRecorder->CloseCut();
    }
    catch (...)
    {
        return false;
    }
}

bool ArchiveReplay(bool bEnd)
{
    SActiveRecorder& active = Active();
    if (!active.pRecorder || !active.pRecorder->IsOpen())
        return false;
    try
    {
        if (!bEnd)
        {
            // Without bEnd the recording goes on, and only its buffered bytes are sent to disk.
            active.pRecorder->Flush();
            return true;
        }
        int ticksEnd = active.fnEndTick ? active.fnEndTick() : 0;
        // Closing comes before archiving, because the copy is taken from the final file. With an
        // empty name no copy is made.
        active.pRecorder->Close(ticksEnd);
        Base::CString strName = active.fnArchiveName ? active.fnArchiveName() : Base::CString();
        if (!strName.IsEmpty())
            active.pRecorder->Archive(strName);
        return true;
    }
    catch (...)
    {
        return false;
    }
}

} // namespace Tethra
