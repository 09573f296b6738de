// The console store: named commands that a developer types into the console, each with a fixed
// signature. The store parses the typed arguments, calls the handler and answers its text.
//
//   CString CmdToggleMarkers(void* pContext);
//   Base::g_pConsoleStore->AddCommand(u"ToggleMarkers", &CmdToggleMarkers);
//   Base::g_pConsoleStore->Execute(u"togglemarkers");      // "Markers On"
//
// Every handler takes the context given at registration first. Names match without regard to
// case; registering a name again replaces the earlier command. Arguments are separated by blanks;
// a string argument is the rest of the line, trimmed.
#pragma once

#include "base/CString.h"
#include "base/Stack.h"

namespace Base
{

class CConsoleStore
{
public:
    // The signature kinds; the numbers are part of the registration interface.
    enum FUNCTYPE
    {
        FT_VOID = 0,           // void (ctx)
        FT_VOID_INT = 1,       // void (ctx, int)
        FT_STRING = 21,        // CString (ctx)
        FT_STRING_INT = 22,    // CString (ctx, int)
        FT_STRING_INT3 = 24,   // CString (ctx, int, int, int)
        FT_STRING_FLOAT = 25,  // CString (ctx, float)
        FT_STRING_STRING = 26, // CString (ctx, const CString&)
    };

    using PFN_ANY = void (*)();
    using PFN_VOID = void (*)(void* pContext);
    using PFN_VOID_INT = void (*)(void* pContext, int n);
    using PFN_STRING = CString (*)(void* pContext);
    using PFN_STRING_INT = CString (*)(void* pContext, int n);
    using PFN_STRING_INT3 = CString (*)(void* pContext, int n1, int n2, int n3);
    using PFN_STRING_FLOAT = CString (*)(void* pContext, float f);
    using PFN_STRING_STRING = CString (*)(void* pContext, const CString& str);

    // pfn must be of the type that nType names, cast to PFN_ANY; the typed forms below do that.
    void AddCommandCommon(const CString& strName, FUNCTYPE nType, PFN_ANY pfn, void* pContext);

    void AddCommand(const CString& strName, PFN_VOID pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_VOID, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_VOID_INT pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_VOID_INT, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_STRING pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_STRING, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_STRING_INT pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_STRING_INT, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_STRING_INT3 pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_STRING_INT3, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_STRING_FLOAT pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_STRING_FLOAT, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }
    void AddCommand(const CString& strName, PFN_STRING_STRING pfn, void* pContext = nullptr)
    {
        AddCommandCommon(strName, FT_STRING_STRING, reinterpret_cast<PFN_ANY>(pfn), pContext);
    }

    bool HasCommand(const CString& strName) const { return FindCommand(strName) >= 0; }
    int GetCommandCount() const { return m_aCommands.Count(); }

    // Runs one typed line: the command's answer, or a message for an unknown command or
    // arguments that do not fit its signature (the handler is then not called).
    CString Execute(const CString& strLine);

private:
    struct SCommand
    {
        CString strName;
        FUNCTYPE nType;
        PFN_ANY pfn;
        void* pContext;
    };

    int FindCommand(const CString& strName) const;
    static CString Usage(const SCommand& command);

    TStack<SCommand> m_aCommands;
};

// The store of the process; Base provides one from load time on.
extern CConsoleStore* g_pConsoleStore;

} // namespace Base
