/*
 * Renders characters of a typeface into a 32-bit bitmap and records each one's cell as texture
 * coordinates. MakeFont_Win98Hack() opens a face through fontconfig and FreeType, asks a
 * CGlyphPacker for a cell per character, draws the glyph there and advances the caller's iterator.
 * The library handles are shared by the process and created on first use; opening and releasing a
 * face both happen under their mutex. The bitmap and the face are handed to the caller, who frees
 * them with the delete functions here.
 */
#include "Bedrox/Font.h"

#include "Bedrox/Application.h"
#include "outside/Base/Trace.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

struct SFontDC
{
};

// The pixels are stored row by row from the top without padding, so pixel (x, y) is at index y *
// nWidth + x. MakeFont_Win98Hack() hands out a pointer into aPixels, which must therefore not be
// resized.
struct SFontBitmap
{
    unsigned nWidth;
    unsigned nHeight;
    std::vector<uint32_t> aPixels;
};

struct SFontFace
{
    // Owned; DeleteObject(HFONT) releases it under the library mutex.
    FT_Face face;
};

namespace
{

// One FreeType library for the process, released when the library unloads.
class CFontLibrary
{
public:
    // FT_Done_FreeType() also destroys faces still open, so fonts have to be deleted before static
    // objects are torn down.
    ~CFontLibrary()
    {
        if (m_pLibrary != nullptr)
            FT_Done_FreeType(m_pLibrary);
        if (m_pConfig != nullptr)
            FcConfigDestroy(m_pConfig);
    }

    // Must be called with m_mutex held, as Config() must. After a failure the pointer stays null,
    // so the next call tries again.
    FT_Library Library()
    {
        if (m_pLibrary == nullptr && FT_Init_FreeType(&m_pLibrary) != 0)
            m_pLibrary = nullptr;
        return m_pLibrary;
    }

    FcConfig* Config()
    {
        if (m_pConfig == nullptr)
            m_pConfig = FcInitLoadConfigAndFonts();
        return m_pConfig;
    }

    // Guards the lazy creation of both handles and the opening and closing of faces, which change
    // data inside the shared FT_Library.
    std::mutex m_mutex;

private:
    FT_Library m_pLibrary = nullptr;
    FcConfig* m_pConfig = nullptr;
};

CFontLibrary s_fonts;

// The face fontconfig picks for the name, weight and slant; null when there is none at all.
FT_Face OpenFace(const Base::CString& strFace, unsigned nWeight, unsigned nItalic, int nPixelHeight)
{
    std::lock_guard<std::mutex> lock(s_fonts.m_mutex);
    FT_Library library = s_fonts.Library();
    FcConfig* pConfig = s_fonts.Config();
    if (library == nullptr || pConfig == nullptr)
        return nullptr;
    FcPattern* pPattern = FcPatternCreate();
    Base::CAnsiString strName = strFace.ToUTF8();
    FcPatternAddString(pPattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(strName.c_str()));
    // Fontconfig has its own weight scale, so the OpenType value is converted: 400 becomes
    // fontconfig's 80. A weight of 0 is taken as 400.
    FcPatternAddInteger(pPattern, FC_WEIGHT, FcWeightFromOpenType(int(nWeight != 0 ? nWeight : 400)));
    FcPatternAddInteger(pPattern, FC_SLANT, nItalic != 0 ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pPattern, FC_SCALABLE, FcTrue);
    // FcFontMatch() expects both substitutions to have been applied: the configuration's rules
    // first, then the defaults for what is still unset.
    FcConfigSubstitute(pConfig, pPattern, FcMatchPattern);
    FcDefaultSubstitute(pPattern);
    FcResult result = FcResultNoMatch;
    FcPattern* pMatch = FcFontMatch(pConfig, pPattern, &result);
    FcPatternDestroy(pPattern);
    if (pMatch == nullptr)
        return nullptr;
    // The string returned for FC_FILE belongs to pMatch, so pMatch may be destroyed only after
    // FT_New_Face() has used the name.
    FcChar8* pszFile = nullptr;
    int nIndex = 0;
    FT_Face face = nullptr;
    if (FcPatternGetString(pMatch, FC_FILE, 0, &pszFile) == FcResultMatch)
    {
        FcPatternGetInteger(pMatch, FC_INDEX, 0, &nIndex);
        if (FT_New_Face(library, reinterpret_cast<const char*>(pszFile), nIndex, &face) != 0)
            face = nullptr;
    }
    FcPatternDestroy(pMatch);
    // A width of 0 means the same as the height. The height is raised to at least 1, and a face
    // that refuses the size is released here, since the caller sees only null.
    if (face != nullptr && FT_Set_Pixel_Sizes(face, 0, FT_UInt(nPixelHeight > 0 ? nPixelHeight : 1)) != 0)
    {
        FT_Done_Face(face);
        face = nullptr;
    }
    return face;
}

// Computes a * b / c in 64 bits, rounded to the nearest integer, for a positive c. 11 * 96 / 72 is
// 14.67: (1056 + 36) / 72 gives 15.
int MulDiv(int a, int b, int c)
{
    int64_t n = int64_t(a) * b;
    return int((n + (n >= 0 ? c / 2 : -c / 2)) / c);
}

// Draws the glyph's coverage white on black with its cell's top left at (x, y), clipped to the bitmap.
void DrawGlyph(SFontBitmap& bitmap, FT_GlyphSlot slot, int x, int y, int nAscender)
{
    const FT_Bitmap& glyph = slot->bitmap;
    int x0 = x + slot->bitmap_left;
    // The baseline lies nAscender below the top of the cell, and bitmap_top counts upward from it.
    // With y = 0, an ascender of 12 and a bitmap_top of 9, drawing starts at row 3.
    int y0 = y + nAscender - slot->bitmap_top;
    for (unsigned row = 0; row < glyph.rows; ++row)
    {
        int py = y0 + int(row);
        if (py < 0 || py >= int(bitmap.nHeight))
            continue;
        // pitch is the distance between rows in bytes; it can exceed the width and can be
        // negative, hence the signed arithmetic.
        const unsigned char* pRow = glyph.buffer + ptrdiff_t(row) * glyph.pitch;
        for (unsigned col = 0; col < glyph.width; ++col)
        {
            int px = x0 + int(col);
            if (px < 0 || px >= int(bitmap.nWidth))
                continue;
            uint32_t g = pRow[col];
            uint32_t& pixel = bitmap.aPixels[size_t(py) * bitmap.nWidth + size_t(px)];
            uint32_t old = pixel & 0xFF;
            // The brighter value wins, so a glyph that reaches into a neighbour's cell does not
            // erase what is drawn there. A coverage of 0x80 is stored as 0x808080.
            if (g > old)
                pixel = (g << 16) | (g << 8) | g;
        }
    }
}

float Ratio(int n, unsigned nOf)
{
    return float(double(n) / double(nOf));
}

} // namespace

void DeleteDC(HDC hdc)
{
    delete hdc;
}

void DeleteObject(HBITMAP hbm)
{
    delete hbm;
}

void DeleteObject(HFONT hfont)
{
    if (hfont == nullptr)
        return;
    std::lock_guard<std::mutex> lock(s_fonts.m_mutex);
    FT_Done_Face(hfont->face);
    delete hfont;
}

namespace Bedrox
{

// In a 20 by 24 bitmap, cells of 8 by 10 land at (0,0), (9,0) and (0,11); the fourth fits at
// (9,11) and the fifth is refused. The row step uses the current cy, so cells are expected to
// share one height. The 64-bit casts keep the unsigned sizes from distorting comparisons with
// negative values.
bool CGlyphPacker::Place(int cx, int cy, int& x, int& y)
{
    if (int64_t(cx) + 1 > int64_t(m_nWidth))
        return false; // wider than any row
    if (int64_t(m_x) + cx + 1 > int64_t(m_nWidth))
    {
        m_y += cy + 1;
        m_x = 0;
        if (int64_t(m_y) >= int64_t(m_nHeight) - cy - 1)
            return false;
    }
    else if (m_y == 0 && int64_t(cy) + 1 >= int64_t(m_nHeight))
        return false; // not even the first row has room
    x = m_x;
    y = m_y;
    m_x += cx + 1;
    return true;
}

} // namespace Bedrox

bool MakeFont_Win98Hack(HDC& hdc, HBITMAP& hbm, uint32_t*& pBits, HFONT& hfont, SFontBlock* pBlock,
                        Base::THashMap<SFontCharacter, int>& mapChars, Base::THash<int>::Itr& itrChars,
                        unsigned nPointSize, unsigned nWidth, unsigned nHeight, float fScale,
                        const Base::CString& strFace, unsigned nWeight, unsigned nItalic)
{
    // The outputs are set before a font is looked for, so the caller can delete all three after a
    // false result; the null hfont is accepted by DeleteObject().
    hdc = new SFontDC;
    hbm = new SFontBitmap{nWidth, nHeight, std::vector<uint32_t>(size_t(nWidth) * nHeight, 0)};
    pBits = hbm->aPixels.data();
    hfont = nullptr;

    // Points are 1/72 inch: 12 points at 96 pixels per inch and a scale of 1.0 give 16 pixels, and
    // at a scale of 1.5 they give 24.
    int nCharHeight = MulDiv(int(nPointSize), int(Bedrox::c_nLogPixelsY * fScale), 72);
    FT_Face face = OpenFace(strFace, nWeight, nItalic, nCharHeight);
    if (face == nullptr)
        return false;
    hfont = new SFontFace{face};

    const int* pch = itrChars.Current();
    if (pch == nullptr)
        return true;

    // The cell height of every glyph, as the font's line spacing without its gap.
    int nAscender = int(face->size->metrics.ascender >> 6);
    int cy = nAscender - int(face->size->metrics.descender >> 6);
    Bedrox::CGlyphPacker packer(nWidth, nHeight);
    int cCharsMade = 0;
    for (; pch != nullptr; pch = itrChars.Current())
    {
        FT_Error error = FT_Load_Char(face, FT_ULong(*pch), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL);
        if (error != 0)
        {
            BASE_TRACE(1, 1, u"Failed to make font. hr == %d\n", int(error));
            return false;
        }
        // The advance is rounded to whole pixels: 620/64 is 9.69, and (620 + 32) >> 6 gives 10.
        int cx = int((face->glyph->advance.x + 32) >> 6);
        int x = 0;
        int y = 0;
        // The iterator has not moved yet, so the character that found no room is the first one of
        // the next bitmap.
        if (!packer.Place(cx, cy, x, y))
            break;
        DrawGlyph(*hbm, face->glyph, x, y, nAscender);
        mapChars.Add(SFontCharacter{pBlock, Ratio(x, nWidth), Ratio(y, nHeight), Ratio(x + cx, nWidth),
                                    Ratio(y + cy, nHeight)},
                     *pch);
        ++cCharsMade;
        if (itrChars.Next() == nullptr)
            return true;
    }
    if (cCharsMade > 0)
        return true;
    // Not one character fitted. Answering false ends a caller's loop that would otherwise make
    // blank bitmaps without end.
    BASE_TRACE(1, 1, u"Failed to make font. cCharsMade == 0\n");
    return false;
}
