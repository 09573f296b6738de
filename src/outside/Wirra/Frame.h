// The framing of messages on a stream socket: each message is a 32-bit little-endian length,
// then that many bytes (its type byte and its fields). A length of 0 or above c_cbMaxFrame, or a
// stream that ends inside a frame, is bad data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Wirra
{

// The largest message: well above a round of 16000 reserved bytes, the settings of 32 slots and a
// save packet of 2048 bytes, so that no message the game sends comes near it.
constexpr uint32_t c_cbMaxFrame = 65536;
constexpr int c_cbFrameHeader = 4;

// Appends one framed message to strOut.
void AppendFrame(std::string& strOut, const char* pMessage, int cbMessage);

// Cuts the bytes of a stream, as they come in, into whole messages.
class CFrameReader
{
public:
    enum RESULT
    {
        FR_NONE,  // no whole message yet
        FR_FRAME, // strMessage holds the next one
        FR_BAD,   // bad data: the stream cannot be read any further
    };

    void Feed(const char* pData, size_t cb) { m_strBuffer.append(pData, cb); }
    RESULT Next(std::string& strMessage);
    // Part of a frame is held: a stream that ends now ends inside a frame.
    bool IsInsideFrame() const { return m_iRead < m_strBuffer.size(); }

private:
    std::string m_strBuffer;
    size_t m_iRead = 0;
    bool m_bBad = false;
};

} // namespace Wirra
