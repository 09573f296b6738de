// Helpers of the balance tests: a fresh record per test and settings blocks from literal text.
#pragma once

#include "GameBase/Balance.h"

#include <memory>
#include <string>
#include <vector>

namespace GameTest
{

inline std::unique_ptr<Game::SBalance> NewBalance()
{
    return std::make_unique<Game::SBalance>();
}

inline Base::CSettingsBlock Block(const char* pszName, const std::string& strBody)
{
    const std::string strText = std::string(pszName) + "\n{\n" + strBody + "\n}\n";
    return Base::CSettingsBlock(pszName, Base::CAnsiString(strText.c_str()), Base::CString(u"test"));
}

inline std::vector<uint8_t> Recorded(const Game::SBalance& balance)
{
    const auto* p = reinterpret_cast<const uint8_t*>(balance.m_binaryOut.GetData());
    return std::vector<uint8_t>(p, p + balance.m_binaryOut.GetWrittenSize());
}

// Hands bytes to the record as a copy to parse and switches it to binary mode.
inline void StartBinary(Game::SBalance& balance, const std::vector<uint8_t>& bytes)
{
    balance.m_binaryIn.SetData(bytes.data(), int(bytes.size()));
    balance.BeginBinaryMode();
}

} // namespace GameTest
