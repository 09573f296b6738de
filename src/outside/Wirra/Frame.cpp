/*
 * Writes messages with a length in front and cuts them out of a byte stream again, however the
 * bytes were split on arrival.
 */
#include "outside/Wirra/Frame.h"

namespace Wirra
{

void AppendFrame(std::string& strOut, const char* pMessage, int cbMessage)
{
    uint32_t cb = uint32_t(cbMessage);
    // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
    for (int i = 0; i < c_cbFrameHeader; ++i)
        strOut.push_back(char((cb >> (8 * i)) & 0xFF));
    strOut.append(pMessage, size_t(cbMessage));
}

CFrameReader::RESULT CFrameReader::Next(std::string& strMessage)
{
    if (m_bBad)
        return FR_BAD;
    size_t cbHeld = m_strBuffer.size() - m_iRead;
    if (cbHeld < size_t(c_cbFrameHeader))
        return FR_NONE;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(m_strBuffer.data() + m_iRead);
    uint32_t cb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    if (cb == 0 || cb > c_cbMaxFrame)
    {
        // Bad data is final: with the length unusable, the start of the next frame cannot be
        // found.
        m_bBad = true;
        return FR_BAD;
    }
    if (cbHeld < c_cbFrameHeader + size_t(cb))
        return FR_NONE;
    strMessage.assign(m_strBuffer, m_iRead + c_cbFrameHeader, cb);
    m_iRead += c_cbFrameHeader + cb;
    // Drop what was read once it is most of the buffer, so the buffer stays as small as its frames.
    if (m_iRead == m_strBuffer.size())
    {
        m_strBuffer.clear();
        m_iRead = 0;
    }
    else if (m_iRead > 4096 && m_iRead * 2 > m_strBuffer.size())
    {
        // Erasing moves the unread rest, so it waits until over 4096 bytes and over half are read.
        m_strBuffer.erase(0, m_iRead);
        m_iRead = 0;
    }
    return FR_FRAME;
}

} // namespace Wirra
