#include "base/KnownCast.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace
{

// A source reached through a virtual base, and a target that only some kinds are, placed at a
// different offset in each kind.
struct IFace
{
    virtual ~IFace() = default;
};

struct CTarget
{
    virtual ~CTarget() = default;
    int nMark = 0;
};

template <int N> struct TKind : virtual IFace
{
    char achFill[N + 1] = {};
};

template <int N> struct TTargetKind : TKind<N>, CTarget
{
};

template <int... Ns> std::vector<std::unique_ptr<IFace>> MakeKinds(std::integer_sequence<int, Ns...>)
{
    std::vector<std::unique_ptr<IFace>> aObjects;
    (aObjects.push_back(std::make_unique<TKind<Ns>>()), ...);
    (aObjects.push_back(std::make_unique<TTargetKind<Ns>>()), ...);
    return aObjects;
}

} // namespace

// More kinds than the memo holds, each asked in turn and again: every answer is the cast's, the
// target's own address or null.
TEST(KnownCast, AnswersAsTheCastForEveryKindAskedAgainAndAgain)
{
    std::vector<std::unique_ptr<IFace>> aObjects = MakeKinds(std::make_integer_sequence<int, 12>());
    for (int nRound = 0; nRound < 3; ++nRound)
        for (size_t i = 0; i < aObjects.size(); ++i)
            for (size_t j : {i, i, aObjects.size() - 1 - i})
            {
                IFace* p = aObjects[j].get();
                EXPECT_EQ(Base::KnownCast<CTarget>(p), dynamic_cast<CTarget*>(p)) << j;
                EXPECT_EQ(Base::KnownCast<const CTarget>(static_cast<const IFace*>(p)), dynamic_cast<const CTarget*>(p));
            }
    EXPECT_EQ(Base::KnownCast<CTarget>(static_cast<IFace*>(nullptr)), nullptr);

    // Two objects of one kind: the remembered offset leads to each one's own target.
    TTargetKind<4> first;
    TTargetKind<4> second;
    first.nMark = 1;
    second.nMark = 2;
    EXPECT_EQ(Base::KnownCast<CTarget>(static_cast<IFace*>(&first))->nMark, 1);
    EXPECT_EQ(Base::KnownCast<CTarget>(static_cast<IFace*>(&second))->nMark, 2);
}
