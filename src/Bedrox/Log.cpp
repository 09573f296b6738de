// The log file: "log.txt" from the in-memory trace, in UTF-8 without a byte-order mark.
#include "Bedrox/ApplicationImpl.h"

#include "Bedrox/File.h"
#include "Bedrox/FileUtil.h"
#include "Bedrox/NativePath.h"
#include "base/Buffer.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cstdio>
#include <cstring>

namespace Bedrox
{

namespace
{

constexpr const char16_t* c_pszLogName = u"log.txt";
constexpr const char16_t* c_pszOldLogName = u"log_old.txt";
// The log is written here first and moved into place once complete, so that an earlier log is
// only rotated away when the new one could be written.
constexpr const char16_t* c_pszNewLogName = u"log.txt.new";

// Counts the calls of WriteLogFile in progress. A call made from inside another, for instance by
// the sink while it adds its part, writes nothing and returns false.
int s_cWriteLogDepth = 0;

// The whole trace, oldest part first.
Base::CString CopyTrace(const Base::CRecycleBuffer& trace)
{
    // The buffer counts in bytes while the text is UTF-16, hence the halving of each length.
    int cbOlder = 0, cbNewer = 0;
    const char* pOlder = trace.GetOlderPart(&cbOlder);
    const char* pNewer = trace.GetNewerPart(&cbNewer);
    int cchOlder = cbOlder / 2, cchNewer = cbNewer / 2;
    int cch = trace.GetLength() / 2;
    Base::CString strText;
    strText.SetAllocSize(cch + 2000);
    // The copies below are unchecked, so both the total length and the sum of the two parts must
    // fit the allocation. Otherwise one error line stands in for the trace.
    if (cch > strText.Size() || cchOlder + cchNewer > strText.Size())
        return Base::CString(u"Internal Log File Error\r\n");
    char16_t* p = strText.GetWritable();
    std::memcpy(p, pOlder, size_t(cchOlder) * 2);
    std::memcpy(p + cchOlder, pNewer, size_t(cchNewer) * 2);
    strText.SetLength(cchOlder + cchNewer);
    return strText;
}

// The source is looked up without regard to case, but the target keeps the spelling it is given.
// An existing target is replaced by the rename.
bool MoveOver(const char16_t* pszFrom, const char16_t* pszTo)
{
    return std::rename(ResolveNativePath(pszFrom).c_str(), ToNativePath(pszTo).c_str()) == 0;
}

} // namespace

bool CApplicationImpl::WriteLogFile()
{
    Base::CRecycleBuffer* pTrace = Base::GetMemoryLogData();
    if (!pTrace)
        return false;
    bool bResult = false;
    if (++s_cWriteLogDepth == 1)
    {
        // The exception callback is switched off while the log is written, as failures are caught
        // here, and put back at the end.
        ExceptionCallback pfnSaved = m_pfnExceptionCallback;
        if (pfnSaved)
            SetExceptionCallback(nullptr);
        {
            // The inner block ends the life of the file object before the file is moved or deleted
            // by name.
            COutFile file;
            if (file.OpenTry(c_pszNewLogName, nullptr, 0x8000, false) == FE_OK)
            {
                try
                {
                    Base::CString strHeader = m_strAppName + u" Debug Trace Log, version " + m_strVersion + u"\r\n";
                    file.PutAnsiStringChars(strHeader.ToUTF8());
                    if (m_psink)
                        m_psink->OnWriteLog(file);
                }
                catch (...)
                {
                    // A failing header or sink must not cost the trace itself.
                }
                try
                {
                    // Copied after the sink has run, so the text is whatever the buffer holds by
                    // then.
                    file.PutAnsiStringChars(CopyTrace(*pTrace).ToUTF8());
                }
                catch (const Base::CError&)
                {
                }
                // Success needs both a good close and no error on the writes before it; only then
                // is the earlier log touched.
                bResult = file.CloseTry() == FE_OK && !file.HasError();
            }
        }
        if (bResult)
        {
            try
            {
                // Only a log from before this object's first write is kept as the old one. Later
                // writes replace their own log.
                if (!m_bLogWritten && FileExists(c_pszLogName))
                {
                    // The old name is freed first, so that the rename does not meet an existing
                    // file.
                    DeleteFileTry(c_pszOldLogName);
                    RenameFileTry(c_pszLogName, c_pszOldLogName);
                }
            }
            catch (...)
            {
            }
            bResult = MoveOver(c_pszNewLogName, c_pszLogName);
        }
        if (!bResult)
            DeleteFileTry(c_pszNewLogName);
        if (pfnSaved)
            SetExceptionCallback(pfnSaved);
    }
    m_bLogWritten = true;
    --s_cWriteLogDepth;
    return bResult;
}

} // namespace Bedrox
