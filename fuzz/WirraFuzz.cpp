// The framing of a TCP session and the library's logon message over arbitrary bytes: the first
// byte sets how the stream is cut into reads, the rest is the stream; every whole logon frame is
// read as the host reads it, and the texts of a logon result and of a session text as the
// client reads them.
#include "FuzzSupport.h"
#include "outside/Wirra/Frame.h"
#include "outside/Wirra/NetHost.h"
#include "base/Stream.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    if (cb == 0)
        return 0;
    size_t cbRead = size_t(pData[0] % 16) + 1;
    Wirra::CFrameReader reader;
    std::string strMessage;
    for (size_t i = 1; i < cb; i += cbRead)
    {
        size_t cbNow = cb - i < cbRead ? cb - i : cbRead;
        reader.Feed(reinterpret_cast<const char*>(pData + i), cbNow);
        Wirra::CFrameReader::RESULT result;
        while ((result = reader.Next(strMessage)) == Wirra::CFrameReader::FR_FRAME)
        {
            if (strMessage.empty() || strMessage.size() > Wirra::c_cbMaxFrame)
                __builtin_trap();
            const uint8_t nType = uint8_t(strMessage[0]);
            if (nType == Wirra::WM_LOGON_RESULT || nType == Wirra::WM_SESSION_TEXT)
            {
                Base::CInBuffer in(strMessage.data() + 1, int(strMessage.size() - 1));
                if (nType == Wirra::WM_LOGON_RESULT)
                    in.GetUChar();
                const Base::CString strText = in.GetUTF8String();
                if (!in.HasError() && strText.Length() > int(strMessage.size()))
                    __builtin_trap();
                continue;
            }
            if (nType != Wirra::WM_LOGON)
                continue;
            Base::CInBuffer in(strMessage.data() + 1, int(strMessage.size() - 1));
            Wirra::SLogon logon;
            if (Wirra::ReadLogon(in, logon) && (logon.cbRecord < 0 || in.GetBytesLeft() != 0))
                __builtin_trap();
        }
        if (result == Wirra::CFrameReader::FR_BAD)
            break;
    }
    return 0;
}
