// A small record the lobby attaches to a game: one value and one flag.
//
//   Game::SExtraGameInfo info(42, true);  info.Save(dualOut);
//   Game::SExtraGameInfo back(dualIn);    // loaded in the constructor
#pragma once

#include <cstdint>

namespace Base
{
class CDualInBuffer;
class CDualOutBuffer;
} // namespace Base

namespace Game
{

struct SExtraGameInfo
{
    int32_t nValue = 0;
    bool bFlag = false;

    SExtraGameInfo(int32_t nValueIn, bool bFlagIn) : nValue(nValueIn), bFlag(bFlagIn) {}
    explicit SExtraGameInfo(Base::CDualInBuffer& in) { Load(in); }

    // The value as 4 bytes, then the flag as one byte 0 or 1.
    void Save(Base::CDualOutBuffer& out) const;
    // Missing bytes read as 0 and false; any non-zero byte is true.
    void Load(Base::CDualInBuffer& in);
};

} // namespace Game
