#pragma once
// Bedrox::IXmlRead: a small pull reader for XML documents (missions, maps, other data).
//
//   IXmlRead* p = IXmlRead::Create(u"missions\\m1.xml", g_pXmlReadSink_DoNothingOnErrors, &strError);
//   p->BeginRequired("players");                 // the reader already stands inside "root"
//   while (p->Begin("player"))
//   {
//       int nTeam = p->ReadInt("team", 0);       // attributes of the element just entered
//       ...                                      // children
//       p->End("player");
//   }
//   p->End("players");
//   delete p;
//
// Begin finds the next element of that name among the remaining siblings and enters it; the
// attribute getters read the element most recently entered, until the next End. Character data
// is never read; the grammar is the reader's own (see XmlTokenizer.h). Every error goes to the
// sink given at creation (null: show the error and exit); GetErrorText keeps the first of the
// reader's own errors, not the scanner's "XML format error".
#include "base/CString.h"
#include "base/Stream.h"

namespace Bedrox
{

class IXmlReadSink
{
public:
    virtual void OnError(Base::CString strText) = 0;
};

// Drops every error text.
extern IXmlReadSink* g_pXmlReadSink_DoNothingOnErrors;
// Minimises every window, shows the text in a box titled "Error" and exits with code -1.
extern IXmlReadSink* g_pXmlReadSink_ShowErrorMsgAndExit;

class IXmlRead
{
public:
    virtual ~IXmlRead() {}

    // Back to the start of the document, inside "root".
    virtual void Restart() = 0;
    virtual bool Begin(const char* szName) = 0;
    // Begin, reporting the element missing when it is not there.
    virtual void BeginRequired(const char* szName) = 0;
    virtual void End(const char* szName) = 0;

    // Getters without a default report a missing or empty attribute and give a blank value.
    virtual Base::CString GetAttribute(const char* szName) = 0;
    virtual Base::CString ReadString(const char* szName) = 0;
    virtual int ReadInt(const char* szName) = 0;
    virtual float ReadFloat(const char* szName) = 0;
    virtual double ReadDouble(const char* szName) = 0;
    virtual double ReadDouble(const char* szName, double dDefault) = 0;
    virtual float ReadFloat(const char* szName, float fDefault) = 0;
    virtual int ReadInt(const char* szName, int nDefault) = 0;
    virtual Base::CString ReadString(const char* szName, const Base::CString& strDefault) = 0;
    virtual Base::CString ReadString(const char* szName, const char* szDefault) = 0;
    // Bytes written two letters each, 'a' to 'p' for the digits 0 to 15 ("aaff" is 00 55).
    virtual void ReadBytes(Base::CInBuffer& buffer, const char* szName) = 0;

    virtual Base::CString GetErrorText() = 0;

    // Null when the file cannot be opened (the open's text goes to the sink and to pErrorText).
    static IXmlRead* Create(const Base::CString& strFileName, IXmlReadSink* pSink, Base::CString* pErrorText);
    // The unread bytes of the buffer as a document; strName names it in messages.
    static IXmlRead* Create(const Base::CInBuffer& buffer, IXmlReadSink* pSink, const Base::CString& strName);
};

} // namespace Bedrox
