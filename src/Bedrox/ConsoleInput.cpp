/*
 * Turns the bytes a terminal sends into key down and key up records. Parse puts the bytes kept
 * from the last call before the new ones and has ParseOne take one key at a time, until the input
 * is used up or ParseOne answers 0 because a sequence is cut off. That rest waits in m_abPending,
 * and Flush runs the same ParseOne over it with bFinal set, which forces a decision. Each
 * recognised key goes through AddPress, so a key down in the output is followed by its key up.
 */
#include "Bedrox/ConsoleInput.h"

#include <cstring>
#include <initializer_list>

namespace Bedrox
{

namespace
{

// An entry whose key is 0 means that no key of the layout types the character; ParseOne tests for
// that.
struct SPrintableKey
{
    KEY key;
    bool bShift;
};

// Which key (with or without Shift) types each printable ASCII character on the layout.
const SPrintableKey* PrintableKeys()
{
    // Indexed by character code, built on the first call and kept. Static storage starts zeroed,
    // so characters the loop never reaches keep key 0.
    static SPrintableKey s_aKeys[128];
    static bool s_bMade = false;
    if (!s_bMade)
    {
        SKeyboardMap plain;
        SKeyboardMap shifted;
        shifted[VK_SHIFT] = 1;
        TCharStack chars;
        // Downwards, so the main keys win over the number pad's.
        for (int k = c_cKeys - 1; k > 0; --k)
        {
            if (KEY(k) >= VK_NUMPAD0 && KEY(k) <= VK_DIVIDE)
                continue;
            // Shifted first, so the plain entry overwrites it when a key types the same character
            // both ways; a space then needs no Shift.
            for (bool bShift : {true, false})
                if (Key2Unicode(chars, KEY(k), 0, bShift ? shifted : plain) && chars[0] >= 0x20 &&
                    chars[0] < 0x7F)
                    s_aKeys[chars[0]] = SPrintableKey{KEY(k), bShift};
        }
        s_bMade = true;
    }
    return s_aKeys;
}

void AddRecord(Base::TStack<SConsoleKeyRecord>& out, bool bDown, KEY key, char16_t ch)
{
    out.Add(SConsoleKeyRecord{bDown, key, ch, 1});
}

// Modifiers go down before the key and come up after it in reverse order. Byte 0x03 gives four
// records: VK_CONTROL down, VK_A + 2 down, VK_A + 2 up, VK_CONTROL up.
void AddPress(Base::TStack<SConsoleKeyRecord>& out, KEY key, char16_t ch, bool bShift = false,
              bool bCtrl = false)
{
    if (bShift)
        AddRecord(out, true, VK_SHIFT, 0);
    if (bCtrl)
        AddRecord(out, true, VK_CONTROL, 0);
    AddRecord(out, true, key, ch);
    AddRecord(out, false, key, ch);
    if (bCtrl)
        AddRecord(out, false, VK_CONTROL, 0);
    if (bShift)
        AddRecord(out, false, VK_SHIFT, 0);
}

// The key of "ESC [ n ~".
KEY TildeKey(int n)
{
    // The numbers have gaps, so they can't be computed from an offset: 15 is F5, but 17 is F6, and
    // 21 is F10, but 23 is F11. 0 means no known key.
    switch (n)
    {
    case 1:
        return VK_HOME;
    case 2:
        return VK_INSERT;
    case 3:
        return VK_DELETE;
    case 4:
        return VK_END;
    case 5:
        return VK_PRIOR;
    case 6:
        return VK_NEXT;
    case 15:
        return VK_F1 + 4;
    case 17:
        return VK_F1 + 5;
    case 18:
        return VK_F1 + 6;
    case 19:
        return VK_F1 + 7;
    case 20:
        return VK_F1 + 8;
    case 21:
        return VK_F10;
    case 23:
        return VK_F1 + 10;
    case 24:
        return VK_F12;
    default:
        return 0;
    }
}

// The key of a final letter of "ESC [ ..." or "ESC O ...".
KEY LetterKey(unsigned char ch)
{
    // ParseOne swallows a sequence whose letter gives 0, so its bytes are not typed as text.
    switch (ch)
    {
    case 'A':
        return VK_UP;
    case 'B':
        return VK_DOWN;
    case 'C':
        return VK_RIGHT;
    case 'D':
        return VK_LEFT;
    case 'H':
        return VK_HOME;
    case 'F':
        return VK_END;
    case 'P':
        return VK_F1;
    case 'Q':
        return VK_F1 + 1;
    case 'R':
        return VK_F1 + 2;
    case 'S':
        return VK_F1 + 3;
    default:
        return 0;
    }
}

// Lead bytes 0xC0 and 0xC1 could only start overlong forms, and those above 0xF4 would pass
// U+10FFFF. They and stray continuation bytes (0x80 to 0xBF) give 0, and ParseOne then drops that
// one byte.
size_t Utf8SequenceLength(unsigned char b)
{
    if (b >= 0xC2 && b <= 0xDF)
        return 2;
    if (b >= 0xE0 && b <= 0xEF)
        return 3;
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    return 0;
}

} // namespace

void CTerminalInputParser::Parse(const char* pb, size_t cb, Base::TStack<SConsoleKeyRecord>& out)
{
    // Bytes left over from the last call come first.
    unsigned char ab[sizeof(m_abPending) + 256];
    while (cb > 0 || m_cbPending > 0)
    {
        // Taking at most 256 new bytes keeps the sum within ab, which has room for a full
        // m_abPending as well. 300 bytes are handled as 256 and then 44.
        size_t cbTake = cb < 256 ? cb : 256;
        std::memcpy(ab, m_abPending, m_cbPending);
        std::memcpy(ab + m_cbPending, pb, cbTake);
        size_t cbAll = m_cbPending + cbTake;
        pb += cbTake;
        cb -= cbTake;
        size_t i = 0;
        while (i < cbAll)
        {
            size_t cbUsed = ParseOne(ab + i, cbAll - i, false, out);
            if (cbUsed == 0)
                break;
            i += cbUsed;
        }
        m_cbPending = cbAll - i;
        if (m_cbPending > sizeof(m_abPending))
            m_cbPending = 0; // no sequence is that long
        // The unused tail moves to the front for the next round. After "ESC [" two bytes wait
        // here; a following "A" makes three, and the cursor key is complete.
        std::memmove(m_abPending, ab + i, m_cbPending);
        if (cb == 0)
            break;
    }
}

void CTerminalInputParser::Flush(Base::TStack<SConsoleKeyRecord>& out)
{
    size_t i = 0;
    while (i < m_cbPending)
        i += ParseOne(m_abPending + i, m_cbPending - i, true, out);
    m_cbPending = 0;
}

// Reads one key from the front of pb and returns the number of bytes used. 0 asks for more bytes
// and is returned only while bFinal is false. cb must be at least 1.
size_t CTerminalInputParser::ParseOne(const unsigned char* pb, size_t cb, bool bFinal,
                                      Base::TStack<SConsoleKeyRecord>& out)
{
    unsigned char b = pb[0];
    if (b == 0x1B)
    {
        if (cb == 1)
        {
            if (!bFinal)
                return 0;
            AddPress(out, VK_ESCAPE, 0x1B);
            return 1;
        }
        if (pb[1] == 'O')
        {
            if (cb < 3)
            {
                if (!bFinal)
                    return 0;
                AddPress(out, VK_ESCAPE, 0x1B);
                return 1;
            }
            if (KEY key = LetterKey(pb[2]))
                AddPress(out, key, 0);
            return 3;
        }
        if (pb[1] == '[')
        {
            size_t i = 2;
            int nParam = 0;
            while (i < cb && ((pb[i] >= '0' && pb[i] <= '9') || pb[i] == ';'))
            {
                // For "ESC [ 1 ; 5 C" nParam stops at 1, the next loop skips ";5" and "C" gives
                // VK_RIGHT.
                if (pb[i] == ';')
                    break; // modifier parameters are not told apart
                if (nParam < 100000) // no key code has more digits; longer runs stay outside
                    nParam = nParam * 10 + (pb[i] - '0');
                ++i;
            }
            // A byte from 0x40 to 0x7E ends the sequence; whatever comes before it is skipped.
            while (i < cb && (pb[i] < 0x40 || pb[i] > 0x7E))
                ++i;
            if (i >= cb)
            {
                if (!bFinal)
                    return 0;
                AddPress(out, VK_ESCAPE, 0x1B);
                return 1;
            }
            KEY key = pb[i] == '~' ? TildeKey(nParam) : LetterKey(pb[i]);
            // "ESC [ Z" is Shift+Tab. LetterKey doesn't know it, since it needs the Shift records
            // too.
            if (pb[i] == 'Z')
                AddPress(out, VK_TAB, u'\t', true);
            else if (key != 0)
                AddPress(out, key, 0);
            return i + 1;
        }
        // Only the ESC is used here. The byte after it is read by the next call as a key of its
        // own.
        AddPress(out, VK_ESCAPE, 0x1B);
        return 1;
    }
    // Return, Tab and Backspace must be tested before the range 0x01 to 0x1A, which contains their
    // codes and would report them as Ctrl with a letter.
    if (b == '\r' || b == '\n')
        AddPress(out, VK_RETURN, u'\r');
    else if (b == '\t')
        AddPress(out, VK_TAB, u'\t');
    else if (b == 0x7F || b == 0x08)
        AddPress(out, VK_BACK, u'\b');
    else if (b >= 0x01 && b <= 0x1A)
        AddPress(out, VK_A + b - 1, char16_t(b), false, true);
    else if (b == 0x1C)
        AddPress(out, VK_OEM_5, 0x1C, false, true);
    else if (b == 0x1D)
        AddPress(out, VK_OEM_6, 0x1D, false, true);
    else if (b >= 0x20 && b < 0x7F)
    {
        const SPrintableKey& key = PrintableKeys()[b];
        if (key.key != 0)
            AddPress(out, key.key, char16_t(b), key.bShift);
    }
    else if (b >= 0x80)
    {
        size_t cbSeq = Utf8SequenceLength(b);
        if (cbSeq == 0)
            return 1;
        if (cb < cbSeq)
            return bFinal ? cb : 0;
        // The mask keeps the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for two, three or
        // four bytes. E2 82 AC starts with 2, grows to 0x82 and ends as 0x20AC.
        uint32_t nCode = b & (0xFF >> (cbSeq + 1));
        for (size_t i = 1; i < cbSeq; ++i)
        {
            // Returning i leaves the offending byte unread, so a valid character right after a
            // broken one survives.
            if ((pb[i] & 0xC0) != 0x80)
                return i; // a broken sequence is dropped
            nCode = (nCode << 6) | (pb[i] & 0x3F);
        }
        if (nCode >= 0x10000)
        {
            // Code points past 0xFFFF need a surrogate pair, sent as two presses. U+1F600 leaves
            // 0xF600, which gives 0xD83D and 0xDE00.
            nCode -= 0x10000;
            AddPress(out, VK_PACKET, char16_t(0xD800 + (nCode >> 10)));
            AddPress(out, VK_PACKET, char16_t(0xDC00 + (nCode & 0x3FF)));
        }
        else
            AddPress(out, VK_PACKET, char16_t(nCode));
        return cbSeq;
    }
    // Bytes that match no branch, such as 0x00, 0x1E and 0x1F, are used up without a record.
    return 1;
}

} // namespace Bedrox
