// Writes the valley generators' brush pictures into the folder given: round grey hills, white at
// the centre and black towards the rim, so a stamp raises a mound whose foot meets the ground.
// Run at build time; the pictures are ours and the same on every machine.
//
//   make_brushes build/brushes/
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace
{

struct SBrush
{
    const char* pszName;
    int nSide;
};

const SBrush c_aBrushes[] = {
    {"valleys0.bmp", 13}, {"valleys1.bmp", 25}, {"valleys3.bmp", 41},
    {"valleys06.jpg", 33}, {"valleys0smaller.jpg", 9},
};

// A hill over the inner 70% of the disc: v = 1 - r / 0.7 (r = 1 at the rim), grey = 255 x
// smoothstep(v), so the top and the foot are flat and the flanks steep; the outer ring stays 0,
// which keeps a stamp's slopes off the valley it keeps its distance from.
std::vector<unsigned char> MakeHill(int nSide)
{
    std::vector<unsigned char> ab(size_t(nSide) * size_t(nSide));
    const double c = (nSide - 1) / 2.0;
    for (int y = 0; y < nSide; ++y)
        for (int x = 0; x < nSide; ++x)
        {
            const double dx = (x - c) / (c + 1.0);
            const double dy = (y - c) / (c + 1.0);
            double v = 1.0 - std::sqrt(dx * dx + dy * dy) / 0.7;
            v = v < 0.0 ? 0.0 : v;
            ab[size_t(y) * size_t(nSide) + size_t(x)] = static_cast<unsigned char>(v * v * (3.0 - 2.0 * v) * 255.0 + 0.5);
        }
    return ab;
}

void PutLe(std::vector<unsigned char>& ab, unsigned n, int cb)
{
    for (int i = 0; i < cb; ++i)
        ab.push_back(static_cast<unsigned char>(n >> (8 * i)));
}

bool WriteBmp(const std::string& strPath, int nSide, const std::vector<unsigned char>& abGrey)
{
    const unsigned cbRow = (unsigned(nSide) * 3 + 3) & ~3u;
    const unsigned cbPixels = cbRow * unsigned(nSide);
    std::vector<unsigned char> ab = {'B', 'M'};
    PutLe(ab, 54 + cbPixels, 4);
    PutLe(ab, 0, 4);
    PutLe(ab, 54, 4);
    PutLe(ab, 40, 4);
    PutLe(ab, unsigned(nSide), 4);
    PutLe(ab, unsigned(nSide), 4);
    PutLe(ab, 1, 2);
    PutLe(ab, 24, 2);
    PutLe(ab, 0, 4);
    PutLe(ab, cbPixels, 4);
    PutLe(ab, 2835, 4);
    PutLe(ab, 2835, 4);
    PutLe(ab, 0, 4);
    PutLe(ab, 0, 4);
    for (int y = nSide - 1; y >= 0; --y)
    {
        for (int x = 0; x < nSide; ++x)
            for (int k = 0; k < 3; ++k)
                ab.push_back(abGrey[size_t(y) * size_t(nSide) + size_t(x)]);
        for (unsigned i = unsigned(nSide) * 3; i < cbRow; ++i)
            ab.push_back(0);
    }
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    const bool bOk = std::fwrite(ab.data(), 1, ab.size(), pFile) == ab.size();
    return std::fclose(pFile) == 0 && bOk;
}

bool WriteJpeg(const std::string& strPath, int nSide, std::vector<unsigned char>& abGrey)
{
    FILE* pFile = std::fopen(strPath.c_str(), "wb");
    if (!pFile)
        return false;
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, pFile);
    info.image_width = JDIMENSION(nSide);
    info.image_height = JDIMENSION(nSide);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 95, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height)
    {
        JSAMPROW row = &abGrey[size_t(info.next_scanline) * size_t(nSide)];
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(pFile) == 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: make_brushes <folder>/\n");
        return 2;
    }
    const std::string strFolder = argv[1];
    for (const SBrush& brush : c_aBrushes)
    {
        std::vector<unsigned char> abGrey = MakeHill(brush.nSide);
        const std::string strPath = strFolder + brush.pszName;
        const bool bJpeg = strPath.size() > 4 && strPath.compare(strPath.size() - 4, 4, ".jpg") == 0;
        if (!(bJpeg ? WriteJpeg(strPath, brush.nSide, abGrey) : WriteBmp(strPath, brush.nSide, abGrey)))
        {
            std::fprintf(stderr, "make_brushes: cannot write %s\n", strPath.c_str());
            return 1;
        }
    }
    return 0;
}
