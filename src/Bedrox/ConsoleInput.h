#pragma once
// Terminal input as console key records: what a keyboard would have reported for the bytes a
// terminal sends (plain and shifted characters, control characters, escape sequences of the
// cursor and function keys, UTF-8 text).
#include "Bedrox/Keyboard.h"

#include <cstddef>

namespace Bedrox
{

// Not a key of the layout: the record carries a character alone.
constexpr KEY VK_PACKET = 0xE7;

struct SConsoleKeyRecord
{
    bool bDown;
    KEY key;
    char16_t ch; // 0 when the key types nothing
    int nRepeat;
};

class CTerminalInputParser
{
public:
    // Appends the records of the complete input in pb to out. An escape sequence cut off at the
    // end of the bytes is kept for the next call; bFlush ends it (a lone ESC is the Escape key).
    void Parse(const char* pb, size_t cb, Base::TStack<SConsoleKeyRecord>& out);
    void Flush(Base::TStack<SConsoleKeyRecord>& out);

private:
    size_t ParseOne(const unsigned char* pb, size_t cb, bool bFinal, Base::TStack<SConsoleKeyRecord>& out);

    unsigned char m_abPending[16] = {};
    size_t m_cbPending = 0;
};

} // namespace Bedrox
