// The lobby client's dispatcher over arbitrary messages: each is a type byte, a uint16 length and
// that many bytes, handed to the client as the lobby's session would.
#include "FuzzSupport.h"
#include "Tethra/LobbyClient.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    // No address: the client never connects, and its dispatcher takes the messages directly.
    static Tethra::ILobbyClient* s_pClient = Tethra::CreateLobbyClient(
        nullptr, nullptr, Base::CString(u"Player"), Base::CString(), Base::CString(), Base::CString(), false);
    size_t i = 0;
    while (i + 3 <= cb)
    {
        int nType = pData[i];
        size_t cbMessage = size_t(pData[i + 1]) | size_t(pData[i + 2]) << 8;
        i += 3;
        if (cbMessage > cb - i)
            cbMessage = cb - i;
        Base::CInBuffer in(reinterpret_cast<const char*>(pData + i), int(cbMessage));
        s_pClient->OnMessageArrives(nullptr, nType, in);
        i += cbMessage;
    }
    return 0;
}
