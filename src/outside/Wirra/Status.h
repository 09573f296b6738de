// The library's status message and the address form that messages carry.
#pragma once

#include <cstdint>
#include <string>

namespace Base
{
class CInStream;
}

namespace Wirra
{

class IOutbox;

// An IPv4 address and port as a message carries them: four address bytes in network order, then
// the uint16 port.
struct SIPAddress
{
    uint8_t abAddress[4] = {0, 0, 0, 0};
    uint16_t nPort = 0;

    // Reads the wire form; a short one leaves the stream's error set.
    void Load(Base::CInStream& in);
    // "a.b.c.d:port".
    std::string ToText() const;
};

// The status message of type nType: the library's protocol revision (uint8) and the system's name
// (ANSI text), so that the other end knows what it talks to.
void StatusUpdate(int nType, IOutbox* pOutbox);

} // namespace Wirra
