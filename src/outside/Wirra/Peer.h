// One end of a TCP connection that carries framed messages: what the socket delivers is cut into
// messages, and what it takes only in part is sent on at the next pump. Every socket call returns
// at once; the module's I/O context is polled from the caller's thread.
#pragma once

#include "outside/Wirra/Frame.h"
#include "outside/Wirra/Wirra.h"

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include <cstdint>
#include <string>

namespace Wirra
{

// The module's I/O context; runs the handlers of pending connects when polled.
asio::io_context& GetIoContext();
void PollIoContext();
int GetMaxConnections();
// A steady clock in milliseconds, for time-outs and latency (never the simulation's time).
uint32_t GetClockMs();

// Why a connection ended.
enum END_REASON
{
    ER_NONE,          // still open
    ER_CLOSED,        // closed by this side, or by the peer with a close message
    ER_LOST,          // the peer's end went away
    ER_SILENT,        // nothing was heard for longer than the silence limit
    ER_BAD_DATA,      // a frame that cannot be read
    ER_SEND_OVERFLOW, // the peer stopped reading and its queue reached c_cbSendQueueMax
};

// A peer that reads nothing for this long is dropped rather than held in memory.
constexpr size_t c_cbSendQueueMax = size_t(4) << 20;

class CPeer
{
public:
    explicit CPeer(asio::ip::tcp::socket socket, uint32_t msNow);
    ~CPeer();
    CPeer(const CPeer&) = delete;
    CPeer& operator=(const CPeer&) = delete;

    // Writes what waits and reads what arrived. msSilence 0: no silence limit.
    void Pump(uint32_t msNow, uint32_t msSilence);
    // The next whole message; FR_BAD ends the connection with ER_BAD_DATA. Once the messages that
    // arrived are taken, a stream that ended is ended here too (inside a frame: bad data).
    CFrameReader::RESULT NextMessage(std::string& strMessage);
    // Queues one message (type byte and fields) and tries to send it at once.
    void QueueMessage(const char* pMessage, int cbMessage);
    // Sends what is queued as far as the socket takes it now, then closes.
    void End(END_REASON reason);

    bool IsOpen() const { return m_reason == ER_NONE; }
    // The socket, for a caller that sleeps until it is ready (-1 once closed), and whether part of
    // a message still waits for room in it.
    int GetDescriptor() { return IsOpen() ? int(m_socket.native_handle()) : -1; }
    bool HasUnsentData() const { return m_iSent < m_strSend.size(); }
    END_REASON GetEndReason() const { return m_reason; }
    // The messages of this peer's outbox are queued here while it is open; then discarded.
    IOutbox* GetOutbox() { return m_pOutbox; }

private:
    void Flush();
    void Read();

    asio::ip::tcp::socket m_socket;
    CFrameReader m_reader;
    std::string m_strSend;
    size_t m_iSent = 0;
    uint32_t m_msLastHeard;
    bool m_bStreamEnded = false;
    bool m_bHeard = false;
    END_REASON m_reason = ER_NONE;
    IOutbox* m_pOutbox;
};

} // namespace Wirra
