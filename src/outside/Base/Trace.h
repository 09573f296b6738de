// Tracing: 32 numbered channels, each with a level (all 0 at start, so nothing is traced).
//
//   BASE_TRACE(4, 2, u"Unit %d moved to %s\n", id, strName.c_str());
//
// The macro tests the channel's level before it formats anything: a message of level L is
// admitted when g_trace[channel] >= L. A line that nothing would see (no handler on its channel,
// no in-memory log, no output) is not formatted either, nor are its arguments worked out.
// Formats are wide (%s a wide string, %S a narrow one); a narrow format is accepted too. Text is
// cut to c_cchTraceMax characters.
//
// Every admitted line goes through TraceNoFormat: the channel's handler (a pre-trace handler may
// rewrite the line in its buffer of c_cchTraceBuffer units, or suppress it; a lead handler puts a
// lead in front of it without moving it), then the in-memory log, then the output set with
// SetTraceOutput.
//
// A line that carries objects' descriptions is put together part by part straight into the buffer
// the handlers see, without a string for each description:
//
//   BASE_TRACE_PARTS(4, 3, u"OnTriggered(): ", *this, u"  Task: ", *pTask, u"\n");
//
// A part is a string literal, a text (a pointer, a CString or a u16string_view), an int (written as %d writes
// it), a hex or fixed number (Base::SHexPart, Base::SFixedPart: as %*x and %*.*f write them) or an object
// with `void AppendDescription(Base::CTextBuffer&) const`; the line reads as BASE_TRACE with "%s" of each
// description, "%d" of each number and the texts around them. Hot lines are written so: their format is not
// parsed again for every line.
//
// Code that traces from a template uses the channel of the library that includes it:
// BASE_TRACE_CHANNEL, which each library sets as a compile definition (0 when unset).
#pragma once

#include "outside/Base/Printf.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#ifndef BASE_TRACE_CHANNEL
#define BASE_TRACE_CHANNEL 0
#endif

namespace Base
{

class CRecycleBuffer;

constexpr int c_cTraceChannels = 32;
constexpr int c_cchTraceMax = 1023;
constexpr int c_cchTraceBuffer = c_cchTraceMax + 1;
// Room before every line's buffer for the lead a lead handler puts in front of the line.
constexpr int c_cchTraceLead = 32;

// The level of each channel; channels out of range are never admitted.
class CTraceLevels
{
public:
    CTraceLevels();
    int& operator[](int nChannel);
    int operator[](int nChannel) const;
    bool IsOn(int nLevel, int nChannel) const
    {
        return unsigned(nChannel) < unsigned(c_cTraceChannels) && m_anLevel[nChannel] >= nLevel;
    }
    // Admitted, and something sees the line: the channel's handler that reads it (the checksummed
    // channels have one), the in-memory log or the output. A line nothing sees is not formatted.
    bool IsWanted(int nLevel, int nChannel) const
    {
        return IsOn(nLevel, nChannel) && (m_bAnySink || m_abHandled[nChannel]);
    }
    void SetAll(int nLevel);
    // Kept by the trace itself as handlers, the memory log and the output come and go.
    void SetHandled(int nChannel, bool bHandled);
    void SetAnySink(bool bAnySink) { m_bAnySink = bAnySink; }

private:
    int m_anLevel[c_cTraceChannels];
    int m_nOutOfRange;
    bool m_abHandled[c_cTraceChannels];
    bool m_bAnySink;
};

extern CTraceLevels g_trace;

using PFN_TRACE_OUTPUT = void (*)(int nLevel, int nChannel, const char16_t* pszText);
// Sets where admitted lines go (null: nowhere) and returns the previous output.
PFN_TRACE_OUTPUT SetTraceOutput(PFN_TRACE_OUTPUT pfnOutput);

// Sees each admitted line of its channel in a buffer of c_cchTraceBuffer units, terminated after
// cch characters; may rewrite it in place, at most c_cchTraceMax characters, and then sets cch to
// the new length. Returns true to suppress the line.
using PFN_PRE_TRACE_HANDLER = bool (*)(char16_t* pszText, int& cch);
// Installs the handler of one channel (null removes it) and returns the previous one.
PFN_PRE_TRACE_HANDLER SetPreTraceHandler(int nChannel, PFN_PRE_TRACE_HANDLER pfnHandler);

// Sees each admitted line of its channel, cch characters, unchanged, and puts a lead in front of
// it: may write any of the c_cchTraceLead units that end at pszLeadEnd (the room is scratch, so
// a lead may be one copy of a fixed size) and returns the number of those units, the last ones,
// that make the lead; may shorten the line by lowering cch, so that the lead and the line make at
// most c_cchTraceMax characters. The traced line is the lead followed by the text: the text is not moved (the trace
// passes the line's own start as pszLeadEnd, with the room before it).
// pchLog is null, or the memory log's next c_cchTraceMax units, where the handler also writes the
// traced line, the lead and then the cch units it kept, and nothing past them: a handler that reads
// the line anyway copies it on the way (CopyTracedLine does it for the others). A handler given
// pchLog traces nothing itself.
using PFN_LEAD_TRACE_HANDLER = int (*)(const char16_t* pszText, int& cch, char16_t* pszLeadEnd,
                                       char16_t* pchLog);
// The traced line, cchLead units before pszLeadEnd and the cch after it, into the memory log's
// units at pchLog: what a lead handler does with pchLog when it does not copy the line itself.
// Led lines are short: copied by moves from both ends, without a call, up to 64 units.
[[gnu::always_inline]] inline void CopyTracedLine(char16_t* pchLog, const char16_t* pszLeadEnd, int cchLead, int cch)
{
    if (pchLog != nullptr && cchLead + cch > 0)
        PrintfDetail::CopyRun(pchLog, pszLeadEnd - cchLead, cchLead + cch);
}
// Installs the lead handler of one channel (null removes it) and returns the previous one. A
// channel has one handler of either kind: installing one removes the other. A handler that only
// leads the line (bReadsLine false: it keeps nothing of it) does not make the channel's lines
// wanted: with no memory log and no output they are not put together at all.
PFN_LEAD_TRACE_HANDLER SetLeadTraceHandler(int nChannel, PFN_LEAD_TRACE_HANDLER pfnHandler, bool bReadsLine = true);

// A summed channel's lead as the trace puts it in front of the channel's common lines itself,
// without a call of the lead handler: the handler's owner keeps the prefix and the sum, and the trace
// reads and adds to them where these point.
struct STraceSummedLead
{
    // The units of the prefix's room: it ends with the prefix, blanks follow it.
    static constexpr int c_cchRoom = 16;

    const int* pnTickNow;       // the tick now
    const int* pnTickOfPrefix;  // the tick the prefix is of
    const int* pcchPrefix;      // the prefix's length, 2 to c_cchRoom
    const char16_t* pchRoom;    // c_cchRoom units ending with the prefix, then c_cchRoom - 2 blanks
    uint32_t (*panLaneSums)[8]; // eight lanes of the lines' units flipped (TraceSum.h), 32-byte aligned
    int* pnSum;                 // the sum the lanes add to, given back 32768 for each unit summed
    int cchMaxLine;             // the most characters of a led line, the prefix's among them
};
// Has the trace lead and sum the channel's common lines as pLead describes (null: none), where the
// processor sums sixteen units at a step: a line the memory log has room for, of 16 units at least
// that fits whole behind the prefix, while the prefix is of the tick now. It does with those what
// the channel's lead handler, installed first, would do: the units summed into the lanes, the prefix
// and the line into the memory log. The handler leads the other lines. Installing a handler of
// either kind on the channel removes the summed lead. Returns whether the trace leads the lines.
bool SetSummedLead(int nChannel, const STraceSummedLead* pLead);

// The one choke point of tracing. Drops the line when the channel's level does not admit it or
// nothing would see it.
void TraceNoFormat(int nLevel, int nChannel, const char16_t* pszText);

// Formats into at most c_cchTraceMax characters and traces.
void TraceFunc(int nLevel, int nChannel, const char16_t* pszFormat, ...);
void TraceFunc(int nLevel, int nChannel, const char* pszFormat, ...);
void TraceFuncV(int nLevel, int nChannel, const char16_t* pszFormat, va_list args);
void TraceFuncV(int nLevel, int nChannel, const char* pszFormat, va_list args);

// Traces the text put together in the buffer, which the handlers then rewrite in place.
void TraceText(int nLevel, int nChannel, CTextBuffer& text);
// The same for a line its caller found wanted (g_trace.IsWanted) before putting it together, as
// BASE_TRACE_PARTS does: the line is not asked about again.
void TraceWantedText(int nLevel, int nChannel, CTextBuffer& text);

// "%*x" of a part.
struct SHexPart
{
    unsigned n;
    int cchWidth = 0;
};

// "%*.*f" of a part.
struct SFixedPart
{
    double d;
    int nPrecision = 6;
    int cchWidth = 0;
};

// A part: a string literal (a char16_t array is taken for one: copied to its end), a text, a
// number or an object that describes itself. Put in the line's function: a number's part out of
// line would be a second call around the writing of its digits.
template <class T> [[gnu::always_inline]] inline void AppendTracePart(CTextBuffer& text, const T& part)
{
    if constexpr (std::is_array_v<T>)
        text.AppendLiteral(part);
    else if constexpr (std::is_convertible_v<const T&, const char16_t*>)
        text.Append(part);
    else if constexpr (std::is_same_v<T, TString<char16_t>>)
        text.Append(part); // by its known length
    else if constexpr (std::is_same_v<T, std::u16string_view>)
        text.AppendRun(part.data(), int(part.size()));
    else if constexpr (std::is_same_v<T, SHexPart>)
        text.AppendHex(part.n, part.cchWidth);
    else if constexpr (std::is_same_v<T, SFixedPart>)
        text.AppendFixed(part.d, part.nPrecision, part.cchWidth);
    else if constexpr (std::is_floating_point_v<T>)
        static_assert(!std::is_floating_point_v<T>, "a float part is written as Base::SFixedPart");
    else if constexpr (std::is_convertible_v<const T&, int>)
        text.AppendDecimal(part);
    else
        part.AppendDescription(text);
}

// A wanted line put together from its parts (BASE_TRACE_PARTS asks first).
template <class... T> void TraceParts(int nLevel, int nChannel, const T&... parts)
{
    CTextBuffer text;
    (AppendTracePart(text, parts), ...);
    TraceWantedText(nLevel, nChannel, text);
}

// Sets every channel to level 0.
void TurnOffAllTrace();

// Keeps the most recent cbSize bytes of traced text (UTF-16) in a ring that GetMemoryLogData returns.
void EnableLoggingToMemory(int cbSize);
void DisableLoggingToMemory();
CRecycleBuffer* GetMemoryLogData();

} // namespace Base

#define BASE_TRACE(channel, level, ...)                                                                      \
    do                                                                                                       \
    {                                                                                                        \
        if (Base::g_trace.IsWanted((level), (channel)))                                                      \
            Base::TraceFunc((level), (channel), __VA_ARGS__);                                                \
    } while (0)

#define BASE_TRACE_PARTS(channel, level, ...)                                                                \
    do                                                                                                       \
    {                                                                                                        \
        if (Base::g_trace.IsWanted((level), (channel)))                                                      \
            Base::TraceParts((level), (channel), __VA_ARGS__);                                               \
    } while (0)
