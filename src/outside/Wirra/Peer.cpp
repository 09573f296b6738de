/*
 * Runs one framed TCP connection without blocking. Pump sends what waits, feeds arrived bytes to
 * the frame reader and checks the silence limit; the caller then takes messages with NextMessage.
 * A broken stream is only marked by Read and Flush, and NextMessage ends the connection once the
 * complete messages are taken. End does the closing, and the first reason given stays.
 */
#include "outside/Wirra/Peer.h"

#include <asio/write.hpp>

namespace Wirra
{

namespace
{

constexpr size_t c_cbReadChunk = 16384;
// What one pump reads at most, so that a flooding peer cannot hold up the frame.
constexpr size_t c_cbReadPerPump = size_t(1) << 20;

class CPeerOutbox final : public IOutbox
{
public:
    explicit CPeerOutbox(CPeer& peer) : m_peer(peer) {}

    bool Send() override
    {
        int cb = GetWrittenSize();
        bool bSent = !HasError() && cb > 0 && m_peer.IsOpen();
        if (bSent)
            m_peer.QueueMessage(GetFrontConst(), cb);
        Reset();
        return bSent;
    }
    bool SendTimed(int, int) override { return Send(); }
    void Destroy() override {} // owned by its peer

private:
    CPeer& m_peer;
};

} // namespace

CPeer::CPeer(asio::ip::tcp::socket socket, uint32_t msNow)
    : m_socket(std::move(socket)), m_msLastHeard(msNow), m_pOutbox(new CPeerOutbox(*this))
{
    // Without non-blocking mode the reads and writes below would hold up the caller.
    asio::error_code ec;
    m_socket.non_blocking(true, ec);
    m_socket.set_option(asio::ip::tcp::no_delay(true), ec);
}

CPeer::~CPeer()
{
    End(ER_CLOSED);
    delete static_cast<CPeerOutbox*>(m_pOutbox);
}

void CPeer::Pump(uint32_t msNow, uint32_t msSilence)
{
    if (!IsOpen())
        return;
    Flush();
    if (!IsOpen())
        return;
    Read();
    // The unsigned difference survives the clock's wrap: last heard at 4294967290 and now 10 gives
    // 16 ms. An ended stream is left out, so that NextMessage can deliver what arrived and give
    // the reason.
    if (m_bHeard)
    {
        m_msLastHeard = msNow;
        m_bHeard = false;
    }
    else if (msSilence > 0 && int32_t(msNow - m_msLastHeard) > int32_t(msSilence) && !m_bStreamEnded)
        End(ER_SILENT);
}

void CPeer::Read()
{
    char achBuffer[c_cbReadChunk];
    size_t cbRead = 0;
    // Checked before each read, so a pump may pass the limit by less than one chunk.
    while (cbRead < c_cbReadPerPump)
    {
        asio::error_code ec;
        size_t cb = m_socket.read_some(asio::buffer(achBuffer), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            return;
        if (ec)
        {
            // What arrived before the end is still delivered; NextMessage ends the connection.
            m_bStreamEnded = true;
            return;
        }
        m_reader.Feed(achBuffer, cb);
        cbRead += cb;
        m_bHeard = true;
    }
}

void CPeer::Flush()
{
    while (m_iSent < m_strSend.size())
    {
        asio::error_code ec;
        size_t cb = m_socket.write_some(asio::buffer(m_strSend.data() + m_iSent, m_strSend.size() - m_iSent), ec);
        if (ec == asio::error::would_block || ec == asio::error::try_again)
            break;
        if (ec)
        {
            // Nothing more can be sent, but messages already received can still be taken.
            m_strSend.clear();
            m_iSent = 0;
            m_bStreamEnded = true;
            return;
        }
        m_iSent += cb;
    }
    // Sent bytes are cut off the front only past 65536, to avoid moving the rest after each
    // partial write: with 70000 of 200000 sent, 130000 move to the front.
    if (m_iSent == m_strSend.size())
    {
        m_strSend.clear();
        m_iSent = 0;
    }
    else if (m_iSent > 65536)
    {
        m_strSend.erase(0, m_iSent);
        m_iSent = 0;
    }
}

CFrameReader::RESULT CPeer::NextMessage(std::string& strMessage)
{
    if (!IsOpen())
        return CFrameReader::FR_NONE;
    CFrameReader::RESULT result = m_reader.Next(strMessage);
    if (result == CFrameReader::FR_BAD)
        End(ER_BAD_DATA);
    else if (result == CFrameReader::FR_NONE && m_bStreamEnded)
        End(m_reader.IsInsideFrame() ? ER_BAD_DATA : ER_LOST);
    return result;
}

void CPeer::QueueMessage(const char* pMessage, int cbMessage)
{
    if (!IsOpen())
        return;
    // Counts only unsent bytes, plus the new message and its header; bytes sent but not yet cut
    // off are subtracted.
    if (m_strSend.size() - m_iSent + size_t(cbMessage) + c_cbFrameHeader > c_cbSendQueueMax)
    {
        End(ER_SEND_OVERFLOW);
        return;
    }
    AppendFrame(m_strSend, pMessage, cbMessage);
    Flush();
}

void CPeer::End(END_REASON reason)
{
    if (!IsOpen())
        return;
    // Must come before m_reason is set and the socket closed. For other reasons the queue is
    // discarded unsent.
    if (reason == ER_CLOSED)
        Flush(); // a last message (a close, a refusal) goes out if the socket takes it
    m_reason = reason;
    asio::error_code ec;
    m_socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
    m_socket.close(ec);
    m_strSend.clear();
    m_iSent = 0;
}

} // namespace Wirra
