// Tech sources and tech users. A source (a research building, a tech drop, the mission action
// that gives techs, a fixed stand-alone source) holds credit per technology and offers a level;
// a user (the part of units, towers and fountains that holds techs) holds a level per tech.
// Giving moves credit from a source to a user's level along the tech's value curve and limits.
//
//   source.AddTech(GT_TELEPORT, 2.5f);
//   source.GiveTech(user, GT_TELEPORT, false, 1);   // one level, 1.5 credit left (cost 1)
#pragma once

#include "Game/World/MapObjType.h"
#include "GameBase/GameObj.h"
#include "GameBase/GameTech.h"
#include "base/Hash.h"
#include "base/Smart.h"
#include "base/Stack.h"

namespace Base
{
class CInStream;
class COutStream;
} // namespace Base

namespace Game
{

class CMiniTechSummary;
class CTechDesign;
class CTechSummary;
class CTechUser;

// The token a source hands to users with every change it makes.
struct STechSourceCredit : public Base::CRefCounted
{
    ~STechSourceCredit() override;
    Base::TList<CTechUser> m_aUsers;
};

// What a user is told when one of its techs changes.
struct STechChange
{
    enum REASON
    {
        TR_LOADED = 4,
    };
    int nReason = 0;
    GAME_TECH tech = GT_UNKNOWN;
    STechSourceCredit* pCredit = nullptr;
    float fNewLevel = 0.0f;
};

class CTechSource
{
public:
    struct SEntry
    {
        GAME_TECH tech = GT_UNKNOWN;
        CTechDesign* pDesign = nullptr;
        float fCredit = 0.0f;
    };

    CTechSource();
    virtual ~CTechSource();
    CTechSource(const CTechSource&) = delete;
    CTechSource& operator=(const CTechSource&) = delete;

    // The mission action's source takes the amount as credit; the others ignore it.
    virtual void ReceiveTech(GAME_TECH, float) {}
    virtual bool GivesFreely(const CTechUser& user) const = 0;
    virtual CGameObj* GetGameObj() { return nullptr; }

    // Detaches, destroys and frees a source.
    static void DestroyTechSource(CTechSource* pSource);

    void AddTech(GAME_TECH tech, float fAmount);
    bool HasTech(GAME_TECH tech) const;
    bool IsSpent() const;
    const Base::TStack<SEntry>& GetCredits() const { return m_aCredits; }
    float GetLevel() const { return m_fLevel; }
    CTechSummary* GetTechSummary() const { return m_pTechSummary; }

    bool GiveTech(CTechUser& user, GAME_TECH tech, bool bFullLevels, int nReason);
    // What giving would be worth to the user; the level and cap are worked out here.
    float ValueOfGiving(CTechUser& user, GAME_TECH tech, float fUserLevel, float fCap, bool bFullLevels);

    void AttachTechSummary(CTechSummary* pSummary);
    void SetLevelAndAttach(float fLevel, CTechSummary* pSummary);
    void DetachTechSummary();
    void RemoveFromTechSummary() { DetachTechSummary(); }

private:
    float Give(CTechUser& user, GAME_TECH tech, bool bValueOnly, bool bFullLevels, int nReason);

    Base::TStack<SEntry> m_aCredits;
    STechSourceCredit* m_pCredit = nullptr;
    CTechSummary* m_pTechSummary = nullptr;

protected:
    float m_fLevel = 1.0f;
};

class CTechUser
{
public:
    struct SEntry
    {
        GAME_TECH tech = GT_UNKNOWN;
        float fLevel = 0.0f;
        float fUnits = 0.0f; // credit spent on it
    };

    CTechUser() = default;
    virtual ~CTechUser() = default;

    virtual void FillMiniTechSummary(CMiniTechSummary* pSummary);
    virtual bool AcceptsTech(GAME_TECH tech) = 0;
    virtual void OnTechChanged(const STechChange& change) = 0;

    float GetTechLevel(GAME_TECH tech) const;
    float GetBuildingTechLevel(MO_TYPE type) const;
    SEntry* FindEntry(GAME_TECH tech) { return m_mapTechs.Find(tech); }
    SEntry* AddEntry(GAME_TECH tech);
    Base::THashMap<SEntry, GAME_TECH>& GetTechs() { return m_mapTechs; }
    bool HasDroppableTech();
    bool RemoveTechCredit(GAME_TECH tech, int nReason);
    void RemoveAllTechs(int nReason);
    void SaveTechs(Base::COutStream& stream);
    // False for a bad entry (unknown tech, negative or not-a-number values, short data).
    bool LoadTechs(Base::CInStream& stream);
    void SetTechUsageScore(float f) { m_fTechUsageScore = f; }
    float GetTechUsageScore() const { return m_fTechUsageScore; }

private:
    Base::THashMap<SEntry, GAME_TECH> m_mapTechs;
    float m_fTechUsageScore = 1.0f;
};

// The tech user of units and buildings: a change is applied by the kind that holds it.
class CGameTechUser : public CTechUser
{
public:
    void OnTechChanged(const STechChange& change) override;
    virtual void OnTechApplied(const STechChange& change) = 0;
    // Called by the load code of fountains and attackers after loading.
    void OnLoaded() {}
};

// A fixed stand-alone source that gives freely.
class CDummyTechSource : public CTechSource, public CGameObj
{
public:
    static CDummyTechSource* Create(float fLevel = 1.0f, CTechSummary* pSummary = nullptr);

    bool GivesFreely(const CTechUser&) const override { return true; }
    CGameObj* GetGameObj() override { return this; }
    Base::CString GetDescription() const override { return CGameObj::GetDescription(); }
    // Detaches the source, then flags it for deletion.
    void Destroy() override;

private:
    CDummyTechSource() = default;
};

} // namespace Game
