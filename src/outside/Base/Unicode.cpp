/*
 * Converts text between UTF-16 and UTF-8 in one forward pass with no allocation. Each converter
 * decodes one code point at a time, replaces malformed input instead of failing, and hands the
 * encoded units to a local sink. The sink stores what fits and counts everything, so a measuring
 * call and a writing call run the same path and agree on the length.
 */
#include "outside/Base/Unicode.h"

#include <cstdint>

namespace Base
{

namespace
{

template <class TChar> class CSink
{
public:
    CSink(TChar* pBuffer, size_t cchBuffer) : m_pBuffer(pBuffer), m_cchBuffer(cchBuffer) {}
    void Put(uint32_t n)
    {
        if (m_pBuffer != nullptr && m_cch < m_cchBuffer)
            m_pBuffer[m_cch] = TChar(n);
        // Counts even when nothing was stored, so the total can exceed the buffer's size. A full
        // buffer may therefore end in the middle of a multi-unit sequence.
        ++m_cch;
    }
    size_t Count() const { return m_cch; }

private:
    TChar* m_pBuffer;
    size_t m_cchBuffer;
    size_t m_cch = 0;
};

} // namespace

size_t Utf16ToUtf8(std::u16string_view text, char* pBuffer, size_t cchBuffer)
{
    CSink<char> out(pBuffer, cchBuffer);
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // The size test comes before the look at the next unit, so a high surrogate at the end
        // falls through to U+FFFD. D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600, and ++i
        // consumes the low half.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(text[++i]) - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            out.Put(c);
        else if (c < 0x800)
        {
            out.Put(0xC0 | (c >> 6));
            out.Put(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out.Put(0xE0 | (c >> 12));
            out.Put(0x80 | ((c >> 6) & 0x3F));
            out.Put(0x80 | (c & 0x3F));
        }
        else
        {
            out.Put(0xF0 | (c >> 18));
            out.Put(0x80 | ((c >> 12) & 0x3F));
            out.Put(0x80 | ((c >> 6) & 0x3F));
            out.Put(0x80 | (c & 0x3F));
        }
    }
    return out.Count();
}

size_t Utf8ToUtf16(std::string_view text, char16_t* pBuffer, size_t cchBuffer)
{
    CSink<char16_t> out(pBuffer, cchBuffer);
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    size_t n = text.size();
    for (size_t i = 0; i < n;)
    {
        uint32_t b = p[i];
        // Continuation bytes, C0, C1 and F5 upwards get 0 and so count as invalid. Starting at C2
        // rules out overlong two-byte forms, which need no range check later.
        int cFollow = b >= 0xF0 && b <= 0xF4   ? 3
                      : b >= 0xE0 && b <= 0xEF ? 2
                      : b >= 0xC2 && b <= 0xDF ? 1
                                               : 0;
        uint32_t c = b;
        bool bValid = b < 0x80 || cFollow > 0;
        if (cFollow > 0)
        {
            if (i + size_t(cFollow) >= n)
                bValid = false;
            else
            {
                // Keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes.
                c = b & (0x3F >> cFollow);
                for (int k = 1; k <= cFollow && bValid; ++k)
                {
                    uint32_t f = p[i + size_t(k)];
                    bValid = (f & 0xC0) == 0x80;
                    c = (c << 6) | (f & 0x3F);
                }
                // Overlong forms, surrogates and values past U+10FFFF are not valid sequences.
                if (bValid)
                    bValid = (cFollow == 2 && c >= 0x800 && (c < 0xD800 || c > 0xDFFF)) ||
                             (cFollow == 3 && c >= 0x10000 && c <= 0x10FFFF) || cFollow == 1;
            }
        }
        if (!bValid)
        {
            // Read as Latin-1.
            out.Put(b);
            // Steps over the lead byte alone, so the bytes after it are decoded afresh: a cut-off
            // E2 82 yields U+00E2 and U+0082.
            ++i;
            continue;
        }
        i += size_t(cFollow) + 1;
        if (c >= 0x10000)
        {
            // U+1F600 leaves 0xF600, split into D83D and DE00.
            out.Put(0xD800 + ((c - 0x10000) >> 10));
            out.Put(0xDC00 + ((c - 0x10000) & 0x3FF));
        }
        else
            out.Put(c);
    }
    return out.Count();
}

} // namespace Base
