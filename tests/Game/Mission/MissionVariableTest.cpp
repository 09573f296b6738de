#include "Game/Mission/MisEntity.h"
#include "Game/Mission/MissionVariable.h"
#include "Game/Mission/Region.h"
#include "Mission/MissionTestSupport.h"

#include <gtest/gtest.h>

namespace
{

using Game::SMissionVariable;

class CTestRegion : public Game::IRegion
{
public:
    int GetIndex() const override { return 7; }
};

// An entity outside any game: a map object that is never placed. As every game object it starts
// with the game's own reference, which the game drops when it flags the object and flushes.
class CTestEntity final : public Game::CMisEntity
{
public:
    void Destroy() override {}
};

void LetTheGameGo(Game::CMisEntity* pEntity)
{
    pEntity->FlagForDeletion();
    Game::CGameObj::FlushGarbage();
}

class MissionVariable : public ::testing::Test
{
protected:
    void TearDown() override { Game::ClearGlobals(); }
};

TEST_F(MissionVariable, EntityAndRegionValuesHoldTheirObjectAliveUntilReleased)
{
    Base::TRef<Game::CMisEntity> rEntity(new CTestEntity);
    LetTheGameGo(rEntity.Get());
    Base::TRef<CTestRegion> rRegion(new CTestRegion);
    {
        SMissionVariable varEntity(rEntity.Get(), u"e", nullptr);
        SMissionVariable varRegion(rRegion.Get(), u"r", nullptr);
        EXPECT_EQ(rEntity->m_cRef, 2);
        EXPECT_EQ(rRegion->m_cRef, 2);
        SMissionVariable varCopy(varEntity);
        EXPECT_EQ(rEntity->m_cRef, 3);
        varCopy.SetEntity(rEntity.Get()); // the same entity again keeps it
        EXPECT_EQ(rEntity->m_cRef, 3);
        varCopy = varRegion; // drops the entity, takes the region
        EXPECT_EQ(rEntity->m_cRef, 2);
        EXPECT_EQ(rRegion->m_cRef, 3);
        varCopy.SetKind(Game::MV_PLAYER); // a kind change drops the reference, the value stays
        EXPECT_EQ(rRegion->m_cRef, 2);
        varCopy.Release();
        EXPECT_EQ(rRegion->m_cRef, 2);
    }
    EXPECT_EQ(rEntity->m_cRef, 1);
    EXPECT_EQ(rRegion->m_cRef, 1);

    // The variable alone keeps the entity after the game lets go of it.
    Game::CMisEntity* pEntity = new CTestEntity;
    SMissionVariable var;
    var.SetEntity(pEntity);
    EXPECT_EQ(pEntity->m_cRef, 2);
    LetTheGameGo(pEntity);
    EXPECT_EQ(pEntity->m_cRef, 1);
    var.SetNumber(2.0); // the last reference: ASan sees the delete
    EXPECT_EQ(var.nKind, Game::MV_NUMBER);
}

TEST_F(MissionVariable, EqualsComparesKindAndValue)
{
    Base::TRef<Game::CMisEntity> rEntity(new CTestEntity);
    LetTheGameGo(rEntity.Get());
    SMissionVariable three(u"a", 3.0, nullptr);
    SMissionVariable otherThree(u"b", 3.0, nullptr);
    SMissionVariable four(u"a", 4.0, nullptr);
    SMissionVariable entity(rEntity.Get(), u"a", nullptr);
    SMissionVariable nullEntity(static_cast<Game::CMisEntity*>(nullptr), u"a", nullptr);
    SMissionVariable none;
    EXPECT_TRUE(three.Equals(otherThree));
    EXPECT_FALSE(three.Equals(four));
    EXPECT_FALSE(none.Equals(none));
    EXPECT_TRUE(entity.Equals(SMissionVariable(entity)));
    EXPECT_FALSE(entity.Equals(nullEntity));
    SMissionVariable zero(u"z", 0.0, nullptr);
    EXPECT_FALSE(zero.Equals(nullEntity)); // the same 8 bytes, another kind
    EXPECT_TRUE(nullEntity.IsNull());
    EXPECT_FALSE(zero.IsNull());
    EXPECT_FALSE(none.IsNull());
    EXPECT_EQ(std::u16string(SMissionVariable::GetKindName(Game::MV_REGION)), u"region");
    EXPECT_EQ(std::u16string(SMissionVariable::GetKindName(9)), u"unknown");
}

TEST_F(MissionVariable, GlobalsAreReplacedByNameAndTypedLookUpsWarnOnAnotherKind)
{
    CMissionMessageRecorder messages;
    Game::SetGlobal(SMissionVariable(u"count", 1.0, nullptr));
    Game::SetGlobal(SMissionVariable(u"count", 5.0, nullptr));
    ASSERT_NE(Game::FindGlobal(u"count"), nullptr);
    EXPECT_EQ(Game::FindGlobal(u"count")->dValue, 5.0);
    EXPECT_NE(Game::FindGlobal(u"count", Game::MV_NUMBER, true), nullptr);
    EXPECT_EQ(Game::FindGlobal(u"count", Game::MV_PLAYER, false), nullptr);
    EXPECT_TRUE(messages.m_aMessages.empty());
    EXPECT_EQ(Game::FindGlobal(u"count", Game::MV_PLAYER, true), nullptr);
    EXPECT_EQ(Game::FindGlobal(u"missing", Game::MV_PLAYER, true), nullptr);
    EXPECT_EQ(messages.Texts(), (std::vector<std::string>{"count is not the expected variable type"}));
    Game::ClearGlobals();
    EXPECT_EQ(Game::FindGlobal(u"count"), nullptr);
}

} // namespace
