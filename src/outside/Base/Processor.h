#pragma once

namespace Base
{

// Whether the processor has the 256-bit integer steps (AVX2) that the game's wide loops are
// compiled for; each loop keeps a plain twin that gives the same results without them.
bool HasAvx2();

} // namespace Base
