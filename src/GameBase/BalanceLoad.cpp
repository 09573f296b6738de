// The frame of the balance load: choosing the source, the part tags and the file CRC, the parts,
// the build plans, and the end of the load.
#include "GameBase/Balance.h"
#include "GameBase/BalanceFile.h"
#include "GameBase/MissionBalanceSink.h"

#include "Bedrox/File.h"

namespace Game
{

namespace
{

constexpr int c_cValueParts = 7;

} // namespace

void SBalance::Load()
{
    if (m_bInitialized)
        return;

    Base::CAnsiString strFileText;
    Base::CString strSource;
    if (BeginBinaryMode())
        strSource = u"replay file";
    else if (m_psinkMission)
    {
        strSource = u"map file";
        if (m_psinkMission->HasBalanceFile())
        {
            Bedrox::CInFile file(m_psinkMission->GetBalanceFileBuffer(), true);
            strFileText = file.LoadAsAnsiString();
        }
    }
    if (!IsBinaryMode() && strFileText.IsEmpty())
    {
        Bedrox::CInFile file;
        OpenBalanceFile(file, &strSource, true);
        strFileText = file.LoadAsAnsiString();
    }

    if (!CheckPartTag())
        return;
    ReadFileCrc();
    for (int iPart = 1; iPart <= c_cValueParts; ++iPart)
    {
        ReadValuePart(iPart, strFileText, strSource);
        if (!CheckPartTag())
            return;
    }
    ReadBuildPlans(strFileText, strSource);
    if (!CheckPartTag())
        return;

    for (SStructureBalance& structure : m_aStructures)
        structure.ticksBuildTimeCurrent = structure.ticksBuildTime;
    EndBinaryMode();
    m_bInitialized = true;
}

void SBalance::ReadValuePart(int iPart, const Base::CAnsiString& strFileText, const Base::CString& strSource)
{
    if (iPart == 4)
        WriteBuiltInStructureValues([&](BUILT_IN_READ step)
                                    { ReadBuiltInStructureKeys(step, strFileText, strSource); });
}

void SBalance::ReadBuiltInStructureKeys(BUILT_IN_READ step, const Base::CAnsiString& strFileText,
                                        const Base::CString& strSource)
{
    auto block = [&](const char* pszName) { return Base::CSettingsBlock(pszName, strFileText, strSource); };
    const float fHitPointFactor = fGlobalHitPointModifierStructures;
    switch (step)
    {
    case BIR_STEEP_ROADS:
    {
        Base::CSettingsBlock steepRoads = block("STEEP_ROADS");
        ticksSteepRoadSegment = ReadInt(steepRoads, "TimePerSegment");
        break;
    }
    case BIR_HUT:
    {
        Base::CSettingsBlock hut = block("HUT");
        SStructureBalance& record = GetStructure(MO_HUT);
        record.nPeople = ReadIntMin(hut, "PeopleAtStart", -1);
        record.fHitPoints = ReadFloatMin(hut, "HitPoints", 1.0f) * fHitPointFactor;
        break;
    }
    case BIR_SITES:
    {
        const struct
        {
            const char* pszSection;
            MO_TYPE type;
        } aSites[] = {{"GAS_SITE", MO_GAS_SITE},
                      {"METAL_SITE", MO_PRECIOUS_METAL_SITE},
                      {"TOXIC_SITE", MO_TOXIC_WASTE_SITE},
                      {"SUPER_TOXIC_SITE", MO_SUPER_TOXIC_SITE}};
        for (const auto& site : aSites)
        {
            Base::CSettingsBlock section = block(site.pszSection);
            GetStructure(site.type).fHitPoints = ReadFloatMin(section, "HitPoints", 1.0f) * fHitPointFactor;
        }
        break;
    }
    }
}

} // namespace Game
