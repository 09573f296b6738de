/*
 * Checks three kinds of lifetime link: counted references that delete their object, back pointers
 * that go null when their target dies, and event holders that stop calling a dead target. Inner
 * blocks set the moment of destruction, and whatever is examined afterwards is declared outside
 * them. SShared reports its deletion through a flag, while STarget records the calls it gets.
 */
#include "base/Smart.h"
#include "base/Stack.h"

#include "ContainerTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using Base::CBackPtrObj;
using Base::CRefCounted;
using Base::TBackPtr;
using Base::TEventHolder;
using Base::TRef;
using ContainerTest::CAssertCapture;

namespace
{

// The flag belongs to the test and must outlive the object, since the destructor writes through
// it.
struct SShared : CRefCounted
{
    bool* pbDeleted;
    explicit SShared(bool* pb) : pbDeleted(pb) {}
    ~SShared() override { *pbDeleted = true; }
};

struct STarget : CBackPtrObj, CRefCounted
{
    std::vector<int> anCalls;
    void OnEvent() { anCalls.push_back(1); }
    // Records the blob's size, so the test can tell that the argument itself arrived: a blob of 3
    // logs 3, while OnEvent logs 1.
    void OnData(Base::TBlob<char>& blob) { anCalls.push_back(blob.Size()); }
    int Answer() { return 42; }
};

struct STile
{
    int n;
};

} // namespace

TEST(Ref, LastReferenceDeletesAndSelfAssignmentKeepsAlive)
{
    bool bDeleted = false;
    {
        TRef<SShared> r1(new SShared(&bDeleted));
        EXPECT_EQ(r1->m_cRef, 1);
        // The count is 1 here, so releasing the old pointer before adding a reference to the new
        // one would delete the very object being assigned.
        r1 = r1.Get();
        EXPECT_FALSE(bDeleted);
        {
            TRef<SShared> r2 = r1;
            EXPECT_EQ(r1->m_cRef, 2);
        }
        EXPECT_FALSE(bDeleted);
    }
    EXPECT_TRUE(bDeleted);
}

TEST(Ref, DeletingAnObjectStillReferencedIsAsserted)
{
    CAssertCapture asserts;
    bool bDeleted = false;
    SShared* p = new SShared(&bDeleted);
    // This reference is never released, so the count is still positive when delete runs the
    // destructor.
    p->AddRef();
    delete p;
    EXPECT_TRUE(asserts.Saw("m_cRef <= 0"));
}

// A walk over a shared list holds the list: it is deleted only after the walk has left it.
TEST(Ref, SharedListOutlivesItsLastOwnerWhileWalked)
{
    using TTileList = Base::TRefCounted<Base::TList<STile>>;
    // The list takes the addresses of these tiles, so they are declared ahead of it and outlive
    // it.
    STile a{1}, b{2};
    TRef<TTileList> rList = TRef<TTileList>::Create();
    ASSERT_TRUE(rList);
    EXPECT_EQ(rList->m_cRef, 1);
    rList->Add(&a);
    rList->Add(&b);
    std::vector<int> an;
    {
        // The iterator adds a reference of its own, taking the count from 1 to 2; clearing rList
        // brings it back to 1, and the end of the block gives up the last one.
        Base::TSharedListItr<STile> it(rList);
        EXPECT_EQ(rList->m_cIterators, 1);
        EXPECT_EQ(rList->m_cRef, 2);
        rList = nullptr; // the walk keeps the list alive
        for (STile* p = it.Current(); p; p = it.Next())
            an.push_back(p->n);
    }
    EXPECT_EQ(an, (std::vector<int>{1, 2}));
}

TEST(BackPtr, ClearedWhenTheTargetDies)
{
    // Two pointers to one target show that its death clears its whole list of back pointers, not
    // just one entry.
    TBackPtr<STarget> bp1, bp2;
    {
        STarget target;
        bp1.Set(&target);
        bp2.Set(&target);
        EXPECT_EQ(bp1.Get(), &target);
        EXPECT_FALSE(target.m_backPtrs.IsEmpty());
    }
    EXPECT_EQ(bp1.Get(), nullptr);
    EXPECT_EQ(bp2.Get(), nullptr);
    EXPECT_FALSE(bp1.IsLinked());
}

TEST(BackPtr, ABackPointerThatGoesLeavesItsTargetsList)
{
    STarget target;
    {
        TBackPtr<STarget> bp(&target);
    }
    EXPECT_TRUE(target.m_backPtrs.IsEmpty());
    TBackPtr<STarget> bp(&target);
    // Clearing from the target's side works while the target is still alive.
    target.ClearBackPtrs();
    EXPECT_EQ(bp.Get(), nullptr);
}

TEST(BackPtr, SettingWhileLinkedIsAssertedAndKeepsTheOldTarget)
{
    CAssertCapture asserts;
    STarget a, b;
    TBackPtr<STarget> bp(&a);
    // A linked back pointer keeps its target and b's list stays empty. Moving it to another target
    // takes Clear first, then Set.
    bp.Set(&b);
    EXPECT_TRUE(asserts.Saw("!m_pFastList"));
    EXPECT_EQ(bp.Get(), &a);
    EXPECT_TRUE(b.m_backPtrs.IsEmpty());
    bp.Clear();
    bp.Set(&b);
    EXPECT_EQ(bp.Get(), &b);
}

TEST(EventInvoker, CallsTheTargetWhileItLives)
{
    TEventHolder<Base::TEventSink<void>> onEvent;
    TEventHolder<Base::TEventSink<Base::TBlob<char>&>> onData;
    TEventHolder<Base::TEventSink_Ret<int>> answer;
    {
        STarget target;
        onEvent.Create(&target, &STarget::OnEvent);
        onData.Create(&target, &STarget::OnData);
        answer.Create(&target, &STarget::Answer);
        EXPECT_EQ(onEvent.GetInvoker()->m_cRef, 1);
        EXPECT_TRUE(onEvent.Invoke());
        Base::TBlob<char> blob(3);
        EXPECT_TRUE(onData.Invoke(blob));
        // The holder's Invoke reports whether a call was made, so the method's own result is
        // fetched through the invoker.
        EXPECT_EQ(answer.GetInvoker()->Invoke(), 42);
        EXPECT_EQ(target.anCalls, (std::vector<int>{1, 3}));
    }
    EXPECT_FALSE(onEvent.IsValid());
    EXPECT_FALSE(onEvent.Invoke()); // the target has gone: no call
}
