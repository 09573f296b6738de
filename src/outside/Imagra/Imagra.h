// Pictures and the folders they are found in.
//
//   Imagra::SetPrimaryArtPath(u"/opt/grunk/artwork/", false);
//   Imagra::AddArtPath(Imagra::GetArtPath() + u"English/", false);   // searched in the order added
//   Imagra::CPixmap brush;
//   if (brush.Load(u"valleys0.bmp", 0)) ... brush.GetWidth() ...
//
// Every folder text ends in a separator. Pixmaps load uncompressed BMP files (8, 24 or 32 bits a
// pixel) and baseline or progressive JPEG files (grey or colour, through libjpeg-turbo) into
// 32-bit pixels, top row first. The file's first bytes tell the format, whatever its extension.
#pragma once

#include "base/CString.h"

#include <cstdint>
#include <vector>

namespace Imagra
{

void SetPrimaryArtPath(const Base::CString& strFolder, bool bAddToSearch);
const Base::CString& GetArtPath();
// Adds a folder to search (a folder already listed is not added again); bFront puts it first.
void AddArtPath(const Base::CString& strFolder, bool bFront);
int CountArtPaths();
const Base::CString& GetArtPathAt(int i);
void ClearArtPaths();
// The first existing file of that name in the primary folder or the search folders; empty when none.
Base::CString FindArtFile(const Base::CString& strName);

class CPixmap
{
public:
    // Load mode 0: as stored. False when the file is missing or not a picture this loader reads.
    bool Load(const Base::CString& strName, int nMode);
    // Loads from a path as given, not searched.
    bool LoadFile(const Base::CString& strPath);
    // Reads a picture file held in memory; false (and empty) when it is not one this loader reads.
    bool LoadFromMemory(const uint8_t* pbFile, size_t cbFile);
    int GetWidth() const { return m_cx; }
    int GetHeight() const { return m_cy; }
    // 0xAARRGGBB.
    uint32_t GetPixel(int x, int y) const;
    // The pixels of row y (0 <= y < height), left to right, for loops over whole rows.
    const uint32_t* GetRow(int y) const { return m_aPixels.data() + size_t(y) * size_t(m_cx); }
    void Clear();

    // Pictures load without their smoothing (quicker start-up).
    static void DisableAllBlurs();
    static bool AreBlursDisabled();

private:
    bool ParseBmp(const std::vector<uint8_t>& abFile);
    bool ParseJpeg(const uint8_t* pbFile, size_t cbFile);

    int m_cx = 0;
    int m_cy = 0;
    std::vector<uint32_t> m_aPixels;
};

} // namespace Imagra
