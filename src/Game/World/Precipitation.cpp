/*
 * Lays a regular grid of neutral objects over the map, keeps it for a randomised time, clears it,
 * waits and lays it again. The system hangs on the time line, and its object list tells which half
 * of the cycle is due: a trigger that finds it empty lays the grid, otherwise the trigger clears
 * it. Each object marks the rest of its block with links, which are destroyed along with it.
 */
#include "Game/World/Precipitation.h"

#include "Bedrox/Application.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/World/MapObjLink.h"
#include "Game/Players/Player.h"
#include "GameBase/TimeLine.h"
#include "outside/Base/Assert.h"

namespace Game
{

namespace
{

// The front end stops drawing the object.
void TellFrontEndOfRemoval(CPrecipitationImpl* pObj)
{
    if (g_psinkGFX)
        g_psinkGFX->OnPrecipitationRemoved(pObj);
}

class CPrecipitationSystem final : public ITriggerable
{
public:
    CPrecipitationSystem(int nSpacing, int ticksDuration, int ticksPause, float fRandomFactor)
        : m_nSpacing(nSpacing), m_ticksDuration(ticksDuration), m_ticksPause(ticksPause),
          m_fRandomFactor(fRandomFactor)
    {
    }
    ~CPrecipitationSystem() = default;

    void OnTriggered() override;
    Base::CString GetDescription() const override { return Base::CString(u"CPrecipitationSystem"); }
    void Clear();

    Base::TList<CPrecipitationImpl> m_aPrecipitation;

private:
    void LayGrid();
    // A draw of 0.25 on a base of 400 ticks gives 1.25 * 400 = 500; the fraction is cut off.
    int Delay(int ticksBase) const { return int((g_rng.Random(m_fRandomFactor) + 1.0f) * float(ticksBase)); }

    int m_nSpacing;
    int m_ticksDuration;
    int m_ticksPause;
    float m_fRandomFactor;
};

CPrecipitationSystem* s_pPrecipitationSystem = nullptr;

void CPrecipitationSystem::LayGrid()
{
    BASE_ASSERT(m_aPrecipitation.IsEmpty());
    // Points start half a spacing in: with a spacing of 16 on a map 64 wide, x is 8, 24, 40 and
    // 56. A spacing of 0 would never leave the loop; InitializePrecipitationSystem rules it out.
    for (int x = m_nSpacing / 2; x < g_nMapTileWidth; x += m_nSpacing)
        for (int y = m_nSpacing / 2; y < g_nMapTileHeight; y += m_nSpacing)
        {
            auto* pObj = new CPrecipitationImpl();
            pObj->Init(STileIndex(STilePos(x, y)), m_nSpacing);
            m_aPrecipitation.Add(pObj);
        }
}

void CPrecipitationSystem::Clear()
{
    for (int i = 0; i < m_aPrecipitation.Count(); ++i)
        m_aPrecipitation[i]->Destroy();
    m_aPrecipitation.RemoveAll();
}

void CPrecipitationSystem::OnTriggered()
{
    if (m_aPrecipitation.IsEmpty())
    {
        LayGrid();
        // Drawn even when no clearing is booked, so g_rng advances by one draw here with or
        // without a pause.
        const int ticks = Delay(m_ticksDuration);
        if (m_ticksPause > 0)
            AddToTimeLine(ticks);
        return;
    }
    Clear();
    AddToTimeLine(Delay(m_ticksPause));
}

} // namespace

PFN_PRECIPITATION_REMOVED g_pfnOnPrecipitationRemoved = &TellFrontEndOfRemoval;

void CPrecipitationImpl::Init(STileIndex ti, int nBlockSize)
{
    m_tickCreated = ITimeLine::Now();
    const SCreateParams params(MO_TYPE(121), ti, g_pNeutralPlayer);
    InitFromCreateParams(params);
    OnFinishMapObjInit(SFinishInitParams{&params, false});
    BASE_ASSERT(IsOnMap());
    const STilePos tpos = GetTilePos();
    // The block runs from the object's tile towards higher x and y in steps of 4: a size of 16
    // gives offsets 0, 4, 8 and 12 each way, so 15 links beside the object itself, fewer at the
    // map's edge.
    for (int dx = 0; dx < nBlockSize; dx += 4)
        for (int dy = 0; dy < nBlockSize; dy += 4)
        {
            const STilePos t(tpos.x + dx, tpos.y + dy);
            if ((dx == 0 && dy == 0) || !t.IsOnMap())
                continue;
            m_aLinks.Add(CreateMapObjLink(STileIndex(t), this));
        }
}

void CPrecipitationImpl::Destroy()
{
    FlagForDeletion();
    if (g_pfnOnPrecipitationRemoved)
        g_pfnOnPrecipitationRemoved(this);
    for (int i = 0; i < m_aLinks.Count(); ++i)
        m_aLinks[i]->Destroy();
    m_aLinks.RemoveAll();
    OnDestroy();
}

Base::CString CPrecipitationImpl::GetDescription() const
{
    const STilePos tpos = GetTilePos();
    const Base::CString strWhere =
        IsOnMap() ? Base::CString(40, u"(%d, %d)", tpos.x, tpos.y) : Base::CString(u"off map");
    return Base::CString(100, u"%s (%2x at %s)", GetMapObjName(GetType(), false).c_str(), GetId(),
                         strWhere.c_str());
}

void InitializePrecipitationSystem(int nSpacing, int ticksDuration, int ticksPause, float fRandomFactor)
{
    if (ticksDuration < 1 || nSpacing < 1 || (Bedrox::g_pApp && Bedrox::g_pApp->HasArg(u"-fastload")))
        return;
    BASE_ASSERT(s_pPrecipitationSystem == nullptr);
    if (s_pPrecipitationSystem)
        return;
    s_pPrecipitationSystem = new CPrecipitationSystem(nSpacing, ticksDuration, ticksPause, fRandomFactor);
    // Called directly instead of through the time line, so the first grid is laid at once.
    s_pPrecipitationSystem->OnTriggered();
}

void RemovePrecipitationSystem()
{
    CPrecipitationSystem* pSystem = s_pPrecipitationSystem;
    if (!pSystem)
        return;
    // Cleared first, so that GetPrecipitationObjects gives null while the objects are being
    // destroyed.
    s_pPrecipitationSystem = nullptr;
    pSystem->RemoveFromTimeLine();
    pSystem->Clear();
    delete pSystem;
}

const Base::TList<CPrecipitationImpl>* GetPrecipitationObjects()
{
    // Null without a system. The list is the system's own, so the pointer must not be used after
    // RemovePrecipitationSystem.
    return s_pPrecipitationSystem ? &s_pPrecipitationSystem->m_aPrecipitation : nullptr;
}

} // namespace Game
