/*
 * Converts text between UTF-16 and UTF-8 both ways, first with the free functions and then with
 * the fallback sink. The helpers make a round trip one expression. Literal bytes are compared too,
 * since a round trip alone could hide a mistake shared by both directions.
 */
#include "outside/Base/Unicode.h"
#include "outside/Base/BedroxSink.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

std::string ToUtf8(std::u16string_view text)
{
    // The call with a null buffer gives the length, and the second call fills a string of that
    // size.
    std::string s(Base::Utf16ToUtf8(text, nullptr, 0), '\0');
    Base::Utf16ToUtf8(text, s.data(), s.size());
    return s;
}

std::u16string ToUtf16(std::string_view text)
{
    std::u16string s(Base::Utf8ToUtf16(text, nullptr, 0), u'\0');
    Base::Utf8ToUtf16(text, s.data(), s.size());
    return s;
}

} // namespace

TEST(Unicode, RoundTrips)
{
    // The last text states its length, 10, because a plain literal would end at the inner nul.
    const std::u16string texts[] = {u"",
                                    u"plain",
                                    u"\u00e9\u00df",
                                    u"\u4e2d\u6587",
                                    u"\U0001F600 smile",
                                    std::u16string(u"nul\0inside", 10)};
    for (const std::u16string& text : texts)
        EXPECT_EQ(ToUtf16(ToUtf8(text)), text);
    EXPECT_EQ(ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
    EXPECT_EQ(ToUtf8(u"\u00e9"), "\xC3\xA9");
}

TEST(Unicode, BadInputIsReadSafely)
{
    // Lone surrogates become U+FFFD.
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(ToUtf8(std::u16string(1, char16_t(0xDC00)) + u"x"), "\xEF\xBF\xBDx");
    // Bytes that start no valid sequence are Latin-1.
    EXPECT_EQ(ToUtf16("caf\xE9"), u"caf\u00e9");
    EXPECT_EQ(ToUtf16("\xC3"), u"\u00c3");
    EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\u00c0\u00af");           // overlong
    EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\u00ed\u00a0\u0080"); // encoded surrogate
    // These bytes would decode to U+110000, one past the last code point, so each becomes a
    // Latin-1 character.
    EXPECT_EQ(ToUtf16("\xF4\x90\x80\x80"), u"\u00f4\u0090\u0080\u0080");
}

TEST(Unicode, SinkConversions)
{
    Base::IBedroxSink* pSink = Base::IBedroxSink::GetFallbackSink();
    Base::CString wide(u"\u00e9t\U0001F600");
    Base::CAnsiString utf8 = pSink->ToUtf8(wide);
    EXPECT_STREQ(utf8.c_str(), "\xC3\xA9t\xF0\x9F\x98\x80");
    EXPECT_TRUE(pSink->Utf8StringToWide(utf8) == wide);
    EXPECT_TRUE(pSink->Utf8ToWide("\xC3\xA9t\xF0\x9F\x98\x80") == wide);
    // U+00E9 fits in one byte, while the two UTF-16 units of the emoji give a question mark each.
    EXPECT_STREQ(pSink->ToNarrowOem(wide).c_str(), "\xE9t??");
    EXPECT_TRUE(pSink->ToUtf8(Base::CString()).IsEmpty());
}
