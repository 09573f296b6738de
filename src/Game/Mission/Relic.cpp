/*
 * Makes neutral relics for three callers, which meet in CreateFromRecord, and takes a relic out of
 * the game when it is destroyed.
 */
#include "Game/Mission/Relic.h"

#include "Game/Players/Player.h"
#include "Game/StageData.h"

namespace Game
{

namespace
{

class CRelicImpl final : public CRelic
{
};

} // namespace

CRelic* CRelic::Create(STileIndex ti)
{
    return CreateFromRecord(SCreateParams(MO_RELIC, ti, g_pNeutralPlayer));
}

CRelic* CRelic::CreateFromRecord(const SCreateParams& params)
{
    CRelic* pRelic = new CRelicImpl();
    SCreateParams create = params;
    // Whatever type the record names, a relic is made; a record without a player gets the neutral
    // one.
    create.type = MO_RELIC;
    if (!create.pPlayer)
        create.pPlayer = g_pNeutralPlayer;
    pRelic->Init(create);
    return pRelic;
}

CMapObj* CRelic::CreateFromStage(const SStageLoadParams& params)
{
    SCreateParams create(MO_RELIC, params.ti, g_pNeutralPlayer);
    create.pLoadParams = params.pIn;
    return CreateFromRecord(create);
}

const Base::CString& CRelic::CarrierVariableName()
{
    static const Base::CString s_strName(u"relic");
    return s_strName;
}

void CRelic::Destroy()
{
    if (IsDestroyed())
        return;
    // Keeps the relic alive until the function returns, even if its carrier lets go of it in
    // DestroyCarried.
    Base::TRef<CMisEntity> rSelf = this;
    FlagForDeletion();
    DestroyCarried();
}

} // namespace Game
