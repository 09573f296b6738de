/*
 * Turns small numbers into English words from two tables indexed by the number itself, and falls
 * back to digits outside them.
 */
#include "outside/Base/NumberWords.h"

namespace Base
{

namespace
{

const char16_t* const s_apszCardinals[] = {
    u"zero",     u"one",     u"two",     u"three",     u"four",     u"five",     u"six",
    u"seven",    u"eight",   u"nine",    u"ten",       u"eleven",   u"twelve",   u"thirteen",
    u"fourteen", u"fifteen", u"sixteen", u"seventeen", u"eighteen", u"nineteen", u"twenty"};

const char16_t* const s_apszOrdinals[] = {
    u"zeroth",     u"first",     u"second",     u"third",      u"fourth",      u"fifth",      u"sixth",
    u"seventh",    u"eighth",    u"ninth",      u"tenth",      u"eleventh",    u"twelfth",    u"thirteenth",
    u"fourteenth", u"fifteenth", u"sixteenth",  u"seventeenth", u"eighteenth", u"nineteenth", u"twentieth"};

// The last index of both tables; a word added to one needs its partner in the other before this
// grows.
constexpr int c_nLastWord = 20;

CString Capitalised(const char16_t* psz, bool bCapital)
{
    CString str(psz);
    if (bCapital && !str.IsEmpty())
    {
        const int cch = str.Length();
        char16_t* p = str.GetWritable(0);
        // Only a to z is shifted, so a text that starts with anything else stays as it is.
        if (p[0] >= u'a' && p[0] <= u'z')
            p[0] = char16_t(p[0] - u'a' + u'A');
        str.SetLength(cch);
    }
    return str;
}

const char16_t* OrdinalSuffix(int n)
{
    // A tens digit of 1 overrides the last digit: 111 gives 11 % 10 = 1 and "th", while 121 gives
    // 2 and goes on to "st".
    const int nTens = (n / 10) % 10;
    if (nTens == 1)
        return u"th";
    switch (n % 10)
    {
    case 1:
        return u"st";
    case 2:
        return u"nd";
    case 3:
        return u"rd";
    default:
        return u"th";
    }
}

} // namespace

CString IntToStr_WordForm(int n, bool bCapital)
{
    if (n < 0 || n > c_nLastWord)
        return CString(16, u"%d", n);
    return Capitalised(s_apszCardinals[n], bCapital);
}

CString IntToStr_OrdinalWordForm(int n, bool bCapital)
{
    // The suffix is chosen without the sign, because -21 % 10 is -1 and would match no case; -21
    // becomes "-21st".
    if (n < 0 || n > c_nLastWord)
        return CString(20, u"%d%s", n, OrdinalSuffix(n < 0 ? -n : n));
    return Capitalised(s_apszOrdinals[n], bCapital);
}

} // namespace Base
