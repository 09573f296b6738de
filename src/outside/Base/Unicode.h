// Conversions between UTF-16 and UTF-8 on plain buffers.
// UTF-16 surrogate pairs become one 4-byte sequence; an unpaired surrogate becomes U+FFFD.
// In UTF-8 input, a byte that does not start a valid sequence is read as Latin-1 (one character),
// so any byte string converts and plain Latin-1 text survives.
#pragma once

#include <cstddef>
#include <string_view>

namespace Base
{

// Each returns the length the full result needs (without terminator) and writes at most
// cchBuffer units of it into pBuffer (which may be null to measure); no terminator is written.
size_t Utf16ToUtf8(std::u16string_view text, char* pBuffer, size_t cchBuffer);
size_t Utf8ToUtf16(std::string_view text, char16_t* pBuffer, size_t cchBuffer);

} // namespace Base
