/*
 * Loads a picture into 32-bit pixels: a name is resolved through the art folders, the file is read
 * whole into memory, and its first bytes choose the JPEG or BMP reader. Each load empties the
 * pixmap first, and a failed one leaves it empty, so a reused pixmap does not keep its former
 * picture.
 */
#include "Bedrox/File.h"
#include "outside/Imagra/Imagra.h"

namespace Imagra
{

namespace
{

bool s_bBlursDisabled = false;
constexpr unsigned c_cbMaxPicture = 64u << 20;

// Reads cb bytes (at most 4), lowest first: 18 00 in hex gives 24. The caller makes sure they lie
// inside ab.
uint32_t ReadLe(const std::vector<uint8_t>& ab, size_t i, int cb)
{
    uint32_t n = 0;
    for (int k = cb - 1; k >= 0; --k)
        n = (n << 8) | ab[i + size_t(k)];
    return n;
}

} // namespace

void CPixmap::DisableAllBlurs()
{
    s_bBlursDisabled = true;
}

bool CPixmap::AreBlursDisabled()
{
    return s_bBlursDisabled;
}

bool CPixmap::Load(const Base::CString& strName, int /*nMode*/)
{
    Base::CString strPath = FindArtFile(strName);
    if (strPath.IsEmpty())
    {
        Clear();
        return false;
    }
    return LoadFile(strPath);
}

bool CPixmap::LoadFile(const Base::CString& strPath)
{
    Clear();
    Bedrox::CInFile in;
    if (in.OpenTry(strPath, nullptr, c_cbMaxPicture) != Bedrox::FE_OK)
        return false;
    int cb = in.GetBytesLeft();
    std::vector<uint8_t> abFile(size_t(cb > 0 ? cb : 0));
    if (cb > 0 && !in.GetBytes(abFile.data(), cb))
        return false;
    return LoadFromMemory(abFile.data(), abFile.size());
}

bool CPixmap::LoadFromMemory(const uint8_t* pbFile, size_t cbFile)
{
    Clear();
    bool bRead = false;
    if (cbFile >= 3 && pbFile[0] == 0xFF && pbFile[1] == 0xD8 && pbFile[2] == 0xFF)
        bRead = ParseJpeg(pbFile, cbFile);
    else if (cbFile > 0 && cbFile <= c_cbMaxPicture)
        bRead = ParseBmp(std::vector<uint8_t>(pbFile, pbFile + cbFile));
    // The JPEG reader fills m_aPixels row by row, so a failure part way leaves rows behind that
    // must go.
    if (!bRead)
        Clear();
    return bRead;
}

// Uncompressed BMP: the file header, a header of at least 40 bytes, then rows padded to 4 bytes,
// bottom row first unless the height is negative.
bool CPixmap::ParseBmp(const std::vector<uint8_t>& ab)
{
    // 54 is the 14-byte file header plus the 40-byte one, which covers the fixed reads below.
    if (ab.size() < 54 || ab[0] != 'B' || ab[1] != 'M')
        return false;
    uint32_t ibPixels = ReadLe(ab, 10, 4);
    uint32_t cbHeader = ReadLe(ab, 14, 4);
    int32_t cx = int32_t(ReadLe(ab, 18, 4));
    int32_t cy = int32_t(ReadLe(ab, 22, 4));
    int nBits = int(ReadLe(ab, 28, 2));
    uint32_t nCompression = ReadLe(ab, 30, 4);
    bool bTopDown = cy < 0;
    if (bTopDown && cy < -16384)
        return false; // taller than any picture taken, and the lowest height has no opposite
    if (bTopDown)
        cy = -cy;
    if (cbHeader < 40 || nCompression != 0 || cx <= 0 || cy <= 0 || cx > 16384 || cy > 16384)
        return false;
    if (nBits != 8 && nBits != 24 && nBits != 32)
        return false;
    // Rounds up to a multiple of 4: 5 pixels of 24 bits take 15 bytes, stored as 16.
    size_t cbRow = (size_t(cx) * size_t(nBits) / 8 + 3) & ~size_t(3);
    // The offset is tested first so that the subtraction cannot wrap; dividing avoids a product.
    if (ibPixels > ab.size() || (ab.size() - ibPixels) / cbRow < size_t(cy))
        return false;
    size_t ibPalette = 14 + cbHeader;
    // All 256 entries must be present, so every index byte finds one.
    if (nBits == 8 && ibPalette + 256 * 4 > ab.size())
        return false;

    m_aPixels.assign(size_t(cx) * size_t(cy), 0);
    for (int y = 0; y < cy; ++y)
    {
        size_t ibRow = ibPixels + cbRow * size_t(bTopDown ? y : cy - 1 - y);
        for (int x = 0; x < cx; ++x)
        {
            // Bytes run blue, green, red, which ReadLe turns into 0xRRGGBB. 8 and 24 bits get full
            // alpha; 32 bits keep their fourth byte.
            uint32_t nPixel;
            if (nBits == 8)
                nPixel = 0xFF000000u | ReadLe(ab, ibPalette + 4 * size_t(ab[ibRow + size_t(x)]), 3);
            else if (nBits == 24)
                nPixel = 0xFF000000u | ReadLe(ab, ibRow + 3 * size_t(x), 3);
            else
                nPixel = ReadLe(ab, ibRow + 4 * size_t(x), 4);
            m_aPixels[size_t(y) * size_t(cx) + size_t(x)] = nPixel;
        }
    }
    m_cx = cx;
    m_cy = cy;
    return true;
}

uint32_t CPixmap::GetPixel(int x, int y) const
{
    if (unsigned(x) >= unsigned(m_cx) || unsigned(y) >= unsigned(m_cy))
        return 0;
    return m_aPixels[size_t(y) * size_t(m_cx) + size_t(x)];
}

void CPixmap::Clear()
{
    m_cx = 0;
    m_cy = 0;
    m_aPixels.clear();
}

} // namespace Imagra
