#pragma once
// HTTP and FTP download sessions: each session fetches a list of files on a worker thread of its
// own; the owner calls Update regularly, which writes the received data to disk and reports to
// the owner's sink, always on the owner's thread.
//
//   const char16_t* apszFiles[] = {u"https://host/a.bin", u"a.bin", nullptr};   // URL, local name
//   Bedrox::IHTTPSession* p = Bedrox::CreateHTTPSession(&sink);
//   p->StartDownload(apszFiles, u"Downloads", 65536);
//   while (p->Update()) Bedrox::Sleep(10);      // false once the list is done, stopped or failed
//   if (p->GetErrorText()) ...
//   delete p;
//
// A file counts as complete only with a success status and all the bytes its server announced;
// until then it is written beside its name (".download") and it replaces a file of that name only
// once complete. Local names are bare names: a separator or ".." is refused. A downloaded file
// is data: it is never run and never made executable.
//
// Settings: -ftpproxy <host:port> sends FTP through that proxy (none by default).
#include <cstdint>

namespace Bedrox
{

class IInternetSessionBase
{
public:
    virtual ~IInternetSessionBase() = default;
    // The owner's pump; true while work goes on.
    virtual bool Update() = 0;
    // The first error of the session, or null.
    virtual const char16_t* GetErrorText() = 0;
    // The local folder, ending in a separator unless empty.
    virtual const char16_t* GetLocalFolder() = 0;
    // Aborts the transfer and ends the worker; the session downloads nothing more.
    virtual void Stop(bool bDisconnect) = 0;
};

class IHTTPSession : public IInternetSessionBase
{
public:
    // ppFiles: pairs of URL and local name, ended by null. cbBuffer: the bytes held before a write.
    virtual bool StartDownload(const char16_t* const* ppFiles, const char16_t* szLocalFolder,
                               uint32_t cbBuffer) = 0;
    virtual int GetEntriesPerFile() = 0;
};

class IFTPSession : public IInternetSessionBase
{
public:
    // Logs on and enters the remote folder; user and password may be null (anonymous).
    virtual bool Connect(const char16_t* szHost, const char16_t* szRemoteFolder, const char16_t* szUser,
                         const char16_t* szPassword) = 0;
    // ppFiles: names in the remote folder, ended by null; each keeps its name locally.
    virtual bool StartDownload(const char16_t* const* ppFiles, const char16_t* szLocalFolder, bool bIgnored,
                               uint32_t cbBuffer) = 0;
    virtual bool Disconnect() = 0;
    virtual int GetEntriesPerFile() = 0;
};

// The owner's side of a session; every call comes on the owner's thread.
template <class TSession> class TDownloadSessionSink
{
public:
    // After each chunk, and once at StartDownload with (0, first name, 0).
    virtual void OnProgress(TSession*, uint32_t /*cbTotal*/, const char16_t* /*szName*/, uint32_t /*cbFile*/)
    {
    }
    virtual void OnError(TSession*, const char16_t* /*szError*/) {}
    // Just before buffered bytes go to the local file; false abandons the file.
    virtual bool OnData(TSession*, const void* /*pData*/, uint32_t /*cb*/) { return true; }
    // The file is complete and in place; false fetches it again (a few times at most).
    virtual bool OnFileComplete(TSession*, const char16_t* /*szName*/) { return true; }
    virtual void OnAllComplete(TSession*) {}

protected:
    virtual ~TDownloadSessionSink() = default;
};

class IHTTPSessionSink : public TDownloadSessionSink<IHTTPSession>
{
};

class IFTPSessionUpdateSink : public TDownloadSessionSink<IFTPSession>
{
};

IHTTPSession* CreateHTTPSession(IHTTPSessionSink* pSink);
IFTPSession* CreateFTPSession(IFTPSessionUpdateSink* pSink);

// How often a refused file is fetched again before the session fails.
constexpr int c_cMaxFileRepeats = 3;

} // namespace Bedrox
