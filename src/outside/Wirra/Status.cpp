/*
 * Sends a short status message through an outbox, and reads and prints the address form used in
 * messages.
 */
#include "outside/Wirra/Status.h"

#include "base/Stream.h"
#include "outside/Wirra/Wirra.h"

namespace Wirra
{

namespace
{

constexpr uint8_t c_nStatusRevision = 1;

} // namespace

void SIPAddress::Load(Base::CInStream& in)
{
    // The first byte read is the leftmost number of the text.
    for (uint8_t& b : abAddress)
        b = in.GetUChar();
    nPort = in.GetUShort();
}

std::string SIPAddress::ToText() const
{
    return std::to_string(abAddress[0]) + "." + std::to_string(abAddress[1]) + "." + std::to_string(abAddress[2]) +
           "." + std::to_string(abAddress[3]) + ":" + std::to_string(nPort);
}

void StatusUpdate(int nType, IOutbox* pOutbox)
{
    // The type byte goes first, since receivers split it from the fields.
    pOutbox->PutUChar(uint8_t(nType));
    pOutbox->PutUChar(c_nStatusRevision);
    pOutbox->PutAnsiString(Base::CAnsiString("Linux"));
    pOutbox->Send();
}

} // namespace Wirra
