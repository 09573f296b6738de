// Collects the mission's messages while a test runs, in place of the front end.
#pragma once

#include "Game/GameSinks.h"
#include "Game/Mission/MissionMessage.h"

#include <string>
#include <utility>
#include <vector>

class CMissionMessageRecorder : public Game::IGFXGameSink
{
public:
    CMissionMessageRecorder() : m_pOld(std::exchange(Game::g_psinkGFX, this)) {}
    ~CMissionMessageRecorder() { Game::g_psinkGFX = m_pOld; }

    void ShowErrorMessage(int nKind, const Base::CString& strText) override
    {
        m_aMessages.emplace_back(nKind, strText.ToUTF8().c_str());
    }

    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& message : m_aMessages)
            texts.push_back(message.second);
        return texts;
    }

    std::vector<std::pair<int, std::string>> m_aMessages;

private:
    Game::IGFXGameSink* m_pOld;
};

#include "Bedrox/XmlRead.h"
#include "Game/Mission/ActionList.h"
#include "Game/Mission/ExpressionProcessor.h"
#include "outside/Util/ExpressionEval.h"

#include <memory>

// Names in expressions are number variables: the thread's locals first, then the globals.
class CTestExpressionProcessor : public Game::IExpressionProcessor, public Util::IExpressionEvalSink
{
public:
    CTestExpressionProcessor() : m_pEval(Util::IExpressionEval::CreateExpressionEval(this))
    {
        m_pEval->AddRef();
        Game::g_pExpressionProcessor = this;
    }
    ~CTestExpressionProcessor()
    {
        // Cleared, not restored: with two processors alive, the end of either leaves none
        // installed.
        Game::g_pExpressionProcessor = nullptr;
        m_pEval->Release();
    }

    void Destroy() override {}
    Util::IExpressionEval* GetExpressionEval() override { return m_pEval; }
    bool ResolveKind(Game::SMissionVariable& var, int nKind, const Base::CString& strName,
                     Game::CActionListThread* pThread, bool bReport) override
    {
        // On a kind mismatch the result is false, but var has already been overwritten with the
        // variable found.
        return Resolve(var, strName, pThread, bReport) && var.nKind == nKind;
    }
    bool Resolve(Game::SMissionVariable& var, const Base::CString& strName, Game::CActionListThread* pThread,
                 bool) override
    {
        // A local hides a global of the same name; without a thread only globals are searched.
        Game::SMissionVariable* p = pThread ? pThread->FindLocal(strName) : nullptr;
        if (!p)
            p = Game::FindGlobal(strName);
        if (p)
            var = *p;
        return p != nullptr;
    }

    void GetTokenCallback(Util::STokenCallback& callback) override
    {
        // Stored as this exact class because the callback casts the void pointer back to it; a
        // pointer to one of the two bases would not survive that cast.
        callback.pUser = this;
        // Resolve is virtual, so a derived processor's lookup applies here too. A variable that
        // exists but is not a number also ends as an unknown token, with value 0.
        callback.pfnEvaluate = [](void* pUser, const char* pszToken, void* pContext, int* pError) {
            Game::SMissionVariable var;
            Base::CString strName;
            strName.SetFromAnsi(pszToken, true);
            if (static_cast<CTestExpressionProcessor*>(pUser)->Resolve(
                    var, strName, static_cast<Game::CActionListThread*>(pContext), false) &&
                var.nKind == Game::MV_NUMBER)
                return var.dValue;
            *pError = Util::EVAL_UNKNOWN_TOKEN;
            return 0.0;
        };
    }
    void OnExpressionCreated(Util::IExpression*) override {}
    void ClearExpressions() override {}

private:
    Util::IExpressionEval* m_pEval;
};

// A linked list from the inside of an "actions" element.
inline std::unique_ptr<Game::CActionList> ReadLinkedList(const std::string& strActions)
{
    // The text goes in unescaped, so it must already be well-formed XML.
    std::string strDocument = "<root><actions>" + strActions + "</actions></root>";
    Base::CInBuffer buffer(strDocument.data(), int(strDocument.size()));
    std::unique_ptr<Bedrox::IXmlRead> pReader(
        Bedrox::IXmlRead::Create(buffer, Bedrox::g_pXmlReadSink_DoNothingOnErrors, u"test.xml"));
    Game::BuildActionCatalogue();
    auto pList = std::make_unique<Game::CActionList>(*pReader, u"main");
    pList->Link();
    return pList;
}
