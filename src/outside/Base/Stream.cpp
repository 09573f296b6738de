// The text-line readers of the input streams.
#include "base/Stream.h"

namespace Base
{

// Reads bytes up to '\n' or the end of the data and drops one '\r' before it. False means no byte
// was left at the start; an empty line answers true with an empty string.
bool CInStream::GetAnsiStringAsTextLine(CString& strLine, bool bUtf8)
{
    strLine = CString();
    if (!EnsureData(1))
        return false;
    CAnsiString line;
    int cch = 0;
    char* p = nullptr;
    while (EnsureData(1))
    {
        char ch = *m_pRead++;
        if (ch == '\n')
            break;
        if (cch >= line.Size())
        {
            // Room doubles from 64 on; p is fetched again because the buffer may have moved.
            line.SetAllocSize(cch < 32 ? 64 : 2 * cch);
            p = line.GetWritable(0);
        }
        p[cch++] = ch;
    }
    // Reaching the end of the data ends the line; it is not an error for the caller.
    m_bError = 0;
    if (cch > 0 && p[cch - 1] == '\r')
        --cch;
    if (cch > 0)
    {
        line.SetLength(cch);
        strLine.SetFromAnsiString(line, bUtf8);
    }
    return true;
}

bool CInStream::GetWideStrAsUnicodeTextLine(CString& strLine)
{
    strLine = CString();
    if (!EnsureData(2))
        return false;
    int cch = 0;
    char16_t* p = nullptr;
    while (EnsureData(2))
    {
        char16_t ch;
        // Copied bytewise, as m_pRead need not be aligned for char16_t.
        std::memcpy(&ch, m_pRead, 2);
        m_pRead += 2;
        if (ch == u'\n')
            break;
        if (cch >= strLine.Size())
        {
            strLine.SetAllocSize(cch < 32 ? 64 : 2 * cch);
            p = strLine.GetWritable(0);
        }
        p[cch++] = ch;
    }
    m_bError = 0;
    if (cch > 0 && p[cch - 1] == u'\r')
        --cch;
    // A line of only '\r' has storage but no text, so it is reset.
    if (cch > 0)
        strLine.SetLength(cch);
    else
        strLine = CString();
    return true;
}

} // namespace Base
