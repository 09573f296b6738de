/*
 * Runs a text console on the process's terminal, split over two threads. The input thread polls
 * the terminal and a wake pipe, parses what it reads into m_aPendingRecords under m_mutex and sets
 * an event. On the message-loop thread, Poll moves those records to m_aRecords and dispatches one
 * per call as keyboard events. Signal handlers only write a byte to the pipe, which the input
 * thread turns into a close request that Poll answers with Shutdown. Printed text goes to the
 * terminal while it is open and into a history buffer in any case, and Open replays that buffer.
 */
#include "Bedrox/ConsoleWindow.h"

#include "Bedrox/Application.h"
#include "Bedrox/ConsoleInput.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <new>
#include <poll.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace Bedrox
{

namespace
{

// In bytes. Text is stored as UTF-16, so this holds 8192 code units.
constexpr int c_cbHistory = 16384;

// Written by the hang-up and terminate handlers, read by the console's input thread.
std::atomic<int> s_fdSignalPipe{-1};

// Runs in signal context, so it does no more than an atomic load and a write, which are allowed
// there. The pipe is non-blocking, so a full pipe can't hang the handler.
void OnTerminalSignal(int)
{
    int fd = s_fdSignalPipe.load();
    if (fd >= 0)
    {
        char b = 1;
        ssize_t cb = write(fd, &b, 1);
        (void)cb;
    }
}

// write may take only part of the data, so the rest is sent in further rounds. An interrupted call
// is repeated; after another error the remaining text is dropped without a report.
void WriteAll(int fd, const char* pb, size_t cb)
{
    while (cb > 0)
    {
        ssize_t cbWritten = write(fd, pb, cb);
        if (cbWritten < 0 && errno == EINTR)
            continue;
        if (cbWritten <= 0)
            return;
        pb += cbWritten;
        cb -= size_t(cbWritten);
    }
}

// While m_bClosed is false, the descriptors and m_termiosSaved are valid and m_hStdIn exists.
// m_hClose lives as long as the object, but stays null in a service, where Poll does nothing.
class CConsoleWindow final : public IConsoleWindow
{
public:
    CConsoleWindow()
        : m_bClosed(true), m_bService(g_pApp != nullptr && g_pApp->IsService()), m_history(c_cbHistory, true),
          m_fdIn(-1), m_fdOut(-1), m_hStdIn(nullptr), m_hClose(nullptr)
    {
        if (!m_bService)
        {
            m_hClose = new CEvent(true);
            Watch(m_hClose, true);
        }
    }

    ~CConsoleWindow() override
    {
        // Close must come first: it joins the input thread, which may still set m_hClose.
        Close();
        if (m_hClose != nullptr)
        {
            Watch(m_hClose, false);
            delete m_hClose;
        }
    }

    void SetTitle(const Base::CString& strTitle) override
    {
        // Kept even while closed, because Open sends the stored title again.
        m_strTitle = strTitle;
        if (m_bClosed || strTitle.IsEmpty())
            return;
        // The terminal's window title.
        Base::CAnsiString strUtf8 = strTitle.ToUTF8();
        WriteAll(m_fdOut, "\x1b]0;", 4);
        WriteAll(m_fdOut, strUtf8.c_str(), size_t(strUtf8.Length()));
        WriteAll(m_fdOut, "\x07", 1);
    }
    Base::CString GetTitle() override { return m_strTitle; }

    void Poll() override
    {
        if (m_bService)
            return;
        // A close request goes ahead of any queued keys.
        if (m_hClose != nullptr && m_hClose->IsSet())
        {
            m_hClose->Reset();
            if (g_pApp != nullptr)
                g_pApp->Shutdown(0);
            return;
        }
        // New input is fetched only when the earlier records are used up, which keeps the keys in
        // order and avoids the lock on the other calls.
        if (m_aRecords.IsEmpty())
            TakeInput();
        if (m_aRecords.IsEmpty())
            return;
        // Copied and removed before the dispatch, since a key handler may call Close, which
        // empties m_aRecords.
        SConsoleKeyRecord record = m_aRecords[0];
        m_aRecords.RemoveAt(0);
        HandleRecord(record);
    }

    void Print(const Base::CString& strText) override
    {
        ShowText(strText.c_str(), strText.Length());
        // Length counts UTF-16 units, the history counts bytes: "ready\n" takes 12.
        int cb = 2 * strText.Length();
        if (cb > 0 && m_history.EnsureSpace(cb))
            m_history.PutBytes(strText.c_str(), cb);
    }

    void ResetHistory() override
    {
        // The same object starts over, so streams handed out by GetOutStream stay valid.
        m_history.~CRecycleBuffer();
        new (&m_history) Base::CRecycleBuffer(c_cbHistory, true);
    }

    Base::COutStream& GetOutStream() override { return m_history; }
    bool IsClosed() override { return m_bClosed; }

    void Close() override
    {
        if (m_bClosed)
            return;
        m_bClosed = true;
        // The thread has to end before m_hStdIn is deleted, because it sets that event after each
        // read.
        StopInputThread();
        Watch(m_hStdIn, false);
        delete m_hStdIn;
        m_hStdIn = nullptr;
        tcsetattr(m_fdIn, TCSANOW, &m_termiosSaved);
        std::signal(SIGHUP, m_pfnOldHup);
        std::signal(SIGTERM, m_pfnOldTerm);
        m_aRecords.RemoveAll();
    }

    bool Open() override
    {
        // Opening twice is harmless. This return also protects m_termiosSaved, which would
        // otherwise be overwritten with the raw settings.
        if (!m_bClosed)
            return true;
        // The terminal on standard input and output; none when either is not one.
        if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO) || tcgetattr(STDIN_FILENO, &m_termiosSaved) != 0)
            return false;
        m_fdIn = STDIN_FILENO;
        m_fdOut = STDOUT_FILENO;
        // Raw input: no line editing, no echo, no signals from keys (Ctrl+C arrives as a key).
        termios raw = m_termiosSaved;
        // Without ICRNL the Enter key arrives as '\r', and without IXON Ctrl+S and Ctrl+Q arrive
        // as bytes. The output flags are left alone, so newlines are printed as the terminal was
        // set up to print them.
        raw.c_iflag &= ~tcflag_t(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
        raw.c_lflag &= ~tcflag_t(ECHO | ICANON | IEXTEN | ISIG);
        raw.c_cflag |= CS8;
        // A read returns as soon as one byte is there, with no timer.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        tcsetattr(m_fdIn, TCSANOW, &raw);
        // Must be cleared before ReplayHistory and SetTitle below, which send nothing while the
        // console counts as closed.
        m_bClosed = false;
        m_hStdIn = new CEvent(false);
        Watch(m_hStdIn, true);
        if (!m_bService)
        {
            m_pfnOldHup = std::signal(SIGHUP, &OnTerminalSignal);
            m_pfnOldTerm = std::signal(SIGTERM, &OnTerminalSignal);
        }
        StartInputThread();
        ReplayHistory();
        SetTitle(m_strTitle);
        return true;
    }

private:
    void Watch(CEvent* pEvent, bool bWatch)
    {
        // Accepts a null event and a missing application, so callers need no checks of their own.
        if (pEvent != nullptr && g_pApp != nullptr)
            g_pApp->WatchEvent(pEvent, bWatch);
    }

    void ShowText(const char16_t* pch, int cch)
    {
        if (m_bClosed || cch <= 0)
            return;
        Base::CString str(cch, cch, pch);
        Base::CAnsiString strUtf8 = str.ToUTF8();
        WriteAll(m_fdOut, strUtf8.c_str(), size_t(strUtf8.Length()));
    }

    void ReplayHistory()
    {
        // The buffer hands out its content in two pieces. They are joined before the conversion to
        // UTF-8, so a surrogate pair divided between them still comes out as one character.
        int cbOlder = 0;
        int cbNewer = 0;
        const char* pOlder = m_history.GetOlderPart(&cbOlder);
        const char* pNewer = m_history.GetNewerPart(&cbNewer);
        Base::TStack<char16_t> text;
        text.SetSize((cbOlder + cbNewer) / 2 + 1);
        for (const char* p : {pOlder, pNewer})
        {
            int cb = p == pOlder ? cbOlder : cbNewer;
            for (int i = 0; i + 1 < cb; i += 2)
            {
                char16_t ch;
                // The history is plain bytes with no promised alignment, hence the copy instead of
                // a char16_t pointer.
                std::memcpy(&ch, p + i, 2);
                text.Add(ch);
            }
        }
        ShowText(text.GetData(), text.Count());
    }

    void HandleRecord(const SConsoleKeyRecord& record)
    {
        if (record.key >= KEY(c_cKeys))
            return; // no key of the key map
        TCharStack chars;
        // chars comes from the key map as it is now, while record.ch is the character the terminal
        // sent.
        Key2Unicode(chars, record.key, KeyToScanCode(record.key), GetKeyboardMap());
        if (record.bDown)
        {
            DispatchKeyDown(record.key, chars, record.nRepeat);
            DispatchOnCharacter(record.ch, record.nRepeat);
        }
        else
            DispatchKeyUp(record.key, chars);
    }

    // Input and signals are watched on a thread of the console's own, which only queues bytes and
    // sets the events the message loop waits on.
    void StartInputThread()
    {
        int afd[2];
        // If no pipe can be made, the thread is not started: the console still prints but receives
        // no keys. StopInputThread copes with that through its joinable test.
        if (pipe2(afd, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        m_fdWakeRead = afd[0];
        m_fdWakeWrite = afd[1];
        s_fdSignalPipe = m_fdWakeWrite;
        // StopInputThread leaves this true, so it must be reset before a new thread looks at it.
        m_bStop = false;
        m_thread = std::thread([this] { InputThread(); });
    }

    void StopInputThread()
    {
        if (!m_thread.joinable())
            return;
        // Set before the byte is written, so that the woken thread sees a stop and not a signal.
        m_bStop = true;
        char b = 0;
        ssize_t cb = write(m_fdWakeWrite, &b, 1);
        (void)cb;
        m_thread.join();
        // Withdrawn before the pipe is closed, so a late signal finds -1 and doesn't write to a
        // closed descriptor. The join above comes first because the thread polls the read end.
        s_fdSignalPipe = -1;
        close(m_fdWakeRead);
        close(m_fdWakeWrite);
        m_fdWakeRead = m_fdWakeWrite = -1;
    }

    void InputThread()
    {
        bool bInputOpen = true;
        while (!m_bStop)
        {
            pollfd afd[2] = {{m_fdWakeRead, POLLIN, 0}, {m_fdIn, POLLIN, 0}};
            // After the end of input only the pipe is polled. The terminal would report its
            // hang-up again at once and keep this loop spinning.
            int cfd = bInputOpen ? 2 : 1;
            if (poll(afd, nfds_t(cfd), -1) < 0)
            {
                if (errno == EINTR)
                    continue;
                return;
            }
            if ((afd[0].revents & POLLIN) != 0)
            {
                char ab[16];
                ssize_t cb = read(m_fdWakeRead, ab, sizeof(ab));
                if (cb > 0 && !m_bStop && m_hClose != nullptr)
                    m_hClose->Set(); // a hang-up or terminate signal
            }
            if (bInputOpen && (afd[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
            {
                char ab[256];
                ssize_t cb = read(m_fdIn, ab, sizeof(ab));
                if (cb > 0)
                {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_parser.Parse(ab, size_t(cb), m_aPendingRecords);
                    // Ends a lone ESC as the Escape key right away instead of holding it until the
                    // next key is pressed.
                    m_parser.Flush(m_aPendingRecords);
                }
                else if (cb == 0 || (errno != EINTR && errno != EAGAIN))
                {
                    // The terminal hung up.
                    bInputOpen = false;
                    if (m_hClose != nullptr)
                        m_hClose->Set();
                }
                if (m_hStdIn != nullptr)
                    m_hStdIn->Set();
            }
        }
    }

    void TakeInput()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_aRecords.Append(m_aPendingRecords);
        m_aPendingRecords.RemoveAll();
    }

    bool m_bClosed;
    bool m_bService;
    Base::CRecycleBuffer m_history; // the UTF-16 bytes of everything printed
    Base::CString m_strTitle;
    int m_fdIn;
    int m_fdOut;
    CEvent* m_hStdIn; // set when input arrived
    CEvent* m_hClose; // set by a hang-up or terminate signal while open
    // Filled by tcgetattr in Open and put back by Close.
    termios m_termiosSaved{};
    void (*m_pfnOldHup)(int) = SIG_DFL;
    void (*m_pfnOldTerm)(int) = SIG_DFL;

    std::thread m_thread;
    std::atomic<bool> m_bStop{false};
    int m_fdWakeRead = -1;
    int m_fdWakeWrite = -1;
    std::mutex m_mutex;
    CTerminalInputParser m_parser;                     // input thread only
    Base::TStack<SConsoleKeyRecord> m_aPendingRecords; // under m_mutex
    Base::TStack<SConsoleKeyRecord> m_aRecords;        // message-loop thread only
};

} // namespace

IConsoleWindow* CreateConsoleWindowObject(bool bDeferOpen)
{
    // With bDeferOpen the object is returned closed, and printed text gathers in the history until
    // Open is called.
    auto* pConsole = new CConsoleWindow;
    if (bDeferOpen || pConsole->Open())
        return pConsole;
    delete pConsole;
    return nullptr;
}

} // namespace Bedrox
