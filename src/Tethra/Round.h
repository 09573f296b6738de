// Rounds: the unit of simulation input. The server cuts one round message (MSG_GAME_ROUND) per
// update in which a command waits; every client turns it into a round object, files it by its
// destined tick and executes it when the game reaches that tick, applying each player's commands
// through that player's network player.
//
// The round message: type 22; a delta byte (0..254: the destined tick is the previous round's plus
// the delta; 255: an int32 destined tick follows); an int16 payload length; the payload, a run of
// player blocks (MSG_ROUND_PLAYER, the network id, then that player's commands). The launch is a
// round of its own at destined tick -1 holding only MSG_LAUNCH_GAME.
//
//   CRoundWriter w(out, tickLastRound, tickNow);  w.AddPlayerBlock(id, data, cb);  w.Finish();
//   CRoundQueue q;  q.ReceiveRoundMessage(in);  q.ExecuteRoundsThrough(CGame::GetGameTime());
#pragma once

#include "base/CString.h"
#include "base/List.h"

namespace Base
{
class CInStream;
class COutBufferBase;
} // namespace Base

namespace Game
{
class IGamePlayer;
}

namespace Tethra
{

// The game client as rounds and network players reach it. Null while no client exists: then a
// round reports bad data only by its trace and texts for the user go nowhere.
class IRoundClient
{
public:
    // The server sent data this machine did not understand.
    virtual void OnNetworkDataError() = 0;
    virtual void OnLaunchingGame() = 0;
    virtual Base::CString GetPlayerName() = 0;
    virtual bool IsReplayingRecording() = 0;
    // The autosave of a resume point; false when there is none to resume from.
    virtual bool GetAutoSaveName(int ticksResumePoint, Base::CString& strName) = 0;
    virtual void OnResumeTick(int ticksResumePoint) = 0;
    // The server launched from a saved game, which nothing can restore: the session ends.
    virtual void OnSavedGameLaunch() = 0;
    virtual void OnPlayerQuit(int idPlayer, int nReason) = 0;
    // The game states of the machines differ: the player leaves the game.
    virtual void OnInternalSyncError() = 0;
    // This machine's own player, or null.
    virtual const Game::IGamePlayer* GetPlayer() = 0;

protected:
    ~IRoundClient() = default;
};

extern IRoundClient* g_pRoundClient;

class IRound
{
public:
    virtual void Destroy() = 0;
    virtual bool IsIdle() const = 0;
    virtual int GetTicksDestined() const = 0;
    // Runs the round's commands and destroys the round.
    virtual void Execute() = 0;
    virtual Base::CString& GetDescription(Base::CString& str) const = 0;
    // Gives an idle round its data: the idle round is destroyed and the round with data is
    // returned (null short of memory). A round that has data keeps it, skips the bytes and
    // returns itself.
    virtual IRound* AttachGameInput(Base::CInStream& in, int cb, int ticksDestined) = 0;

protected:
    ~IRound() = default;
};

// A round of the next cb bytes of the stream (consumed when there). A stream that holds fewer
// gives a round without commands.
IRound* CreateRound(Base::CInStream& in, int cb, int ticksDestined);
IRound* CreateIdleRound(int ticksDestined);

// Payloads below this size live inside the round object.
constexpr int c_cbRoundInline = 1024;
// A player whose buffered commands reach this size is dropped instead of sent.
constexpr int c_cbMaxPlayerRoundData = 2049;
// The room reserved for one round message; a larger one is taken back whole.
constexpr int c_cbRoundReserve = 16000;

// Reads a round message after its type byte: the destined tick (against the previous round's)
// and the payload length. False when the stream is short or the length is negative or beyond the
// bytes left; the stream is then left where the failure was found.
bool ReadRoundHeader(Base::CInStream& in, int ticksPrevious, int& ticksDestined, int& cbPayload);

// Builds one round message at the end of an output buffer.
class CRoundWriter
{
public:
    // idGame names the game in the trace of a round that outgrows its room.
    CRoundWriter(Base::COutBufferBase& out, int ticksPrevious, int ticksDestined, int idGame = -1);
    // Appends a player block; false (and nothing written) when the player's data is too big to
    // send, c_cbMaxPlayerRoundData bytes or more.
    bool AddPlayerBlock(int idNet, const void* pData, int cb);
    // Appends raw payload bytes (the launch).
    void AddPayload(const void* pData, int cb);
    // Writes the length. A message without payload, or one beyond the reserved room, is taken
    // back out of the buffer; the result tells whether a message stands there.
    bool Finish();
    bool IsTooBig() const { return m_bTooBig; }

private:
    Base::COutBufferBase& m_out;
    int m_cbStart;
    int m_cbLengthAt;
    int m_idGame;
    bool m_bTooBig = false;
};

// The rounds a client holds, filed by destined tick.
class CRoundQueue
{
public:
    CRoundQueue() = default;
    CRoundQueue(const CRoundQueue&) = delete;
    CRoundQueue& operator=(const CRoundQueue&) = delete;
    ~CRoundQueue() { Clear(); }

    // Takes in a round message after its type byte. A malformed message, or one destined for a
    // tick already executed, is bad data: reported and dropped (false).
    bool ReceiveRoundMessage(Base::CInStream& in);
    // Executes the rounds destined for ticks up to and including ticks, in tick order.
    void ExecuteRoundsThrough(int ticks);
    // The destined tick of the newest round received; -2 before any.
    int GetNewestTick() const { return m_ticksNewest; }
    int Count() const { return m_aRounds.Count(); }
    const IRound* GetRound(int i) { return m_aRounds[i]; }
    void Clear();

private:
    Base::TList<IRound> m_aRounds;
    int m_ticksNewest = -2;
    int m_ticksExecuted = -2;
    // The destined tick of the previous round message, which deltas count from.
    int m_ticksPrevious = 0;
};

// Reports a round that could not be understood: the trace, and the client's data error.
void ReportRoundBadData(const Base::CString& strPlayerName);

} // namespace Tethra
