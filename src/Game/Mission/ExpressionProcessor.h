// The game's side of mission expressions: the meaning of every name in them. One processor
// exists per mission, reachable through g_pExpressionProcessor while it lives.
//
// A name is a dotted path resolved step by step from the root: the thread's locals (and its
// parents'), the globals and the registered mission objects ("player.1"), then the variables of
// the object reached so far, then the getters of that object's kind, the constants
// ("entity.type.wall") and the global getters ("math.sqrt(16)", "game.time").
//
//   Game::CExpressionProcessor* p = Game::CExpressionProcessor::Create();  // at mission load
//   Game::SMissionVariable var;
//   if (p->Resolve(var, u"this.team", pThread, true)) ...
//   p->Destroy();
#pragma once

#include "Game/Mission/MissionVariable.h"
#include "base/List.h"

#include <cstdint>

namespace Util
{
class IExpression;
class IExpressionEval;
class IExpressionEvalSink;
} // namespace Util

namespace Game
{

class CActionListThread;
class CMisObject;

class IExpressionProcessor
{
public:
    virtual void Destroy() = 0;
    // The evaluator that mission expressions are compiled over.
    virtual Util::IExpressionEval* GetExpressionEval() = 0;
    // The variable of that kind that the name designates in the thread's scope, with warnings
    // when bReport is set; a variable of an object kind holding no object takes the kind asked.
    virtual bool ResolveKind(SMissionVariable& var, int nKind, const Base::CString& strName,
                             CActionListThread* pThread, bool bReport) = 0;
    virtual bool Resolve(SMissionVariable& var, const Base::CString& strName, CActionListThread* pThread,
                         bool bReport) = 0;

protected:
    ~IExpressionProcessor() = default;
};

extern IExpressionProcessor* g_pExpressionProcessor;

// What a getter and the resolver know of the token being resolved.
struct SGetTokenParams
{
    Base::CString strToken;
    int nError = 0; // 4 when the token cannot be evaluated
    CActionListThread* pThread = nullptr;
    uint8_t bReport = 0;
};

// The variables a player carries for scripts ("this.score" in a player's list).
CMisObject* GetPlayerVariables(CPlayer* pPlayer);
// Every player's variables go, when the mission ends.
void ClearPlayerVariables();

class CExpressionProcessor : public IExpressionProcessor
{
public:
    // Makes the processor and its tables and publishes it as g_pExpressionProcessor.
    static CExpressionProcessor* Create();

    virtual Util::IExpressionEvalSink* GetEvalSink() = 0;
    // "game.map.width": the played stage's side, once the mission has read it.
    virtual void SetMapWidth(int nWidth) = 0;
    virtual const Base::TList<Util::IExpression>& GetExpressionList() = 0;
    // The stored variable that the name designates, or null (with "unknown: %s" or "%s is a
    // property not a variable" when bReport is set).
    virtual SMissionVariable* FindVariable(const Base::CString& strName, CActionListThread* pThread, bool bReport) = 0;
    virtual bool Resolve(SMissionVariable& var, const Base::CString& strName, SGetTokenParams& params,
                         CActionListThread* pThread, bool bReport) = 0;
    using IExpressionProcessor::Resolve;

protected:
    ~CExpressionProcessor() = default;
};

} // namespace Game
