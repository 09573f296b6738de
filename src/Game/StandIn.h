// Stand-ins: the answers a part of the game gives until the subsystem that owns the real
// behaviour exists. Each carries a comment "Stand-in:" that names what replaces it, so
// `grep -rn "Stand-in:" src` lists what is left.
//
//   TraceStandInUse(u"DefaultCreatePipe");
#pragma once

namespace Game
{

// Traces the first use of the named stand-in (level 3, on the channel the game-state checksum
// leaves out); later uses are silent.
void TraceStandInUse(const char16_t* pszName);

} // namespace Game
