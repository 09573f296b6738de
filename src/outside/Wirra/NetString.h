// Texts by number: a server tells its clients something by a 16-bit text id and the parameters
// that fill the text's %s, %d and %0.2f in order, so every client shows it in its own language.
//
//   Wirra::CNetString ns(93, strName);   ns.Save(out);   // in a message
//   Wirra::CNetString got(in);           Base::CString str = Wirra::BuildStringText(&sink, got);
//
// Wire form: uint16 id, a byte count of parameters, each parameter as a compact length and that
// many UTF-16 code units.
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

#include <cstdint>

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Wirra
{

// The id of a net string whose first parameter is its whole text.
constexpr int c_idPlainText = 0;

class CNetString
{
public:
    // A stream holds at most this many parameters of at most c_cchMaxParam code units each.
    static constexpr int c_cMaxParams = 16;
    static constexpr int c_cchMaxParam = 1024;

    CNetString() = default;
    explicit CNetString(int id) : m_id(uint16_t(id)) {}
    CNetString(int id, const Base::CString& str1);
    CNetString(int id, const Base::CString& str1, const Base::CString& str2);
    CNetString(int id, int n);
    // Reads the wire form; a short or oversized one leaves the stream's error set.
    explicit CNetString(Base::CInStream& in);

    void AppendParam(const Base::CString& str);
    void AppendParam(int n);
    // A count in words ("two") up to twenty, digits above.
    void AppendParam_WordForm(int n);
    void Save(Base::COutStream& out) const;

    int GetId() const { return m_id; }
    int CountParams() const { return m_aParams.Count(); }
    const Base::CString& GetParam(int i) const { return m_aParams[i]; }

private:
    uint16_t m_id = 0;
    Base::TStack<Base::CString> m_aParams;
};

class INetStringSink
{
public:
    // The text of the id with its parameters; false when the id is not this sink's. The library's
    // own implementation answers its ids and is every sink's last resort.
    virtual bool GetFormatText(Base::CString& strOut, uint16_t id, const CNetString& params);
    virtual void OnDataError(void* pUnused, const Base::CString& strText) = 0;
    virtual bool OnSpecialText(void* p1, void* p2, void* p3, void* p4) = 0;

protected:
    ~INetStringSink() = default;
};

// The text of a net string through the sink; the id in brackets when no sink knows it.
Base::CString BuildStringText(INetStringSink* pSink, const CNetString& ns);
// Fills pszFormat's %s, %d and %f conversions (with their flags, width and precision, as printf
// takes them) from the parameters in order; missing ones stay empty.
Base::CString FormatNetText(const char* pszFormat, const CNetString& params);

} // namespace Wirra
