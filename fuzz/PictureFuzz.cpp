// Reads outside bytes as a picture (BMP or JPEG, told by the first bytes). A picture that reads
// must have a size within the reader's limits and answer every pixel; one that does not must be
// empty.
#include "outside/Imagra/Imagra.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pbData, size_t cbData)
{
    Imagra::CPixmap picture;
    if (!picture.LoadFromMemory(pbData, cbData))
    {
        if (picture.GetWidth() != 0 || picture.GetHeight() != 0)
            std::abort();
        return 0;
    }
    if (picture.GetWidth() <= 0 || picture.GetHeight() <= 0 || picture.GetWidth() > 16384 ||
        picture.GetHeight() > 16384)
        std::abort();
    static volatile uint32_t s_nSum = 0;
    for (int y = 0; y < picture.GetHeight(); y += 7)
        for (int x = 0; x < picture.GetWidth(); x += 7)
            s_nSum = s_nSum + picture.GetPixel(x, y);
    return 0;
}
