/*
 * Carries commands from a message to the tick at which they run. CRoundWriter builds a message in
 * place: header first, then payload, and Finish patches the length or takes everything back. On
 * the receiving side CRoundQueue decodes the header, copies the payload into a round object and
 * keeps the rounds sorted by tick, so execution just takes from the front. Writer and reader must
 * count deltas from the same previous tick, which each queue therefore remembers between messages.
 * Round objects live on the heap and delete themselves when executed or destroyed.
 */
#include "Tethra/Round.h"

#include "Tethra/RoundExecutor.h"
#include "base/Stream.h"
#include "outside/Base/Trace.h"

#include <cstring>
#include <new>

namespace Tethra
{

IRoundClient* g_pRoundClient = nullptr;

namespace
{

constexpr int c_nDeltaAbsolute = 255;
constexpr int c_cchDescription = 50;

// Reads a run of bytes the round owns.
class CRoundStream final : public Base::CInStream
{
public:
    // The range points at memory owned by the round, and Refill adds nothing, so reading commands
    // ends at this payload and cannot run on into the next message.
    void SetRange(const char* pBegin, int cb) { SetReadRange(pBegin, pBegin + cb); }
    Base::CString GetStreamName() override { return Base::CString(u"round"); }
    bool Refill(int, int) override { return false; }
    const char* GetFront() override { return m_pRead; }
};

class CRoundImpl final : public IRound
{
public:
    CRoundImpl(Base::CInStream& in, int cb, int ticksDestined) : m_ticksDestined(ticksDestined)
    {
        if (cb < 0 || !in.EnsureData(cb))
            cb = 0; // a short message gives a round without commands
        // A payload of 1023 bytes stays inside the object; 1024 already goes to the heap.
        if (cb >= c_cbRoundInline)
        {
            BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"m_data in CRoundImpl() is not big enough, so I'm using m_dataLarge\n");
            m_pDataLarge = new (std::nothrow) char[size_t(cb)];
            if (!m_pDataLarge)
                cb = 0;
        }
        char* pData = m_pDataLarge ? m_pDataLarge : m_data;
        if (cb > 0)
        {
            std::memcpy(pData, in.Peek(), size_t(cb));
            in.Skip(cb);
        }
        m_in.SetRange(pData, cb);
    }
    ~CRoundImpl() { delete[] m_pDataLarge; }

    void Destroy() override { delete this; }
    bool IsIdle() const override { return false; }
    int GetTicksDestined() const override { return m_ticksDestined; }
    void Execute() override
    {
        // The commands run only if the tick check passes, but the round is deleted either way, so
        // a caller must not touch it after Execute.
        if (CheckDestinedTick(m_ticksDestined, true))
            ExecuteRoundCommands(m_in);
        delete this;
    }
    Base::CString& GetDescription(Base::CString& str) const override
    {
        str = Base::CString(c_cchDescription, u"Round %d (d=%d)", m_ticksDestined, m_in.GetBytesLeft());
        return str;
    }
    IRound* AttachGameInput(Base::CInStream& in, int cb, int ticksDestined) override
    {
        BASE_TRACE(BASE_TRACE_CHANNEL, 2, u"Tried to attach game input to a round that already had it! (%d)\n", ticksDestined);
        // The duplicate's payload is skipped so that the stream stands at whatever follows this
        // message.
        if (cb > 0 && in.EnsureData(cb))
            in.Skip(cb);
        return this;
    }

    bool UsesLargeBuffer() const { return m_pDataLarge != nullptr; }

private:
    int m_ticksDestined;
    CRoundStream m_in;
    char m_data[c_cbRoundInline];
    char* m_pDataLarge = nullptr;
};

class CIdleRoundImpl final : public IRound
{
public:
    explicit CIdleRoundImpl(int ticksDestined) : m_ticksDestined(ticksDestined) {}

    void Destroy() override { delete this; }
    bool IsIdle() const override { return true; }
    int GetTicksDestined() const override { return m_ticksDestined; }
    void Execute() override
    {
        CheckDestinedTick(m_ticksDestined, false);
        delete this;
    }
    Base::CString& GetDescription(Base::CString& str) const override
    {
        str = Base::CString(c_cchDescription, u"Idle Round %d", m_ticksDestined);
        return str;
    }
    IRound* AttachGameInput(Base::CInStream& in, int cb, int ticksDestined) override
    {
        // The replacement is created before this object goes. A null result still means the idle
        // round is gone, so the caller must drop its pointer.
        IRound* pRound = CreateRound(in, cb, ticksDestined);
        delete this;
        return pRound;
    }

private:
    int m_ticksDestined;
};

} // namespace

IRound* CreateRound(Base::CInStream& in, int cb, int ticksDestined)
{
    return new (std::nothrow) CRoundImpl(in, cb, ticksDestined);
}

IRound* CreateIdleRound(int ticksDestined)
{
    return new (std::nothrow) CIdleRoundImpl(ticksDestined);
}

bool ReadRoundHeader(Base::CInStream& in, int ticksPrevious, int& ticksDestined, int& cbPayload)
{
    int nDelta = in.GetUChar();
    // The unsigned addition wraps instead of overflowing on hostile or extreme ticks. With a
    // previous tick of 100, delta 5 gives 105.
    ticksDestined = nDelta == c_nDeltaAbsolute ? in.GetInt() : int(unsigned(ticksPrevious) + unsigned(nDelta));
    cbPayload = in.GetShort();
    if (in.HasError())
        return false;
    // The length comes from outside: a negative one, or one beyond the message, is refused.
    return cbPayload >= 0 && cbPayload <= in.GetBytesLeft();
}

CRoundWriter::CRoundWriter(Base::COutBufferBase& out, int ticksPrevious, int ticksDestined, int idGame)
    : m_out(out), m_idGame(idGame)
{
    m_cbStart = out.GetWrittenSize();
    out.EnsureSpace(c_cbRoundReserve);
    out.PutUChar(MSG_GAME_ROUND);
    unsigned uDelta = unsigned(ticksDestined) - unsigned(ticksPrevious);
    // Unsigned subtraction turns a step backwards into a huge value, so one test covers both cases
    // that need the absolute form. From 100 to 354 is 254 and fits the byte; from 0 to the launch
    // tick -1 gives 0xFFFFFFFF, so 255 and the full tick are written.
    if (uDelta < unsigned(c_nDeltaAbsolute))
        out.PutUChar(uDelta);
    else
    {
        out.PutUChar(c_nDeltaAbsolute);
        out.PutInt(ticksDestined);
    }
    // The length is unknown until the payload is in, so its offset is kept and a zero holds its
    // two bytes until Finish.
    m_cbLengthAt = out.GetWrittenSize();
    out.PutShort(0);
}

bool CRoundWriter::AddPlayerBlock(int idNet, const void* pData, int cb)
{
    // Checked before anything is written, so a refused player leaves the message intact for the
    // others; 2048 bytes is the largest block accepted.
    if (cb >= c_cbMaxPlayerRoundData)
        return false;
    BASE_ASSERT_TEXT(idNet >= 0 && idNet <= 255, "idNet >= 0 && idNet <= 255");
    m_out.PutUChar(MSG_ROUND_PLAYER);
    m_out.PutUChar(uint8_t(idNet));
    m_out.PutBytes(pData, cb);
    return true;
}

void CRoundWriter::AddPayload(const void* pData, int cb)
{
    m_out.PutBytes(pData, cb);
}

bool CRoundWriter::Finish()
{
    // The 2 is the length field itself. With a delta header at offset 0 the length sits at 2; one
    // player with 3 command bytes brings the size to 9, and 9 - 2 - 2 = 5 is the payload.
    int cbPayload = m_out.GetWrittenSize() - m_cbLengthAt - 2;
    m_bTooBig = m_out.GetWrittenSize() - m_cbStart > c_cbRoundReserve || cbPayload > INT16_MAX;
    if (m_bTooBig || cbPayload <= 0)
    {
        if (m_bTooBig)
            BASE_TRACE(BASE_TRACE_CHANNEL, 1, u"Data for game round was way too big. DOS attack? Game ID = %d\n",
                       m_idGame);
        // Goes back to where the type byte began, so messages already in the buffer before this
        // one stay.
        m_out.BackUp(m_out.GetWrittenSize() - m_cbStart);
        return false;
    }
    int16_t nLength = int16_t(cbPayload);
    std::memcpy(m_out.GetFront() + m_cbLengthAt, &nLength, sizeof(nLength));
    return true;
}

bool CRoundQueue::ReceiveRoundMessage(Base::CInStream& in)
{
    int ticksDestined = 0;
    int cb = 0;
    // A tick at or before the last executed one is refused because its turn has passed. Neither
    // failure moves m_ticksPrevious.
    if (!ReadRoundHeader(in, m_ticksPrevious, ticksDestined, cb) || ticksDestined <= m_ticksExecuted)
    {
        ReportRoundBadData(Base::CString());
        return false;
    }
    int i = 0;
    while (i < m_aRounds.Count() && m_aRounds[i]->GetTicksDestined() < ticksDestined)
        ++i;
    if (i < m_aRounds.Count() && m_aRounds[i]->GetTicksDestined() == ticksDestined)
    {
        // Two messages for one tick never make two entries: an idle round is swapped for one with
        // data, and a round with data stays as it is.
        IRound* pRound = m_aRounds[i]->AttachGameInput(in, cb, ticksDestined);
        if (pRound)
            m_aRounds[i] = pRound;
        else
            m_aRounds.RemoveAt(i);
    }
    else if (IRound* pRound = CreateRound(in, cb, ticksDestined))
        m_aRounds.InsertAt(pRound, i);
    // Deltas follow arrival order, not tick order, so this is set even when the message goes in
    // before others, while m_ticksNewest only rises.
    m_ticksPrevious = ticksDestined;
    if (ticksDestined > m_ticksNewest)
        m_ticksNewest = ticksDestined;
    return true;
}

void CRoundQueue::ExecuteRoundsThrough(int ticks)
{
    while (m_aRounds.Count() > 0 && m_aRounds[0]->GetTicksDestined() <= ticks)
    {
        IRound* pRound = m_aRounds[0];
        // The round leaves the list and its tick is noted before Execute, because Execute deletes
        // it and the list must not keep a dead pointer.
        m_aRounds.RemoveAt(0);
        m_ticksExecuted = pRound->GetTicksDestined();
        pRound->Execute();
    }
}

void CRoundQueue::Clear()
{
    for (int i = m_aRounds.Count(); i-- > 0;)
        m_aRounds[i]->Destroy();
    m_aRounds.RemoveAll();
    // -2 lies below the launch tick -1, so after a reset a launch round is accepted again.
    m_ticksNewest = -2;
    m_ticksExecuted = -2;
    m_ticksPrevious = 0;
}

} // namespace Tethra
