// The barren generator: the valley layout with fewer, lower stamps that keep close to the
// valleys, so most of the map stays open ground. Its differences from even valleys are the
// VK_BARREN cases of MapValleys.cpp.
#include "Orograph/MapValleys.h"

namespace Orograph
{

IOrographerator* CreateBarrenTypeTerrainGenerator()
{
    return new COrographBarrenImpl();
}

} // namespace Orograph
