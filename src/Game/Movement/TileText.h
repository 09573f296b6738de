// A tile written as "(x, y)" into a traced line or a description, without making a string:
//
//   BASE_TRACE_PARTS(4, 3, u"moving to ", STilePart{tpos}, u"\n");
//   text.AppendPiece(c_cchMostTile, [&](auto& out) { AppendTile(out, tpos); });
#pragma once

#include "Game/World/Coordinates.h"
#include "base/CString.h"
#include "outside/Base/Printf.h"

namespace Game
{

// "(x, y)", as a string of at most 32 characters holds it (two numbers never need more), into a
// text or a place with room for c_cchMostTile characters. Written in its caller: the move tasks'
// descriptions, traced at every step, make no call for it.
constexpr int c_cchMostTile = 1 + Base::CTextBuffer::c_cchMostDecimal + 2 + Base::CTextBuffer::c_cchMostDecimal + 1;
template <class TOut> [[gnu::always_inline]] inline void AppendTile(TOut& out, const STilePos& tpos)
{
    out.AppendLiteral(u"(");
    out.AppendDecimal(tpos.x);
    out.AppendLiteral(u", ");
    out.AppendDecimal(tpos.y);
    out.AppendLiteral(u")");
}

// A tile as a part of a traced line, as AppendTile writes it.
struct STilePart
{
    STilePos tpos;
    void AppendDescription(Base::CTextBuffer& text) const { AppendTile(text, tpos); }
};

} // namespace Game
