/*
 * Checks how glyph cells are packed into a bitmap and how a typeface is drawn into a series of
 * bitmaps. The packer fills rows from left to right with a gap of one pixel and refuses a cell
 * that no longer fits. MakeFont_Win98Hack draws characters from an iterator until the bitmap is
 * full, adds their places to a shared map and leaves the iterator on the first character not
 * placed. A caller therefore repeats the call with a new bitmap until the iterator ends.
 */
#include "Bedrox/Font.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

using namespace Bedrox;

// The caller's record of one bitmap.
struct SFontBlock
{
    int n;
};

namespace
{

TEST(GlyphPacker, RowsColumnsAndFullBitmaps)
{
    // Two glyphs of widths 10 and 12 side by side, one pixel apart.
    CGlyphPacker row(256, 256);
    // Starts outside the bitmap, so that the zeros below must have been stored by Place.
    int x = -1, y = -1;
    ASSERT_TRUE(row.Place(10, 20, x, y));
    EXPECT_EQ(x, 0);
    ASSERT_TRUE(row.Place(12, 20, x, y));
    // The first glyph's width of 10 plus the gap of 1.
    EXPECT_EQ(x, 11);
    EXPECT_EQ(y, 0);

    // One glyph a row: rows at 0, 21, ..., 231; the row at 252 would not leave 20 + 1 pixels.
    CGlyphPacker rows(256, 256);
    std::vector<int> aRows;
    // A width of 255 and its gap fill all 256 columns, so each call has to start a new row.
    while (rows.Place(255, 20, x, y))
        aRows.push_back(y);
    std::vector<int> aExpected;
    for (int n = 0; n <= 231; n += 21)
        aExpected.push_back(n);
    EXPECT_EQ(aRows, aExpected);

    struct SCase
    {
        unsigned nWidth, nHeight;
        int cx, cy;
    };
    // The gap is needed at the edge as well: a height of 20 needs 21 rows and a width of 8 needs 9
    // columns. The middle case is lower than the glyph itself.
    for (SCase c : {SCase{256, 20, 5, 20}, SCase{256, 10, 5, 20}, SCase{8, 256, 8, 20}})
    {
        CGlyphPacker tiny(c.nWidth, c.nHeight);
        EXPECT_FALSE(tiny.Place(c.cx, c.cy, x, y)) << c.nWidth << "x" << c.nHeight;
    }
}

struct SBitmapHandles
{
    HDC hdc = nullptr;
    HBITMAP hbm = nullptr;
    uint32_t* pBits = nullptr;
    HFONT hfont = nullptr;
    // The device context goes first, because GDI does not delete a bitmap or font that is still
    // selected into one.
    ~SBitmapHandles()
    {
        DeleteDC(hdc);
        DeleteObject(hbm);
        DeleteObject(hfont);
    }
};

struct FontTest : ::testing::Test
{
    FontTest()
    {
        // The 94 printable ASCII characters without the blank.
        for (int ch = '!'; ch <= '~'; ++ch)
            chars.Add(ch);
    }
    Base::THash<int> chars;
    Base::THashMap<SFontCharacter, int> map;
};

TEST_F(FontTest, DejaVuSansAtHeight20FillsRowsOfItsCellHeight)
{
    // 15 points at 96 pixels an inch is a character height of 20 pixels; DejaVu Sans has an
    // ascender of 1901 and a descender of -483 in 2048 units, so its cells are 19 + 5 = 24 high.
    const int cy = 24;
    // Only the addresses are used, to tell which call placed a character.
    SFontBlock aBlocks[8] = {};
    Base::THash<int>::Itr itr(chars);
    int cBlocks = 0;
    std::map<int, int> blockOfChar;
    while (itr.Current() != nullptr)
    {
        ASSERT_LT(cBlocks, 8);
        SBitmapHandles h;
        int cBefore = map.Count();
        ASSERT_TRUE(MakeFont_Win98Hack(h.hdc, h.hbm, h.pBits, h.hfont, &aBlocks[cBlocks], map, itr, 15, 128,
                                       128, 1.0f, u"DejaVu Sans", 400, 0));
        // Each call must place at least one character, or this loop would make no progress.
        ASSERT_GT(map.Count(), cBefore);
        ASSERT_NE(h.pBits, nullptr);

        // Cells of this block, row by row in placing order.
        int xNext = 0, yRow = 0;
        bool bAnyWhite = false;
        for (Base::THashMap<SFontCharacter, int>::Itr it(map); SFontCharacter* p = it.Current(); it.Next())
        {
            // The map also holds the characters of earlier bitmaps, which have cells of their own.
            if (p->pBlock != &aBlocks[cBlocks])
                continue;
            // Places are stored as fractions of the bitmap's size. Multiplying by 128 gives
            // pixels, and rounding removes the floating-point error.
            int x = int(std::lround(p->fLeft * 128)), y = int(std::lround(p->fTop * 128));
            int x2 = int(std::lround(p->fRight * 128)), y2 = int(std::lround(p->fBottom * 128));
            // 20 * 1901 / 2048 is about 18.6 and 20 * 483 / 2048 about 4.7, rounded to 19 and 5.
            EXPECT_EQ(y2 - y, cy);
            if (y != yRow)
            {
                EXPECT_EQ(y, yRow + cy + 1) << "rows one pixel apart";
                EXPECT_EQ(x, 0);
                yRow = y;
            }
            else
                EXPECT_EQ(x, xNext) << "glyphs one pixel apart";
            // Rows start at 0, 25, 50, 75 and 100; the last needs 100 + 24 + 1 = 125 of the 128
            // pixels, so five rows fit.
            EXPECT_LT(y + cy + 1, 128) << "each row leaves room for its cell and gap";
            EXPECT_LE(x2, 128);
            xNext = x2 + 1;
            for (int py = y; py < y2; ++py)
                for (int px = x; px < x2; ++px)
                    bAnyWhite |= h.pBits[py * 128 + px] == 0xFFFFFFu;
            blockOfChar[*it.CurrentKey()] = cBlocks;
        }
        EXPECT_TRUE(bAnyWhite) << "glyphs are drawn white on black";
        ++cBlocks;
    }
    // With a single bitmap the step from one call to the next would not be tested.
    EXPECT_GT(cBlocks, 1);
    EXPECT_EQ(map.Count(), chars.Count()) << "every character placed once";
    EXPECT_EQ(int(blockOfChar.size()), chars.Count());
}

TEST_F(FontTest, IteratorAtTheEndDrawsNothing)
{
    Base::THash<int> none;
    Base::THash<int>::Itr itr(none);
    SBitmapHandles h;
    // With nothing to draw the call still succeeds and makes its bitmap, which must be cleared to
    // zero throughout.
    EXPECT_TRUE(MakeFont_Win98Hack(h.hdc, h.hbm, h.pBits, h.hfont, nullptr, map, itr, 12, 64, 64, 1.0f,
                                   u"DejaVu Sans", 400, 0));
    EXPECT_EQ(map.Count(), 0);
    for (int i = 0; i < 64 * 64; ++i)
        ASSERT_EQ(h.pBits[i], 0u);
}

TEST_F(FontTest, UnknownTypefaceIsSubstituted)
{
    Base::THash<int>::Itr itr(chars);
    SBitmapHandles h;
    EXPECT_TRUE(MakeFont_Win98Hack(h.hdc, h.hbm, h.pBits, h.hfont, nullptr, map, itr, 12, 256, 256, 1.0f,
                                   u"No Such Typeface", 700, 1));
    // A font is created although the typeface does not exist, and characters are placed with it.
    EXPECT_NE(h.hfont, nullptr);
    EXPECT_GT(map.Count(), 0);
}

TEST_F(FontTest, BitmapSmallerThanOneGlyphFails)
{
    Base::THash<int>::Itr itr(chars);
    const int* pFirst = itr.Current();
    SBitmapHandles h;
    // At 15 points a cell is 24 pixels high, more than the 16 rows of this bitmap, so not even the
    // first character fits.
    EXPECT_FALSE(MakeFont_Win98Hack(h.hdc, h.hbm, h.pBits, h.hfont, nullptr, map, itr, 15, 256, 16, 1.0f,
                                    u"DejaVu Sans", 400, 0));
    EXPECT_EQ(map.Count(), 0);
    // Nothing is skipped, so a caller could try again with a larger bitmap and the same iterator.
    EXPECT_EQ(itr.Current(), pFirst) << "the iterator stays on the character that did not fit";
}

} // namespace
