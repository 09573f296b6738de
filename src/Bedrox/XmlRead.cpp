#include "Bedrox/XmlRead.h"

#include "Bedrox/Application.h"
#include "Bedrox/Bedrox.h"
#include "Bedrox/File.h"
#include "Bedrox/Window.h"
#include "Bedrox/XmlTokenizer.h"
#include "outside/Base/Memory.h"

#include <cstdlib>
#include <memory>
#include <new>

namespace Bedrox
{

namespace
{

class CXmlReadSink_DoNothing final : public IXmlReadSink
{
public:
    void OnError(Base::CString) override {}
};

class CXmlReadSink_ShowMsgBox final : public IXmlReadSink
{
public:
    void OnError(Base::CString strText) override
    {
        IWindow::MinimizeAllWindows();
        MsgBox(strText, u"Error");
        if (g_pApp != nullptr)
            g_pApp->Exit(-1);
        std::_Exit(-1);
    }
};

CXmlReadSink_DoNothing s_sinkDoNothing;
CXmlReadSink_ShowMsgBox s_sinkShowMsgBox;

Base::CString Widen(const char* psz)
{
    Base::CString str;
    str.SetFromAnsi(psz, true);
    return str;
}

struct SPathEntry
{
    Base::CString strName;
};

class CXmlReadImpl final : public IXmlRead
{
public:
    CXmlReadImpl(const Base::CString& strText, const Base::CString& strSource, IXmlReadSink* pSink)
        : m_strSource(strSource), m_bEntered(false), m_bCurrentEmpty(false),
          m_tokenizer(strText, strSource, pSink != nullptr ? pSink : &s_sinkShowMsgBox),
          m_pSink(pSink != nullptr ? pSink : &s_sinkShowMsgBox)
    {
    }

    static void* operator new(size_t cb)
    {
        void* p = AllocPrivate(cb);
        if (p == nullptr)
            throw std::bad_alloc();
        return p;
    }
    static void operator delete(void* p) { FreePrivate(p); }

    // A reader inside the root; a sink that throws at the root's error takes the reader down
    // with it rather than leaving it to nobody.
    static IXmlRead* CreateEntered(const Base::CString& strText, const Base::CString& strName, IXmlReadSink* pSink)
    {
        std::unique_ptr<CXmlReadImpl> pReader(new CXmlReadImpl(strText, strName, pSink));
        pReader->Restart();
        return pReader.release();
    }

    void Restart() override
    {
        ClearCurrent();
        m_tokenizer.Rewind();
        m_cEmptyEntered = 0;
        m_cContentEntered = 0;
        m_bEntered = false;
        m_aPath.RemoveAll();
        Begin("root");
    }

    bool Begin(const char* szName) override { return BeginWide(Widen(szName)); }

    void BeginRequired(const char* szName) override
    {
        if (!Begin(szName))
            ReportMissing(szName);
    }

    void End(const char* szName) override
    {
        if (m_aPath.IsEmpty())
            ReportError(u"xml format error: too many End() calls? (A)");
        else if (m_aPath.GetLast().strName.Compare(Widen(szName)) != 0)
            ReportError(u"xml format error: too many End() calls? (B)");

        // An element written as <name/> has nothing inside: the tokenizer already stands behind it.
        if (m_cEmptyEntered > 0)
        {
            if (!m_aPath.IsEmpty())
                m_aPath.RemoveLast();
            --m_cEmptyEntered;
            // A sibling that a Begin inside the empty element left current stays current.
            if (m_bEntered)
                ClearCurrent();
            return;
        }
        if (m_cContentEntered == 0)
            ReportError(u"xml format error: too many End() calls? (C)");

        // Reads on to the next end tag that bears the innermost element's name.
        if (m_aPath.IsEmpty())
        {
            ReportError(u"internal XML error: format of XML file seems bad");
            return;
        }
        for (;;)
        {
            if (m_tokenizer.Type() == XmlNodeType::EndElement && m_tokenizer.Name() == m_aPath.GetLast().strName)
            {
                ProcessEnd();
                m_tokenizer.ReadNode();
                return;
            }
            if (!m_tokenizer.ReadNode())
            {
                ReportError(u"element ending was not found");
                AbandonInnermost();
                return;
            }
        }
    }

    Base::CString GetAttribute(const char* szName) override
    {
        const SAttribute* pAttribute = FindAttribute(szName);
        if (pAttribute == nullptr || pAttribute->strValue.IsEmpty())
        {
            ReportMissing(szName);
            return Base::CString();
        }
        return pAttribute->strValue;
    }
    Base::CString ReadString(const char* szName) override { return GetAttribute(szName); }
    int ReadInt(const char* szName) override { return GetAttribute(szName).CastToInt(); }
    float ReadFloat(const char* szName) override { return GetAttribute(szName).CastToFloat(); }
    double ReadDouble(const char* szName) override { return GetAttribute(szName).CastToDouble(); }

    double ReadDouble(const char* szName, double dDefault) override
    {
        const Base::CString* pValue = FindValue(szName);
        return pValue != nullptr ? pValue->CastToDouble() : dDefault;
    }
    float ReadFloat(const char* szName, float fDefault) override
    {
        const Base::CString* pValue = FindValue(szName);
        return pValue != nullptr ? pValue->CastToFloat() : fDefault;
    }
    int ReadInt(const char* szName, int nDefault) override
    {
        const Base::CString* pValue = FindValue(szName);
        return pValue != nullptr ? pValue->CastToInt() : nDefault;
    }
    Base::CString ReadString(const char* szName, const Base::CString& strDefault) override
    {
        const Base::CString* pValue = FindValue(szName);
        return pValue != nullptr ? *pValue : strDefault;
    }
    Base::CString ReadString(const char* szName, const char* szDefault) override
    {
        const Base::CString* pValue = FindValue(szName);
        if (pValue != nullptr)
            return *pValue;
        Base::CString str;
        str.SetFromAnsi(szDefault, false);
        return str;
    }

    void ReadBytes(Base::CInBuffer& buffer, const char* szName) override
    {
        Base::CString strText = GetAttribute(szName);
        int cch = strText.Length();
        if (cch == 0)
            return;
        const char16_t* pch = strText.c_str();
        if (cch % 2 != 0)
        {
            ReportError(
                Base::CString(1000, u"\"%S\" is invalid (while reading %s)", szName, m_strSource.c_str()));
            return;
        }
        Base::TBlob<char> blob(cch / 2);
        // Any letters make a byte, kept to its low 8 bits; writers use 'a' to 'p' for 0 to 15.
        for (int i = 0; i < cch / 2; ++i)
            blob.GetData()[i] = char(((int(pch[2 * i]) - 'a') * 16 + (int(pch[2 * i + 1]) - 'a')) & 0xFF);
        buffer.TakeOver(blob);
    }

    Base::CString GetErrorText() override { return m_strFirstError; }

    // The first error a reader could not be made for (a failed open) goes the same way.
    static void ReportOpenFailure(IXmlReadSink* pSink, const Base::CString& strText)
    {
        (pSink != nullptr ? pSink : &s_sinkShowMsgBox)->OnError(strText);
    }

private:
    bool BeginWide(const Base::CString& strName)
    {
        // An element written as <name/> gives no level of its own: inside it the search goes on
        // among its following siblings.
        if (m_strCurrent.IsEmpty() || m_bEntered)
        {
            Search(strName);
            MakeCurrent();
            if (m_strCurrent.IsEmpty())
                return false;
        }
        m_bEntered = m_strCurrent.Compare(strName) == 0;
        if (m_bEntered)
        {
            m_aPath.Add(SPathEntry{m_strCurrent});
            // Counted when entered, not when met: a sibling left current by a failed Begin is
            // never ended, and must not make the End of its parent take it for an empty element.
            ++(m_bCurrentEmpty ? m_cEmptyEntered : m_cContentEntered);
        }
        return m_bEntered;
    }

    // Leaves the tokenizer on the next start tag of that name at its current depth, or where it was.
    bool Search(const Base::CString& strName)
    {
        int nTargetDepth = m_tokenizer.Depth();
        CXmlTokenizer::SMark mark = m_tokenizer.Save();
        for (;;)
        {
            if (m_tokenizer.Type() == XmlNodeType::Element && m_tokenizer.Depth() == nTargetDepth &&
                m_tokenizer.Name() == strName)
                return true;
            if (m_tokenizer.Depth() < nTargetDepth || !m_tokenizer.ReadNode())
                break;
        }
        m_tokenizer.Restore(mark);
        return false;
    }

    void MakeCurrent()
    {
        while (m_tokenizer.Type() != XmlNodeType::Element && m_tokenizer.Type() != XmlNodeType::EndElement)
            if (!m_tokenizer.ReadNode())
            {
                // At the end of the text nothing follows: an entered element stays current no
                // longer, or a caller's loop over its siblings would enter it again for ever.
                if (m_bEntered)
                    ClearCurrent();
                return;
            }
        if (m_tokenizer.Type() == XmlNodeType::EndElement)
        {
            if (m_bEntered)
                ClearCurrent();
            return;
        }
        ClearCurrent();
        m_strCurrent = m_tokenizer.Name();
        m_bCurrentEmpty = m_tokenizer.IsEmpty();
        m_aAttributes = m_tokenizer.Attributes();
        m_tokenizer.ReadNode();
    }

    // The innermost element ends where its end tag is missing, so that a caller's loop over
    // elements of that name goes on behind it rather than entering it again.
    void AbandonInnermost()
    {
        if (!m_aPath.IsEmpty())
            m_aPath.RemoveLast();
        if (m_cContentEntered > 0)
            --m_cContentEntered;
        ClearCurrent();
    }

    void ClearCurrent()
    {
        m_strCurrent = Base::CString();
        m_aAttributes.RemoveAll();
        m_bEntered = false;
    }

    void ProcessEnd()
    {
        if (m_cEmptyEntered < 1 && m_cContentEntered == 0)
        {
            ReportError(u"xml format error: was not expecting XmlNodeType.EndElement");
            return;
        }
        m_aPath.RemoveLast();
        if (m_cEmptyEntered > 0)
            --m_cEmptyEntered;
        else
            --m_cContentEntered;
        // Whatever was current lay inside the element that ends here, entered or not.
        ClearCurrent();
    }

    const SAttribute* FindAttribute(const char* szName) const
    {
        for (int i = 0; i < m_aAttributes.Count(); ++i)
            if (m_aAttributes[i].strName.Compare(szName) == 0)
                return &m_aAttributes[i];
        return nullptr;
    }
    // The value, or null when it is missing or empty (the defaults apply then).
    const Base::CString* FindValue(const char* szName) const
    {
        const SAttribute* pAttribute = FindAttribute(szName);
        return pAttribute != nullptr && !pAttribute->strValue.IsEmpty() ? &pAttribute->strValue : nullptr;
    }

    // " from \"a/b/c/d\"" with the last four names of the path, or nothing at the top.
    Base::CString PathText() const
    {
        if (m_aPath.IsEmpty())
            return Base::CString();
        Base::CString strPath;
        int iFirst = m_aPath.Count() > 4 ? m_aPath.Count() - 4 : 0;
        for (int i = iFirst; i < m_aPath.Count(); ++i)
        {
            if (i > iFirst)
                strPath += u"/";
            strPath += m_aPath[i].strName;
        }
        return Base::CString(1000, u" from \"%s\"", strPath.c_str());
    }

    void ReportMissing(const char* szName)
    {
        ReportError(Base::CString(2000, u"\"%S\" is missing%s while reading %s", szName, PathText().c_str(),
                                  m_strSource.c_str()));
    }

    // The reader's own errors; the tokenizer's format errors go to the sink alone.
    void ReportError(const Base::CString& strText)
    {
        if (m_strFirstError.IsEmpty())
            m_strFirstError = strText;
        m_pSink->OnError(strText);
    }

    Base::CString m_strSource;
    Base::TStack<SAttribute> m_aAttributes; // of the current element
    Base::CString m_strCurrent;             // empty when there is no current element
    bool m_bEntered;                        // the current element was entered by Begin
    bool m_bCurrentEmpty;
    // Entered elements not yet ended: those written as <name/>, and those with content.
    int m_cEmptyEntered = 0;
    int m_cContentEntered = 0;
    CXmlTokenizer m_tokenizer;
    Base::TStack<SPathEntry> m_aPath; // the entered elements, outermost first
    IXmlReadSink* m_pSink;
    Base::CString m_strFirstError;
};

} // namespace

IXmlReadSink* g_pXmlReadSink_DoNothingOnErrors = &s_sinkDoNothing;
IXmlReadSink* g_pXmlReadSink_ShowErrorMsgAndExit = &s_sinkShowMsgBox;

IXmlRead* IXmlRead::Create(const Base::CString& strFileName, IXmlReadSink* pSink, Base::CString* pErrorText)
{
    Base::CString strLocalError;
    Base::CString* pError = pErrorText != nullptr ? pErrorText : &strLocalError;
    CInFile file;
    if (file.OpenTry(strFileName, pError, 0x80000) != FE_OK)
    {
        CXmlReadImpl::ReportOpenFailure(pSink, *pError);
        return nullptr;
    }
    file.ExposeEntireFile();
    return CXmlReadImpl::CreateEntered(DecodeXmlDocument(file.Peek(), file.GetBytesLeft()), strFileName, pSink);
}

IXmlRead* IXmlRead::Create(const Base::CInBuffer& buffer, IXmlReadSink* pSink, const Base::CString& strName)
{
    return CXmlReadImpl::CreateEntered(DecodeXmlDocument(buffer.Peek(), buffer.GetBytesLeft()), strName, pSink);
}

} // namespace Bedrox
