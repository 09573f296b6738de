/*
 * Builds small BMP files in memory, writes them to a scratch art folder and checks how Imagra
 * finds and loads them. The pixels encode their own coordinates, so a swapped row or column shows
 * up as a wrong colour. Imagra's list of art folders is shared by the whole process, so the
 * fixture empties it before and after each test.
 */
#include "../Bedrox/BedroxTestSupport.h"
#include "outside/Imagra/Imagra.h"

#include <cstdint>

namespace
{

// Appends the lowest byte first, so 54 in four bytes becomes 36 00 00 00. From the fifth byte on
// it writes zeros, because shifting a 32-bit value by 32 or more is undefined; this lets one call
// write a long run of zeros.
void PutLe(std::string& str, uint32_t n, int cb)
{
    for (int i = 0; i < cb; ++i)
        str.push_back(char(i < 4 ? (n >> (8 * i)) & 0xFF : 0));
}

// A 24-bit BMP of cx by cy pixels; pixel (x, y) is 0xRRGGBB = x << 16 | y << 8 | 0x5A.
std::string MakeBmp24(int cx, int cy, bool bTopDown)
{
    // BMP rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and fill 12, 1 pixel
    // takes 3 and fills 4.
    int cbRow = (cx * 3 + 3) & ~3;
    std::string str = "BM";
    PutLe(str, uint32_t(54 + cbRow * cy), 4);
    PutLe(str, 0, 4);
    PutLe(str, 54, 4);
    PutLe(str, 40, 4);
    PutLe(str, uint32_t(cx), 4);
    // A negative height marks rows stored from the top down.
    PutLe(str, uint32_t(bTopDown ? -cy : cy), 4);
    PutLe(str, 1, 2);
    PutLe(str, 24, 2);
    PutLe(str, 0, 4);
    PutLe(str, uint32_t(cbRow * cy), 4);
    PutLe(str, 0, 16);
    for (int iRow = 0; iRow < cy; ++iRow)
    {
        // In a bottom-up file of 2 rows, the first row written is y = 1.
        int y = bTopDown ? iRow : cy - 1 - iRow;
        for (int x = 0; x < cx; ++x)
            PutLe(str, uint32_t(x << 16 | y << 8 | 0x5A), 3);
        PutLe(str, 0, cbRow - cx * 3);
    }
    return str;
}

class PixmapTest : public ::testing::Test
{
protected:
    PixmapTest()
    {
        Imagra::ClearArtPaths();
        std::filesystem::create_directories("art/English");
        Imagra::SetPrimaryArtPath(Wide(m_scratch.Path() + "/art/"), false);
        Imagra::AddArtPath(Wide(m_scratch.Path() + "/art/English/"), false);
    }
    ~PixmapTest() override { Imagra::ClearArtPaths(); }

    // Built before the constructor body runs and destroyed after the destructor body, so the
    // folder outlasts the art paths that point into it.
    CScratchFolder m_scratch;
};

} // namespace

TEST_F(PixmapTest, BmpRowsLoadTopFirstInBothOrders)
{
    for (bool bTopDown : {false, true})
    {
        WriteBytes("art/brush.bmp", MakeBmp24(3, 2, bTopDown));
        Imagra::CPixmap pixmap;
        ASSERT_TRUE(pixmap.Load(u"brush.bmp", 0)) << bTopDown;
        EXPECT_EQ(pixmap.GetWidth(), 3);
        EXPECT_EQ(pixmap.GetHeight(), 2);
        // Pixel (2, 1) was written as 0x02015A; loading adds a full alpha byte on top.
        EXPECT_EQ(pixmap.GetPixel(2, 1), 0xFF02015Au) << bTopDown;
        EXPECT_EQ(pixmap.GetPixel(0, 0), 0xFF00005Au);
        EXPECT_EQ(pixmap.GetPixel(3, 0), 0u) << "outside the picture";
    }
}

TEST_F(PixmapTest, BadPicturesAreRefusedAndLeaveItEmpty)
{
    std::string strGood = MakeBmp24(4, 4, false);
    std::string strHugeWidth = strGood;
    // Bytes 18 to 21 hold the width. Changing the lowest and highest turns 4 into 0x7F0000FF,
    // still positive, but three bytes a pixel no longer fit in 32 bits.
    strHugeWidth[18] = '\xFF';
    strHugeWidth[21] = '\x7F';
    const std::pair<const char*, std::string> aCases[] = {
        {"truncated pixels", strGood.substr(0, strGood.size() - 5)},
        {"not a bmp", "JFIF and more bytes than a header needs, surely enough of them for one......"},
        {"huge width", strHugeWidth},
        {"empty", ""},
    };
    for (const auto& [pszName, strBytes] : aCases)
    {
        WriteBytes("art/bad.bmp", strBytes);
        Imagra::CPixmap pixmap;
        EXPECT_FALSE(pixmap.Load(u"bad.bmp", 0)) << pszName;
        EXPECT_EQ(pixmap.GetWidth(), 0) << pszName;
    }
}

TEST_F(PixmapTest, FilesAreFoundInThePrimaryFolderFirstThenInSearchOrder)
{
    WriteBytes("art/English/only-english.bmp", MakeBmp24(1, 1, false));
    WriteBytes("art/English/both.bmp", MakeBmp24(1, 1, false));
    WriteBytes("art/both.bmp", MakeBmp24(1, 1, false));
    EXPECT_EQ(Narrow(Imagra::FindArtFile(u"only-english.bmp")),
              m_scratch.Path() + "/art/English/only-english.bmp");
    EXPECT_EQ(Narrow(Imagra::FindArtFile(u"both.bmp")), m_scratch.Path() + "/art/both.bmp");
    EXPECT_TRUE(Imagra::FindArtFile(u"missing.bmp").IsEmpty());
    // Adds the English folder again. The primary folder is not part of this count.
    Imagra::AddArtPath(Imagra::GetArtPathAt(0), false);
    EXPECT_EQ(Imagra::CountArtPaths(), 1) << "a folder is listed once";
}
