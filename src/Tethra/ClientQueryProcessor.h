// Private messages and queries of a client to its server: the game client sends them as message
// 85, the lobby client as message 102.
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Tethra
{

class IClientQueryProcessor
{
public:
    // Kind 1: the receiver's name and the text.
    virtual bool SendPrivateMessage(const Base::CString& strTo, const Base::CString& strText) = 0;
    // Kind 2 with one text (the game client has no such query).
    virtual bool SendQueryText(const Base::CString& strText) = 0;
    virtual bool SendQuery(uint8_t nKind, const Base::CString& strText) = 0;
    virtual bool SendQuery(uint8_t nKind) = 0;

protected:
    ~IClientQueryProcessor() = default;
};

} // namespace Tethra
