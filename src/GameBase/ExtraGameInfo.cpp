/*
 * Writes the record's value and flag to a buffer and reads them back in that order.
 */
#include "GameBase/ExtraGameInfo.h"

#include "base/Stream.h"

namespace Game
{

void SExtraGameInfo::Save(Base::CDualOutBuffer& out) const
{
    out.PutInt(nValue);
    out.PutUChar(bFlag ? 1 : 0);
}

void SExtraGameInfo::Load(Base::CDualInBuffer& in)
{
    nValue = in.GetInt();
    bFlag = in.GetUChar() != 0;
}

} // namespace Game
