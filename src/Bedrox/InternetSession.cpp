// Download sessions over libcurl (opened on first use): a worker thread per session runs the
// transfers and hands each chunk to the owner's thread, which writes it and talks to the sink.
#include "Bedrox/InternetSession.h"

#include "Bedrox/Application.h"
#include "Bedrox/CurlLibrary.h"
#include "Bedrox/Event.h"
#include "Bedrox/NativePath.h"
#include "base/CString.h"
#include "outside/Base/Trace.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace Bedrox
{

namespace
{

constexpr int c_cHttpTries = 5;
constexpr int c_cFtpTries = 10;
constexpr uint32_t c_msRetryPause = 500;
// Counts characters without the terminating zero; Report() cuts to it.
constexpr size_t c_cchMaxError = 1023;
// Applies to the folder with the separator SetUp() adds. The limit for folder plus name is 20
// characters higher.
constexpr size_t c_cchMaxLocalFolder = 259;
constexpr size_t c_cchMaxLocalPath = 279;
constexpr long c_secConnectTimeout = 30;
constexpr long c_secStalledTimeout = 60; // a transfer that receives nothing this long fails
// Data goes to a file with this ending first, and the real name appears only when the file is
// complete.
const char* const c_pszTempSuffix = ".download";

// The flag is static, so global_init() runs once per process however many sessions of either kind
// are created.
void InitCurlOnce()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] { Curl().global_init(CURL_GLOBAL_DEFAULT); });
}

std::string Utf8(const std::u16string& str)
{
    return Utf16ToUtf8String(str);
}

std::u16string Wide(const std::string& str)
{
    return FromNativePath(str);
}

// A local name must be a bare file name.
bool IsBareFileName(const std::u16string& strName)
{
    // ".." is refused anywhere in the name, so "a..b" fails as well as "..". Together with the ban
    // on both slashes this keeps a download inside the chosen folder.
    return !strName.empty() && strName.find(u'/') == std::u16string::npos &&
           strName.find(u'\\') == std::u16string::npos && strName.find(u"..") == std::u16string::npos;
}

void WipeString(std::string& str)
{
    // explicit_bzero() is not optimized away, as a plain memset() on a string about to be
    // discarded might be.
    if (!str.empty())
        explicit_bzero(str.data(), str.size());
    str.clear();
}

// The message with its argument in place of its "%s", cut to the room of the error text.
std::u16string FormatMessage(const char* pszMessage, const std::u16string& strArg)
{
    std::u16string strText = Wide(pszMessage);
    size_t i = strText.find(u"%s");
    // Only the first "%s" is replaced, and a message without one drops its argument. The argument
    // is inserted as plain text, so a percent sign in a file name has no effect.
    if (i != std::u16string::npos)
        strText.replace(i, 2, strArg);
    return strText;
}

// TR_FAILED means that an error has been recorded for the owner; TR_QUIT means that the owner
// asked for the end and there is nothing to report.
enum TRANSFER_RESULT
{
    TR_DONE,
    TR_FAILED,
    TR_QUIT,
};

} // namespace

// The part common to both protocols. The worker fills m_aBuffer from curl, signals m_evData and
// parks; the owner's Update() takes the chunk, calls the sink and sets m_evWake. After a whole
// file the same exchange runs over m_evDone. Because one side waits while the other works, the
// owner can use the buffer contents and the local file without holding m_lock, and sink calls
// happen on the owner's thread.
template <class T> class CInternetSessionImpl : public T
{
public:
    using TSink = TDownloadSessionSink<T>;

    explicit CInternetSessionImpl(TSink* pSink) : m_psink(pSink)
    {
        InitCurlOnce();
        m_szError[0] = 0;
        m_szLocalFolder[0] = 0;
        BASE_TRACE(1, 3, u"Creating download thread.\n");
        // The thread starts before the derived object exists. That works because ThreadMain()
        // parks in WaitForWake() first and touches the virtual methods only after StartDownload()
        // has woken it.
        StartWorker();
    }
    ~CInternetSessionImpl() override
    {
        // The derived destructors have called this already, and the second call finds nothing left
        // to do. The curl handle may be freed only after the worker is joined, as a transfer could
        // still be using it.
        Shutdown();
        if (m_pCurl)
            Curl().easy_cleanup(m_pCurl);
    }
    CInternetSessionImpl(const CInternetSessionImpl&) = delete;
    CInternetSessionImpl& operator=(const CInternetSessionImpl&) = delete;

    bool Update() override;
    const char16_t* GetErrorText() override { return m_szError[0] ? m_szError : nullptr; }
    const char16_t* GetLocalFolder() override { return m_szLocalFolder; }
    void Stop(bool bDisconnect) override
    {
        // The worker is joined before the file is closed, since it may be creating or filling that
        // file. m_bStopped is never cleared, so no later call starts a worker again.
        StopWorker();
        CloseLocalFile(false);
        m_bStopped = true;
        if (bDisconnect)
            DisconnectSession();
    }

protected:
    // The remote address of the current entry, with the entry's local name; false with an error
    // recorded when the list is malformed. Called on the worker with m_lock held.
    virtual bool PrepareEntry(std::string& strUrl, std::u16string& strLocalName) = 0;
    // How many list entries make up one file; FinishFile() steps back by this number to repeat a
    // download.
    virtual int EntriesPerFile() const = 0;
    virtual int Tries() const = 0;
    virtual const char* OpenFailureMessage() const = 0;
    // Sets the handle's options for one transfer.
    virtual void SetTransferOptions() = 0;

    // Ends the worker and drops an unfinished file. The concrete sessions call it first in their
    // destructors, while the worker may still call their members.
    void Shutdown()
    {
        StopWorker();
        CloseLocalFile(false);
    }
    bool SetUp(const char16_t* const* ppFiles, const char16_t* szLocalFolder, uint32_t cbBuffer);
    void WakeWorker() { m_evWake.Set(); }
    // The name the sink hears: the local name (HTTP) or the remote one (FTP), both the same entry.
    std::u16string CurrentName();
    bool DisconnectSession();
    // Reports an error from the owner's thread; only the first one stays.
    void Report(const char* pszMessage, const std::u16string& strArg, const std::string& strDetail);
    // Records an error on the worker, for the owner to report.
    void Record(const char* pszMessage, const std::u16string& strArg, const std::string& strDetail);
    static std::string CurlDetail(CURLcode nCode, const char* pszResponse);
    static std::string ErrnoDetail(int nErrno);

    TSink* m_psink;
    // Null in an FTP session until Connect(). The owner replaces or frees it only while the worker
    // is parked or joined.
    CURL* m_pCurl = nullptr;
    std::mutex m_lock; // the list position, the counters and the recorded error
    // For HTTP the list alternates between address and local name; for FTP each entry is a file
    // name.
    std::vector<std::u16string> m_aFiles;
    int m_iCurrent = 0; // the entry worked on; -1 before the first, m_aFiles.size() at the end
    char16_t m_szLocalFolder[c_cchMaxLocalFolder + 2];
    // Used by the owner's thread only; the worker leaves its errors in the m_strPending members
    // instead. Text in here means the session has failed.
    char16_t m_szError[c_cchMaxError + 1];
    bool m_bStopped = false;

private:
    void StartWorker();
    void StopWorker();
    void ThreadMain();
    // false when told to quit.
    bool WaitForWake();
    bool OpenNextFile(bool* pbHaveFile);
    TRANSFER_RESULT Transfer();
    bool CreateLocalFile();
    size_t OnCurlData(const char* pData, size_t cb);
    bool Flush();
    void FinishFile(bool bNotify);
    void CloseLocalFile(bool bKeep);
    void ReportRecorded();

    static size_t CurlWrite(char* pData, size_t cbItem, size_t cItems, void* pThis);
    static int CurlProgress(void* pThis, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

    std::thread m_thread;
    // The owner sets m_evWake when a list is ready or after it has handled a chunk or a file.
    // m_evQuit is set by the owner to stop the worker and by the worker when it ends on an error.
    // m_evData and m_evDone carry the worker's two announcements to Update().
    CEvent m_evWake{false};
    CEvent m_evQuit{true};
    CEvent m_evExited{true};
    CEvent m_evData{false};
    CEvent m_evDone{false};

    std::vector<char> m_aBuffer;
    // Bytes now waiting in m_aBuffer. m_cbFile counts the current file and m_cbTotal the whole
    // list including it.
    uint32_t m_cbBuffered = 0;
    uint32_t m_cbBuffer = 0;
    uint32_t m_cbTotal = 0;
    uint32_t m_cbFile = 0;
    // How often in a row the sink has refused the current file.
    int m_cRepeats = 0;

    // The current transfer, set up by the worker.
    std::string m_strUrl;
    std::u16string m_strLocalName;
    std::string m_strLocalPath;
    // Opened by the worker, but written and closed by the owner while the worker waits.
    int m_fdLocal = -1;
    bool m_bLocalFailed = false;

    // The error the worker recorded.
    std::mutex m_recordLock;
    bool m_bRecorded = false;
    std::string m_strPendingMessage;
    std::u16string m_strPendingArg;
    std::string m_strPendingDetail;
};

// ---------------------------------------------------------------------------------------------
// Worker

template <class T> void CInternetSessionImpl<T>::StartWorker()
{
    m_evQuit.Reset();
    m_evExited.Reset();
    try
    {
        m_thread = std::thread(&CInternetSessionImpl::ThreadMain, this);
    }
    catch (const std::system_error&)
    {
        if (m_psink)
            BASE_TRACE(1, 1, u"Failed to create thread.\n");
        m_evQuit.Set();
        m_evExited.Set();
    }
}

// The transfer notices the quit at once (in the hand-over, in curl's progress callback, in a pause
// between tries), so the thread is joined, never killed.
template <class T> void CInternetSessionImpl<T>::StopWorker()
{
    if (!m_thread.joinable())
        return;
    // The event has to be set before the join, or a parked worker would never return.
    m_evQuit.Set();
    m_thread.join();
}

template <class T> bool CInternetSessionImpl<T>::WaitForWake()
{
    CEvent* apEvents[] = {&m_evQuit, &m_evWake};
    // The result is an index into the array, so only 1, the wake event, lets the worker go on.
    return WaitForAnyEvent(apEvents, 2, INFINITE) == 1;
}

// Each round takes the next file, transfers it, announces it and waits for the owner's verdict. On
// an error the worker sets m_evQuit itself, after the error has been recorded, so that Update()
// finds the text when it sees the event.
template <class T> void CInternetSessionImpl<T>::ThreadMain()
{
    if (WaitForWake())
    {
        for (;;)
        {
            bool bHaveFile = false;
            if (!OpenNextFile(&bHaveFile))
            {
                m_evQuit.Set();
                break;
            }
            if (!bHaveFile)
            {
                // The list is done: wait for the next one.
                if (!WaitForWake())
                    break;
                continue;
            }
            TRANSFER_RESULT eResult = Transfer();
            if (eResult != TR_DONE)
            {
                if (eResult == TR_FAILED)
                    m_evQuit.Set();
                break;
            }
            m_evDone.Set();
            if (!WaitForWake())
                break;
        }
    }
    BASE_TRACE(1, 3, u"Download thread exiting...\n");
    m_evExited.Set();
}

template <class T> bool CInternetSessionImpl<T>::OpenNextFile(bool* pbHaveFile)
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The position starts at -1 for a new list, so this step reaches entry 0. After a refused file
    // FinishFile() has moved it back, and the same step arrives at that file again.
    ++m_iCurrent;
    m_cbBuffered = 0;
    m_cbFile = 0;
    if (m_iCurrent >= int(m_aFiles.size()))
    {
        // Kept at exactly the list's size however often this is reached; Update() and SetUp() read
        // that value as "finished".
        m_iCurrent = int(m_aFiles.size());
        *pbHaveFile = false;
        return true;
    }
    *pbHaveFile = true;
    if (!PrepareEntry(m_strUrl, m_strLocalName))
        return false;
    // The folder already ends in a separator or is empty, so the name is simply appended.
    std::u16string strPath = std::u16string(m_szLocalFolder) + m_strLocalName;
    if (!IsBareFileName(m_strLocalName) || strPath.size() > c_cchMaxLocalPath)
    {
        Record("Failed create file (%s) on local drive.", strPath, ErrnoDetail(EINVAL));
        return false;
    }
    m_strLocalPath = ResolveNativePath(strPath);
    m_bLocalFailed = false;
    return true;
}

// Tries again only while no byte of the file has arrived, so the counters and the local file never
// need to be rewound. Failures that another attempt would not cure end the loop at once.
template <class T> TRANSFER_RESULT CInternetSessionImpl<T>::Transfer()
{
    char szCurlError[CURL_ERROR_SIZE];
    for (int iTry = 1; iTry <= Tries(); ++iTry)
    {
        // Happens when an FTP download is started without a connection; the error after the loop
        // reports it.
        if (!m_pCurl)
            break;
        szCurlError[0] = 0;
        Curl().easy_setopt(m_pCurl, CURLOPT_URL, m_strUrl.c_str());
        Curl().easy_setopt(m_pCurl, CURLOPT_ERRORBUFFER, szCurlError);
        Curl().easy_setopt(m_pCurl, CURLOPT_WRITEFUNCTION, &CurlWrite);
        Curl().easy_setopt(m_pCurl, CURLOPT_WRITEDATA, this);
        // Curl calls the progress function only when this option is 0. That callback is what lets
        // a quit interrupt a transfer in which no data arrives.
        Curl().easy_setopt(m_pCurl, CURLOPT_NOPROGRESS, 0L);
        Curl().easy_setopt(m_pCurl, CURLOPT_XFERINFOFUNCTION, &CurlProgress);
        Curl().easy_setopt(m_pCurl, CURLOPT_XFERINFODATA, this);
        // Connect() leaves this option at 1 on the same handle, which would suppress the file's
        // content.
        Curl().easy_setopt(m_pCurl, CURLOPT_NOBODY, 0L);
        Curl().easy_setopt(m_pCurl, CURLOPT_CONNECTTIMEOUT, c_secConnectTimeout);
        // Together with the next option: less than one byte per second for c_secStalledTimeout
        // seconds ends the transfer.
        Curl().easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        Curl().easy_setopt(m_pCurl, CURLOPT_LOW_SPEED_TIME, c_secStalledTimeout);
        SetTransferOptions();
        CURLcode nResult = Curl().easy_perform(m_pCurl);
        // The handle outlives this function, and the buffer is on its stack, so curl must not keep
        // the pointer.
        Curl().easy_setopt(m_pCurl, CURLOPT_ERRORBUFFER, nullptr);
        // Tested before the result, because a quit makes curl return an error that must be neither
        // reported nor retried.
        if (m_evQuit.IsSet())
            return TR_QUIT;
        uint32_t cbFile = 0;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            cbFile = m_cbFile;
        }
        {
            std::lock_guard<std::mutex> lock(m_recordLock);
            // A failure inside the write callback reaches this point as a mere curl write error.
            // The recorded text names the real cause, so it is kept and no further try is made.
            if (m_bRecorded)
                return TR_FAILED; // the local file could not be made
        }
        long nStatus = 0;
        Curl().easy_getinfo(m_pCurl, CURLINFO_RESPONSE_CODE, &nStatus);
        if (nResult == CURLE_OK)
        {
            // Every announced byte must have come.
            curl_off_t cbAnnounced = -1;
            Curl().easy_getinfo(m_pCurl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &cbAnnounced);
            // A negative size means that the server announced none, and then there is nothing to
            // compare.
            if (cbAnnounced >= 0 && curl_off_t(cbFile) != cbAnnounced)
            {
                Record("InternetReadFile() Failed.", std::u16string(),
                       CurlDetail(CURLE_PARTIAL_FILE, "short file"));
                return TR_FAILED;
            }
            // Without data the write callback never ran, so the file is created here. FinishFile()
            // can then rename it like any other.
            if (m_fdLocal < 0 && !CreateLocalFile()) // an empty file
                return TR_FAILED;
            return TR_DONE;
        }
        std::string strDetail = CurlDetail(nResult, szCurlError);
        if (cbFile > 0)
        {
            // The file was open and its data flowing: a broken read.
            Record("InternetReadFile() Failed.", std::u16string(), strDetail);
            return TR_FAILED;
        }
        // These answers would be the same on the next try. Among HTTP statuses only 400 to 499
        // count as final, so a 503 is tried again.
        bool bPermanent = nResult == CURLE_UNSUPPORTED_PROTOCOL || nResult == CURLE_URL_MALFORMAT ||
                          nResult == CURLE_REMOTE_FILE_NOT_FOUND || nResult == CURLE_LOGIN_DENIED ||
                          nResult == CURLE_TOO_MANY_REDIRECTS ||
                          (nResult == CURLE_HTTP_RETURNED_ERROR && nStatus >= 400 && nStatus < 500);
        if (bPermanent)
        {
            Record(OpenFailureMessage(), m_strLocalName, strDetail);
            return TR_FAILED;
        }
        BASE_TRACE(1, 2, u"Failed to open URL(%s) for download, try #%d\n", Wide(m_strUrl).c_str(), iTry);
        // The pause doubles as a wait for the quit event, so stopping does not have to sit it out.
        // It follows the last try too: five failed HTTP tries pause for 2.5 seconds altogether.
        if (m_evQuit.Wait(c_msRetryPause))
            return TR_QUIT;
        if (iTry == Tries())
        {
            Record(OpenFailureMessage(), m_strLocalName, strDetail);
            return TR_FAILED;
        }
    }
    Record(OpenFailureMessage(), m_strLocalName, CurlDetail(CURLE_FAILED_INIT, "not connected"));
    return TR_FAILED;
}

// The local file is made when the first byte arrives with a success status (or at the end of an
// empty file), so that a refused request leaves nothing behind.
template <class T> bool CInternetSessionImpl<T>::CreateLocalFile()
{
    std::string strTemp = m_strLocalPath + c_pszTempSuffix;
    // O_TRUNC discards what an earlier, interrupted download may have left under the temporary
    // name.
    int fd = open(strTemp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
    {
        Record("Failed create file (%s) on local drive.", std::u16string(m_szLocalFolder) + m_strLocalName,
               ErrnoDetail(errno));
        return false;
    }
    m_fdLocal = fd;
    return true;
}

// Cuts curl's data to the buffer's size. With a buffer of 1000 bytes and 2500 arriving, the owner
// is signalled after 1000, 1000 and 500; the last 500 stay in the buffer and the next call fills
// it up. A return value other than cb makes curl abort the transfer.
template <class T> size_t CInternetSessionImpl<T>::OnCurlData(const char* pData, size_t cb)
{
    if (m_evQuit.IsSet())
        return CURL_WRITEFUNC_ERROR;
    if (m_fdLocal < 0 && !CreateLocalFile())
        return CURL_WRITEFUNC_ERROR;
    size_t cbDone = 0;
    while (cbDone < cb)
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            // Never 0 here, since Update() empties a full buffer before it wakes the worker.
            size_t cbRoom = m_cbBuffer - m_cbBuffered;
            size_t cbCopy = cb - cbDone < cbRoom ? cb - cbDone : cbRoom;
            std::memcpy(m_aBuffer.data() + m_cbBuffered, pData + cbDone, cbCopy);
            m_cbBuffered += uint32_t(cbCopy);
            m_cbFile += uint32_t(cbCopy);
            m_cbTotal += uint32_t(cbCopy);
            cbDone += cbCopy;
        }
        // One chunk in flight: the owner takes it before the worker reads on.
        m_evData.Set();
        if (!WaitForWake())
            return CURL_WRITEFUNC_ERROR;
        std::lock_guard<std::mutex> lock(m_lock);
        if (m_bLocalFailed)
            return CURL_WRITEFUNC_ERROR;
    }
    return cb;
}

template <class T>
size_t CInternetSessionImpl<T>::CurlWrite(char* pData, size_t cbItem, size_t cItems, void* pThis)
{
    return static_cast<CInternetSessionImpl*>(pThis)->OnCurlData(pData, cbItem * cItems);
}

template <class T>
int CInternetSessionImpl<T>::CurlProgress(void* pThis, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // A nonzero answer makes curl give up; Transfer() then sees the quit event and returns
    // TR_QUIT.
    return static_cast<CInternetSessionImpl*>(pThis)->m_evQuit.IsSet() ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Owner

template <class T>
bool CInternetSessionImpl<T>::SetUp(const char16_t* const* ppFiles, const char16_t* szLocalFolder,
                                    uint32_t cbBuffer)
{
    if (!ppFiles || cbBuffer == 0)
        return false;
    std::u16string strFolder = szLocalFolder ? szLocalFolder : u"";
    // "Save" becomes "Save\", while an empty folder stays empty and leaves the names relative. The
    // length is tested after this, so the added character counts.
    if (!strFolder.empty() && strFolder.back() != u'\\' && strFolder.back() != u'/')
        strFolder += u'\\';
    if (strFolder.size() > c_cchMaxLocalFolder)
        return false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A list is replaced only once the worker has finished the one before.
        if (m_iCurrent >= 0 && m_iCurrent < int(m_aFiles.size()) && !m_bStopped && !m_evQuit.IsSet())
            return false;
        m_aFiles.clear();
        for (const char16_t* const* pp = ppFiles; *pp; ++pp)
            m_aFiles.push_back(*pp);
        // Makes the worker's first step land on entry 0.
        m_iCurrent = -1;
        std::memcpy(m_szLocalFolder, strFolder.c_str(), (strFolder.size() + 1) * sizeof(char16_t));
        // A larger buffer than the last one is a new one.
        if (m_aBuffer.size() < cbBuffer)
            m_aBuffer.assign(cbBuffer, 0);
        // The vector can be longer, left over from an earlier list. This value, not the vector's
        // size, decides when the buffer is full.
        m_cbBuffer = cbBuffer;
        m_cbBuffered = 0;
        m_cbTotal = 0;
        m_cbFile = 0;
        m_cRepeats = 0;
    }
    // A signal left from the previous list would otherwise be taken for one about the new list.
    // The caller wakes the worker only after this.
    m_evWake.Reset();
    m_evData.Reset();
    m_evDone.Reset();
    if (!m_bStopped && m_szError[0] == 0)
    {
        m_evQuit.Reset();
        m_evExited.Reset();
    }
    return true;
}

template <class T> std::u16string CInternetSessionImpl<T>::CurrentName()
{
    // Takes m_lock, which is not recursive, so it must not be called while that lock is held.
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_iCurrent < 0 || m_iCurrent >= int(m_aFiles.size()))
        return std::u16string();
    return m_aFiles[size_t(m_iCurrent)];
}

// One polling step on the owner's thread that never waits for data: it handles at most one chunk
// or one finished file. True asks to be called again; false means an error, a quit or the end of
// the list.
template <class T> bool CInternetSessionImpl<T>::Update()
{
    if (m_szError[0])
        return false;
    if (m_evQuit.IsSet())
    {
        ReportRecorded();
        return false;
    }
    bool bHaveEntry = false;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The cast matters: before the worker's first step the position is -1, and compared with
        // an unsigned size it would look like the end of the list.
        bHaveEntry = m_iCurrent < int(m_aFiles.size());
    }
    if (bHaveEntry && !m_bStopped)
    {
        if (m_evData.Wait(0))
        {
            bool bFull = false;
            uint32_t cbTotal = 0, cbFile = 0;
            {
                std::lock_guard<std::mutex> lock(m_lock);
                bFull = m_cbBuffered == m_cbBuffer;
                cbTotal = m_cbTotal;
                cbFile = m_cbFile;
            }
            // A buffer that is only partly filled is not written yet; the next chunk adds to it,
            // or FinishFile() writes the rest. After a failed write the worker is not woken, so it
            // cannot overwrite the buffer.
            if (bFull && !Flush())
                return false;
            if (m_psink)
                m_psink->OnProgress(this, cbTotal, CurrentName().c_str(), cbFile);
            // Set last, because from here on the worker may change the buffer and the counters
            // again.
            m_evWake.Set();
            return true;
        }
        if (m_evDone.Wait(0))
        {
            FinishFile(true);
            if (m_szError[0])
                return false;
            // Wakes the worker for the next file, or for the same one if FinishFile() has moved
            // the position back.
            m_evWake.Set();
            return true;
        }
        return true;
    }
    // A list whose last entry is bad moves the worker's position past its end before the worker
    // quits: the error it recorded then is reported, never the list's completion.
    ReportRecorded();
    if (m_szError[0])
        return false;
    if (m_psink)
        m_psink->OnAllComplete(this);
    return false;
}

template <class T> bool CInternetSessionImpl<T>::Flush()
{
    uint32_t cbBuffered = 0;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        cbBuffered = m_cbBuffered;
    }
    if (cbBuffered == 0)
        return true;
    // The sink sees each block before it is written and can refuse it; without a sink everything
    // is written.
    bool bWrite = !m_psink || m_psink->OnData(this, m_aBuffer.data(), cbBuffered);
    if (!bWrite)
    {
        // The sink abandons the file: the transfer stops at the next chunk.
        std::lock_guard<std::mutex> lock(m_lock);
        m_bLocalFailed = true;
    }
    size_t cbDone = 0;
    while (bWrite && m_fdLocal >= 0 && cbDone < cbBuffered)
    {
        ssize_t n = write(m_fdLocal, m_aBuffer.data() + cbDone, cbBuffered - cbDone);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        cbDone += size_t(n);
    }
    // Also true when the sink refused, as nothing was written then; the error is reported as
    // ECANCELED in that case. Returning early leaves m_cbBuffered as it is.
    if (cbDone < cbBuffered)
    {
        int nErrno = bWrite ? errno : ECANCELED;
        CloseLocalFile(false);
        Report("Failed to write the file (%s) to local drive : ", CurrentName(), ErrnoDetail(nErrno));
        return false;
    }
    std::lock_guard<std::mutex> lock(m_lock);
    m_cbBuffered = 0;
    return true;
}

// With bKeep the temporary file is renamed to its final name, and if that fails it is removed and
// reported. Without bKeep it is simply removed. The worker must be parked or finished, since it
// owns m_strLocalPath while it opens a file.
template <class T> void CInternetSessionImpl<T>::CloseLocalFile(bool bKeep)
{
    if (m_fdLocal < 0)
        return;
    bool bClosed = close(m_fdLocal) == 0;
    // Cleared before anything is reported: Report() calls this method again, and that call must
    // find no open file.
    m_fdLocal = -1;
    std::string strTemp = m_strLocalPath + c_pszTempSuffix;
    if (bKeep && bClosed && std::rename(strTemp.c_str(), m_strLocalPath.c_str()) == 0)
        return;
    int nErrno = errno;
    unlink(strTemp.c_str());
    if (bKeep)
        Report("Failed to close file %s", CurrentName(), ErrnoDetail(nErrno));
}

// Writes the rest of the buffer before closing, then asks the sink whether the file is accepted.
// Either step can record an error, which Update() checks for afterwards.
template <class T> void CInternetSessionImpl<T>::FinishFile(bool bNotify)
{
    if (!Flush())
        return;
    CloseLocalFile(true);
    if (m_szError[0] || !bNotify || !m_psink)
        return;
    std::u16string strName = CurrentName();
    if (m_psink->OnFileComplete(this, strName.c_str()))
    {
        m_cRepeats = 0;
        return;
    }
    if (++m_cRepeats > c_cMaxFileRepeats)
    {
        Report("The file (%s) was refused after every repeat.", strName, ErrnoDetail(ECANCELED));
        return;
    }
    // The same file again: the worker waits for the wake-up while the position moves back.
    std::lock_guard<std::mutex> lock(m_lock);
    // An HTTP file at entries 0 and 1 leaves the position at 1; minus 2 gives -1, and the worker's
    // next step is entry 0 again. For FTP it goes from 0 to -1.
    m_iCurrent -= EntriesPerFile();
    // The refused bytes leave the total, or they would be counted twice after the repeat.
    m_cbTotal -= m_cbFile;
}

template <class T> bool CInternetSessionImpl<T>::DisconnectSession()
{
    // Read before StopWorker(), since a joined thread is no longer joinable.
    bool bRestart = m_thread.joinable();
    StopWorker();
    CloseLocalFile(false);
    if (m_pCurl)
    {
        Curl().easy_cleanup(m_pCurl);
        m_pCurl = nullptr;
    }
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The swap gives the memory back, where clear() would keep the capacity. SetUp() allocates
        // again for the next list.
        std::vector<char>().swap(m_aBuffer);
        m_cbBuffer = 0;
        m_cbBuffered = 0;
        if (m_iCurrent < int(m_aFiles.size()))
            m_iCurrent = int(m_aFiles.size()); // what was left of the list is dropped
    }
    if (bRestart && !m_bStopped)
        StartWorker();
    return true;
}

template <class T> void CInternetSessionImpl<T>::ReportRecorded()
{
    std::string strMessage, strDetail;
    std::u16string strArg;
    {
        std::lock_guard<std::mutex> lock(m_recordLock);
        if (!m_bRecorded)
            return;
        // Copied out so that the lock is free when Report() calls the sink.
        strMessage = m_strPendingMessage;
        strArg = m_strPendingArg;
        strDetail = m_strPendingDetail;
    }
    Report(strMessage.c_str(), strArg, strDetail);
}

template <class T>
void CInternetSessionImpl<T>::Record(const char* pszMessage, const std::u16string& strArg,
                                     const std::string& strDetail)
{
    std::lock_guard<std::mutex> lock(m_recordLock);
    // The first error is the cause, and later ones tend to follow from it.
    if (m_bRecorded)
        return;
    m_bRecorded = true;
    m_strPendingMessage = pszMessage;
    m_strPendingArg = strArg;
    m_strPendingDetail = strDetail;
}

template <class T>
void CInternetSessionImpl<T>::Report(const char* pszMessage, const std::u16string& strArg,
                                     const std::string& strDetail)
{
    if (m_szError[0])
        return;
    std::u16string strText = FormatMessage(pszMessage, strArg) + Wide(strDetail);
    // m_szError has room for c_cchMaxError characters and the zero, and the copy below includes
    // that zero.
    if (strText.size() > c_cchMaxError)
        strText.resize(c_cchMaxError);
    std::memcpy(m_szError, strText.c_str(), (strText.size() + 1) * sizeof(char16_t));
    // The unfinished file is removed before the sink hears of the error, so the sink finds nothing
    // half written.
    CloseLocalFile(false);
    BASE_TRACE(1, 1, u"%s\n", m_szError);
    if (m_psink)
        m_psink->OnError(this, m_szError);
}

// Gives the code in brackets, curl's general text, and after three spaces the transfer's own
// message if there is one.
template <class T> std::string CInternetSessionImpl<T>::CurlDetail(CURLcode nCode, const char* pszResponse)
{
    std::string strDetail = "(" + std::to_string(int(nCode)) + ") " + Curl().easy_strerror(nCode);
    if (pszResponse && *pszResponse)
        strDetail += std::string("   ") + pszResponse;
    return strDetail;
}

template <class T> std::string CInternetSessionImpl<T>::ErrnoDetail(int nErrno)
{
    char szText[256];
    // The GNU form of strerror_r() returns the text, which may be a constant string and not
    // szText, so the returned pointer is what counts. ENOENT gives "(2) No such file or
    // directory".
    const char* pszText = strerror_r(nErrno, szText, sizeof(szText));
    return "(" + std::to_string(nErrno) + ") " + (pszText ? pszText : "");
}

// ---------------------------------------------------------------------------------------------
// HTTP

class CHTTPSessionImpl : public CInternetSessionImpl<IHTTPSession>
{
public:
    explicit CHTTPSessionImpl(IHTTPSessionSink* pSink) : CInternetSessionImpl(pSink)
    {
        // Made while the base class's worker is already running but still parked, so the worker
        // does not look at the handle before it is set.
        m_pCurl = Curl().easy_init();
        if (!m_pCurl)
            Report("Failed to initialize HTTP functions: InternetOpen() failed.", std::u16string(),
                   std::string());
    }
    ~CHTTPSessionImpl() override { Shutdown(); }

    bool StartDownload(const char16_t* const* ppFiles, const char16_t* szLocalFolder,
                       uint32_t cbBuffer) override
    {
        if (!SetUp(ppFiles, szLocalFolder, cbBuffer))
            return false;
        // Entry 1 is the first file's local name. The sink hears it with zero counts before the
        // worker has begun.
        if (m_psink && m_aFiles.size() >= 2)
            m_psink->OnProgress(this, 0, m_aFiles[1].c_str(), 0);
        WakeWorker();
        return true;
    }
    int GetEntriesPerFile() override { return 2; }

protected:
    // Uses up two entries: the address at the current position and the name after it. The position
    // stays on the name, which is what CurrentName() then returns. An address without a name, as
    // in a list of three entries, is an error.
    bool PrepareEntry(std::string& strUrl, std::u16string& strLocalName) override
    {
        strUrl = Utf8(m_aFiles[size_t(m_iCurrent)]);
        ++m_iCurrent;
        if (m_iCurrent >= int(m_aFiles.size()))
        {
            Record("FileList has bad format", std::u16string(), std::string());
            return false;
        }
        strLocalName = m_aFiles[size_t(m_iCurrent)];
        return true;
    }
    int EntriesPerFile() const override { return 2; }
    int Tries() const override { return c_cHttpTries; }
    const char* OpenFailureMessage() const override { return "Failed to open file for download."; }
    void SetTransferOptions() override
    {
        Curl().easy_setopt(m_pCurl, CURLOPT_PROTOCOLS_STR, "http,https");
        // Limits where a redirect may lead, so that a server cannot send the transfer to another
        // protocol such as file.
        Curl().easy_setopt(m_pCurl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        Curl().easy_setopt(m_pCurl, CURLOPT_FOLLOWLOCATION, 1L);
        Curl().easy_setopt(m_pCurl, CURLOPT_MAXREDIRS, 5L);
        // Turns a status of 400 or above into a curl error without handing over the body, so an
        // error page is never saved as the file. Transfer() relies on the resulting code.
        Curl().easy_setopt(m_pCurl, CURLOPT_FAILONERROR, 1L);
        Curl().easy_setopt(m_pCurl, CURLOPT_HTTPGET, 1L);
    }
};

// ---------------------------------------------------------------------------------------------
// FTP

class CFTPSessionImpl : public CInternetSessionImpl<IFTPSession>
{
public:
    explicit CFTPSessionImpl(IFTPSessionUpdateSink* pSink) : CInternetSessionImpl(pSink) {}
    ~CFTPSessionImpl() override { Shutdown(); }

    bool Connect(const char16_t* szHost, const char16_t* szRemoteFolder, const char16_t* szUser,
                 const char16_t* szPassword) override;
    bool StartDownload(const char16_t* const* ppFiles, const char16_t* szLocalFolder, bool,
                       uint32_t cbBuffer) override
    {
        if (!SetUp(ppFiles, szLocalFolder, cbBuffer))
            return false;
        if (m_psink && !m_aFiles.empty())
            m_psink->OnProgress(this, 0, m_aFiles[0].c_str(), 0);
        WakeWorker();
        return true;
    }
    bool Disconnect() override { return DisconnectSession(); }
    int GetEntriesPerFile() override { return 1; }

protected:
    bool PrepareEntry(std::string& strUrl, std::u16string& strLocalName) override
    {
        strLocalName = m_aFiles[size_t(m_iCurrent)];
        strUrl = m_strFolderUrl;
        // A name that is not bare is left out of the address; OpenNextFile() refuses it right
        // afterwards and records the error.
        if (IsBareFileName(strLocalName))
            strUrl += Escape(Utf8(strLocalName));
        return true;
    }
    int EntriesPerFile() const override { return 1; }
    int Tries() const override { return c_cFtpTries; }
    const char* OpenFailureMessage() const override { return "Failed to open file (%s) for download."; }
    void SetTransferOptions() override
    {
        Curl().easy_setopt(m_pCurl, CURLOPT_PROTOCOLS_STR, "ftp");
        // Asks for a binary transfer, as text mode could change line ends.
        Curl().easy_setopt(m_pCurl, CURLOPT_TRANSFERTEXT, 0L);
    }

private:
    // Percent-encodes one path segment. It must not be given a whole path, because the slashes
    // would be encoded too.
    std::string Escape(const std::string& strSegment)
    {
        char* psz = Curl().easy_escape(m_pCurl, strSegment.c_str(), int(strSegment.size()));
        std::string strEscaped = psz ? psz : "";
        Curl().free(psz);
        return strEscaped;
    }

    std::string m_strFolderUrl; // "ftp://host/folder/": every file's address begins with it
};

bool CFTPSessionImpl::Connect(const char16_t* szHost, const char16_t* szRemoteFolder, const char16_t* szUser,
                              const char16_t* szPassword)
{
    m_szError[0] = 0;
    std::u16string strHost = szHost ? szHost : u"";
    // The worker may be using the old handle, so it is joined before that handle is freed. The
    // restarted worker parks until StartDownload(), and the new handle can be set in the meantime.
    if (m_pCurl)
        DisconnectSession();
    m_pCurl = Curl().easy_init();
    // The host is a host name with an optional port, nothing that could change the address.
    bool bHostOk = !strHost.empty() && strHost.find_first_of(u"/\\@?#% \t\r\n") == std::u16string::npos;
    if (!m_pCurl || !bHostOk)
    {
        Report("Failed to log onto FTP site (%s) : ", strHost, CurlDetail(CURLE_URL_MALFORMAT, ""));
        return false;
    }
    Curl().easy_setopt(m_pCurl, CURLOPT_PROTOCOLS_STR, "ftp");
    // No proxy unless the -ftpproxy setting names one; the environment's proxies do not apply.
    const char16_t* pszProxy = g_pApp ? g_pApp->GetArgValue(u"-ftpproxy") : nullptr;
    std::string strProxy = pszProxy ? Utf8(pszProxy) : std::string();
    Curl().easy_setopt(m_pCurl, CURLOPT_PROXY, strProxy.c_str());
    // Makes curl pass through the proxy with CONNECT and speak FTP itself, where it would
    // otherwise ask the proxy to fetch the ftp address.
    if (!strProxy.empty())
        Curl().easy_setopt(m_pCurl, CURLOPT_HTTPPROXYTUNNEL, 1L);
    std::string strUser = szUser ? Utf8(szUser) : std::string("anonymous");
    std::string strPassword = szPassword ? Utf8(szPassword) : std::string();
    Curl().easy_setopt(m_pCurl, CURLOPT_USERNAME, strUser.c_str());
    Curl().easy_setopt(m_pCurl, CURLOPT_PASSWORD, strPassword.c_str());
    // Curl copies string options, so the local text is no longer needed once the option is set.
    WipeString(strPassword);

    std::string strFolder = szRemoteFolder ? Utf8(szRemoteFolder) : std::string();
    std::string strUrl = "ftp://" + Utf8(strHost) + "/";
    if (!strFolder.empty() && strFolder[0] == '/')
        strUrl += "%2F"; // an absolute folder
    size_t iStart = strFolder.find_first_not_of('/');
    while (iStart != std::string::npos)
    {
        size_t iEnd = strFolder.find('/', iStart);
        strUrl +=
            Escape(strFolder.substr(iStart, iEnd == std::string::npos ? std::string::npos : iEnd - iStart)) +
            "/";
        iStart = iEnd == std::string::npos ? iEnd : strFolder.find_first_not_of('/', iEnd);
    }
    m_strFolderUrl = strUrl;

    // Logging on and entering the folder, without listing it.
    char szCurlError[CURL_ERROR_SIZE] = {};
    Curl().easy_setopt(m_pCurl, CURLOPT_URL, strUrl.c_str());
    Curl().easy_setopt(m_pCurl, CURLOPT_NOBODY, 1L);
    Curl().easy_setopt(m_pCurl, CURLOPT_ERRORBUFFER, szCurlError);
    Curl().easy_setopt(m_pCurl, CURLOPT_CONNECTTIMEOUT, c_secConnectTimeout);
    CURLcode nResult = Curl().easy_perform(m_pCurl);
    Curl().easy_setopt(m_pCurl, CURLOPT_ERRORBUFFER, nullptr);
    if (nResult == CURLE_OK)
        return true;
    // These codes mean that the login worked but the folder was refused, so the message names the
    // folder and not the host.
    if (nResult == CURLE_REMOTE_ACCESS_DENIED || nResult == CURLE_FTP_COULDNT_RETR_FILE)
        Report("Failed to enter the proper FTP directory (%s) : ", szRemoteFolder ? szRemoteFolder : u"",
               CurlDetail(nResult, szCurlError));
    else
        Report("Failed to log onto FTP site (%s) : ", strHost, CurlDetail(nResult, szCurlError));
    return false;
}

IHTTPSession* CreateHTTPSession(IHTTPSessionSink* pSink)
{
    CHTTPSessionImpl* pSession = new (std::nothrow) CHTTPSessionImpl(pSink);
    // The constructor can only leave its failure in the error text. The sink has already been told
    // by then, and the caller gets null.
    if (pSession && pSession->GetErrorText())
    {
        delete pSession;
        return nullptr;
    }
    return pSession;
}

IFTPSession* CreateFTPSession(IFTPSessionUpdateSink* pSink)
{
    // No error check is needed here, as the curl handle is created only in Connect().
    return new (std::nothrow) CFTPSessionImpl(pSink);
}

} // namespace Bedrox
