// Seeded scripts of adds and removes whose visiting orders are folded into checksums and
// compared with small reference models written from the ordering rules alone: slots are
// handed out from a last-in-first-out free stack, growth puts the lowest new slot on top, a
// rebuild keeps slot order, and among equal keys the one linked into its chain last is
// found first (a rebuild links in ascending slot order).
#include "base/Array.h"
#include "base/Hash.h"
#include "outside/Base/Crc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace
{

// The script's own generator, so the test depends on nothing else of Base.
class CXorShift
{
public:
    explicit CXorShift(uint32_t nSeed) : m_n(nSeed) {}
    uint32_t Next()
    {
        m_n ^= m_n << 13;
        m_n ^= m_n >> 17;
        m_n ^= m_n << 5;
        return m_n;
    }

private:
    uint32_t m_n;
};

class CChecksum
{
public:
    void Fold(int a, int b)
    {
        int an[2] = {a, b};
        m_nCrc = Base::MemoryCRC_Continue(m_nCrc, an, int(sizeof(an)));
    }
    uint32_t m_nCrc = 0;
};

// Slots with a free stack, as the rules describe them.
class CSlotModel
{
public:
    struct SSlot
    {
        bool bUsed = false;
        int nKey = 0;
        int nValue = 0;
        uint64_t nLinkStamp = 0;
    };

    int Add(int nValue, int nKey)
    {
        if (m_anFree.empty())
            Grow();
        int iSlot = m_anFree.back();
        m_anFree.pop_back();
        m_aSlots[size_t(iSlot)] = {true, nKey, nValue, ++m_nStamp};
        return iSlot;
    }

    void Free(int iSlot)
    {
        m_aSlots[size_t(iSlot)].bUsed = false;
        m_anFree.push_back(iSlot);
    }

    // The entry Find would return: the one linked last among equal keys.
    int FindKey(int nKey) const
    {
        int iBest = -1;
        for (size_t i = 0; i < m_aSlots.size(); ++i)
            if (m_aSlots[i].bUsed && m_aSlots[i].nKey == nKey &&
                (iBest < 0 || m_aSlots[i].nLinkStamp > m_aSlots[size_t(iBest)].nLinkStamp))
                iBest = int(i);
        return iBest;
    }

    // Cuts the slots off at c and restacks the free ones, lowest on top.
    void Shrink(size_t c)
    {
        m_aSlots.resize(c);
        m_anFree.clear();
        for (size_t i = c; i-- > 0;)
            if (!m_aSlots[i].bUsed)
                m_anFree.push_back(int(i));
    }

    std::vector<SSlot> m_aSlots;

private:
    // Full, so every slot is used: the rebuild relinks them in ascending slot order.
    void Grow()
    {
        size_t cOld = m_aSlots.size();
        for (SSlot& slot : m_aSlots)
            slot.nLinkStamp = ++m_nStamp;
        m_aSlots.resize(std::max<size_t>(16, 2 * cOld));
        for (size_t i = m_aSlots.size(); i-- > cOld;)
            m_anFree.push_back(int(i));
    }

    std::vector<int> m_anFree;
    uint64_t m_nStamp = 0;
};

constexpr int c_cSteps = 10000;

} // namespace

TEST(HashGolden, MapOfIntsVisitsInTheOrderTheRulesGive)
{
    Base::THashMap<int, int> map;
    CSlotModel model;
    CChecksum crcMap, crcModel;
    CXorShift rng(20261215);

    for (int nStep = 0; nStep < c_cSteps; ++nStep)
    {
        uint32_t nOp = rng.Next() % 10;
        int nKey = int(rng.Next() % 400);
        if (nOp < 6)
        {
            map.Add(nStep, nKey);
            model.Add(nStep, nKey);
        }
        else if (nOp < 9)
        {
            int iSlot = model.FindKey(nKey);
            int nValue = -1;
            ASSERT_EQ(map.Remove(nKey, &nValue), iSlot >= 0);
            if (iSlot >= 0)
            {
                EXPECT_EQ(nValue, model.m_aSlots[size_t(iSlot)].nValue);
                model.Free(iSlot);
            }
        }
        else // a walk that removes every entry of one key class as it goes
        {
            int nClass = int(rng.Next() % 7);
            for (Base::THashMap<int, int>::Itr it(map); int* p = it.Current(); it.Next())
                if (*p % 7 == nClass)
                    it.Remove();
            for (size_t i = 0; i < model.m_aSlots.size(); ++i)
                if (model.m_aSlots[i].bUsed && model.m_aSlots[i].nValue % 7 == nClass)
                    model.Free(int(i));
        }
        if (nStep % 100 == 99)
        {
            for (Base::THashMap<int, int>::Itr it(map); int* p = it.Current(); it.Next())
                crcMap.Fold(*p, *it.CurrentKey());
            for (const CSlotModel::SSlot& slot : model.m_aSlots)
                if (slot.bUsed)
                    crcModel.Fold(slot.nValue, slot.nKey);
        }
    }
    EXPECT_EQ(crcMap.m_nCrc, crcModel.m_nCrc);
    EXPECT_EQ(map.Capacity(), int(model.m_aSlots.size()));
}

TEST(HashGolden, FreeListArrayHandsOutInTheOrderTheRulesGive)
{
    Base::TFreeListArray<int> array;
    CSlotModel model;
    CChecksum crcArray, crcModel;
    CXorShift rng(4242);

    for (int nStep = 0; nStep < c_cSteps; ++nStep)
    {
        uint32_t nOp = rng.Next() % 10;
        if (nOp < 6 || array.Count() == 0)
        {
            array.Add(nStep);
            model.Add(nStep, 0);
        }
        else if (nOp < 9) // remove the r-th used slot
        {
            int r = int(rng.Next() % uint32_t(array.Count()));
            Base::TFreeListArray<int>::Itr it(array.m_array);
            while (r-- > 0)
                it.Next();
            int iSlot = it.Index();
            ASSERT_TRUE(model.m_aSlots[size_t(iSlot)].bUsed);
            array.Remove(iSlot);
            model.Free(iSlot);
        }
        else if (nStep % 9 == 0 && array.Size() >= 32) // shrink to half
        {
            array.SetSize(array.Size() / 2);
            model.Shrink(size_t(array.Size()));
        }
        if (nStep % 100 == 99)
        {
            for (Base::TFreeListArray<int>::Itr it(array.m_array); int* p = it.Current(); it.Next())
                crcArray.Fold(it.Index(), *p);
            for (size_t i = 0; i < model.m_aSlots.size(); ++i)
                if (model.m_aSlots[i].bUsed)
                    crcModel.Fold(int(i), model.m_aSlots[i].nValue);
        }
    }
    EXPECT_EQ(crcArray.m_nCrc, crcModel.m_nCrc);
    EXPECT_EQ(array.Size(), int(model.m_aSlots.size()));
}
