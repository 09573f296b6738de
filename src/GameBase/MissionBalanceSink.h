// The balance face of a loaded mission: single-key overrides, or a whole balance text of its own.
#pragma once

#include "base/CString.h"

namespace Base
{
class CInBuffer;
class CSettingsBlock;
} // namespace Base

namespace Game
{

class IMissionBalanceSink
{
public:
    virtual bool HasBalanceFile() = 0;
    virtual Base::CInBuffer& GetBalanceFileBuffer() = 0;
    // Each answers true, with the value, when the mission's own settings for the block's section
    // set the key; the minimum forms answer a value below the minimum too, after a warning.
    virtual bool GetBalanceInt(int& n, const Base::CSettingsBlock& block, const char* pszKey) = 0;
    virtual bool GetBalanceIntMin(int& n, const Base::CSettingsBlock& block, const char* pszKey,
                                  int nMin) = 0;
    virtual bool GetBalanceFloat(float& f, const Base::CSettingsBlock& block, const char* pszKey) = 0;
    virtual bool GetBalanceFloatMin(float& f, const Base::CSettingsBlock& block, const char* pszKey,
                                    float fMin) = 0;
    virtual bool GetBalanceString(Base::CAnsiString& str, const Base::CSettingsBlock& block,
                                  const char* pszKey) = 0;
    virtual bool GetBalanceBlock(Base::CSettingsBlock& block, const Base::CAnsiString& strName) = 0;

protected:
    virtual ~IMissionBalanceSink() = default;
};

} // namespace Game
