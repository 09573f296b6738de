#pragma once
// Glyph bitmaps for font textures: MakeFont_Win98Hack renders characters of a typeface white on
// black into one 32-bit bitmap, row by row with one pixel between glyphs and between rows, and
// records where each glyph lies as texture coordinates. A caller building a texture calls it once
// per bitmap until every character is placed; the iterator carries the position between calls.
//
//   Base::THash<int> chars;  ... chars.Add('A') ...
//   Base::THash<int>::Itr itr(chars);
//   HDC hdc; HBITMAP hbm; uint32_t* pBits; HFONT hfont;
//   while (itr.Current() && MakeFont_Win98Hack(hdc, hbm, pBits, hfont, pBlock, map, itr, 12, 256, 256,
//                                              1.0f, u"DejaVu Sans", 400, 0))
//       { ... turn pBits into a texture; DeleteDC(hdc); DeleteObject(hbm); DeleteObject(hfont); }
//
// The glyphs come from FreeType, the typeface from fontconfig (which substitutes a face for a name
// it does not know). Pixels are 0x00RRGGBB, rows from the top.
#include "base/CString.h"
#include "base/Hash.h"

#include <cstdint>

struct SFontBlock; // the caller's record of one bitmap

struct SFontCharacter
{
    SFontBlock* pBlock; // the bitmap the glyph lies in
    float fLeft;        // glyph cell x / bitmap width
    float fTop;         // glyph cell y / bitmap height
    float fRight;       // (x + glyph width) / bitmap width
    float fBottom;      // (y + glyph height) / bitmap height
};

// What the function hands out; the caller deletes each, also when it answered false.
struct SFontDC;
struct SFontBitmap;
struct SFontFace;
using HDC = SFontDC*;
using HBITMAP = SFontBitmap*;
using HFONT = SFontFace*;
void DeleteDC(HDC hdc);
void DeleteObject(HBITMAP hbm);
void DeleteObject(HFONT hfont);

// nWeight as the FW_ values (400 normal, 700 bold); nItalic nonzero for italic. False when no
// font can be made, a glyph cannot be measured, or not one character fits.
bool MakeFont_Win98Hack(HDC& hdc, HBITMAP& hbm, uint32_t*& pBits, HFONT& hfont, SFontBlock* pBlock,
                        Base::THashMap<SFontCharacter, int>& mapChars, Base::THash<int>::Itr& itrChars,
                        unsigned nPointSize, unsigned nWidth, unsigned nHeight, float fScale,
                        const Base::CString& strFace, unsigned nWeight, unsigned nItalic);

namespace Bedrox
{

// The vertical resolution a font's point size is reckoned against.
constexpr int c_nLogPixelsY = 96;

// Places glyph cells row by row: a new row starts when a glyph and its one-pixel gap would pass
// the right edge, and the bitmap is full when a new row would leave no room for a cell and its gap
// (or the glyph is wider than a row).
class CGlyphPacker
{
public:
    CGlyphPacker(unsigned nWidth, unsigned nHeight) : m_nWidth(nWidth), m_nHeight(nHeight) {}
    // The cell of the next glyph, cx by cy; false when the bitmap is full.
    bool Place(int cx, int cy, int& x, int& y);

private:
    unsigned m_nWidth;
    unsigned m_nHeight;
    int m_x = 0;
    int m_y = 0;
};

} // namespace Bedrox
