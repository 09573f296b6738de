// The accuracy report: "report.txt", a table of every armed design's chance to hit small, medium
// and large ground targets at each range, stationary and moving, with target tracking and
// run-and-gun. The neutral player makes the units it measures at the map's centre.
#include "Game/Combat/AccuracyReport.h"

#include "Bedrox/Application.h"
#include "Bedrox/File.h"
#include "Game/Combat/Attacker.h"
#include "Game/Combat/Weapon.h"
#include "Game/Players/Player.h"
#include "Game/Units/Unit.h"
#include "Game/World/Coordinates.h"
#include "GameBase/Design.h"
#include "GameBase/GameTech.h"
#include "GameBase/TechSource.h"
#include "GameBase/UnitType.h"
#include "outside/Base/Assert.h"

#include <cwctype>

namespace Game
{

namespace
{

// The Fire Truck and the Karkino are armed only with Capture and Acid Bomb: a temporary source
// gives both at level 1.
void GiveReportTechs(CUnit& unit)
{
    // The source lives only for this call. Both techs are added and given to whichever of the two
    // units is passed in, so the caller need not say which one it holds.
    CDummyTechSource* pSource = CDummyTechSource::Create(1.0f);
    for (GAME_TECH tech : {GT_FIRETRUCK_CAPTURE, GT_KARKINO_ACID})
    {
        pSource->AddTech(tech, 1000.0f);
        pSource->GiveTech(unit, tech, false, 0);
    }
    // The source is gone before the caller measures the unit, so the table relies on the unit
    // keeping the techs it was given.
    pSource->Destroy();
}

// The default behind g_pfnAccuracyReportExit. Without an application object it does nothing and
// returns, so WriteAccuracyReport must not count on the program ending inside this call.
void ShowAndExit(const Base::CString& strText, const Base::CString& strCaption)
{
    if (Bedrox::g_pApp)
        Bedrox::g_pApp->MinimizeAndExit(strText, strCaption);
}

// The conditions of one section of a design's table: whether the target moves, whether the weapon
// tracks it, and the run-and-gun level, where 0 means that the shooter stands still.
struct SBlock
{
    bool bMoving;
    bool bTracking;
    int nRunAndGun;
};

// The order here is the order of the sections in the file. Tracking is listed only together with a
// moving target, and level 2 of run-and-gun only against a stationary one.
constexpr SBlock c_aBlocks[] = {
    {false, false, 0}, {true, false, 0}, {true, true, 0}, {false, false, 1}, {false, false, 2},
    {false, false, 3}, {true, false, 1}, {true, true, 1},  {true, true, 3},
};

// Writes text lines to a file it does not own: the caller opens the file, keeps it alive as long
// as the writer, and closes it.
class CReportWriter
{
public:
    explicit CReportWriter(Bedrox::COutFile& out) : m_out(out) {}
    // The line end is written as two explicit bytes, so it is the same whatever the platform's own
    // line end is. An empty string gives a blank line. The result of a write is not looked at
    // here; the caller learns of failures from CloseTry.
    void Line(const Base::CString& str)
    {
        const Base::CAnsiString narrow = str.ToUTF8();
        m_out.PutBytes(narrow.c_str(), narrow.Length());
        const char crlf[2] = {13, 10};
        m_out.PutBytes(crlf, 2);
    }

private:
    Bedrox::COutFile& m_out;
};

// Only the letters a to z are raised, by their distance from 'a'; digits, spaces and accented
// letters pass through unchanged. "Gat Car 2" becomes "GAT CAR 2".
Base::CString UpperName(const CDesign* pDesign)
{
    Base::CString str = pDesign->GetName();
    Base::CString strUpper;
    for (int i = 0; i < str.Length(); ++i)
    {
        const char16_t c = str[i];
        strUpper += Base::CString(32, u"%c", int(c >= u'a' && c <= u'z' ? c - u'a' + u'A' : c));
    }
    return strUpper;
}

// Writes a heading and one row per target size. The run-and-gun level, the tracking and the
// targets' moving flags are real state of the objects and stay set afterwards; since each block
// sets all three, nothing carries over from the block before.
void WriteBlock(CReportWriter& w, CAttacker* pArmed, CAttacker* const apTargets[3], const SBlock& block)
{
    CWeapon* pWeapon = pArmed->GetWeapon();
    w.Line(Base::CString());
    pWeapon->SetRunAndGunLevel(float(block.nRunAndGun));
    pWeapon->SetTargetTracking(block.bTracking);
    Base::CString strHead = block.nRunAndGun == 0 ? Base::CString(u"Stationary")
                                                  : Base::CString(32, u"Run-And-Gun (L%0.0f)", double(block.nRunAndGun));
    if (block.bTracking)
        strHead += Base::CString(u" (with TT)");
    strHead += Base::CString(block.bMoving ? u" vs Moving Target" : u" vs Stationary Target");
    strHead += Base::CString(u":");
    w.Line(strHead);
    // The labels are padded to six characters so that the columns of the three rows line up.
    const char16_t* apszLabels[3] = {u"Small:", u"Med:  ", u"Large:"};
    const float fMin = pWeapon->GetDesign()->m_fAttackMinRange;
    for (int t = 0; t < 3; ++t)
    {
        apTargets[t]->SetMoving(block.bMoving);
        Base::CString strRow;
        // One column for each whole range up to and including the weapon's own: a range of 4.5
        // gives the columns 1 to 4, a range below 1 gives none.
        for (int r = 1; float(r) <= pWeapon->GetRange(); ++r)
        {
            strRow += Base::CString(u"   ");
            // Below the minimum range a dash takes the place of the number. It is four characters
            // wide like the "%3s%%" below, which keeps the later columns in place.
            if (float(r) < fMin)
                strRow += Base::CString(u"  - ");
            else
            {
                // The chance is a fraction and is printed as a rounded percentage: 0.456 becomes "
                // 46%" and 1 becomes "100%".
                const float f = pWeapon->ChanceToHit(block.nRunAndGun >= 1, apTargets[t], float(r)) * 100.0f;
                const Base::CString strValue(32, u"%.0f", double(f));
                strRow += Base::CString(64, u"%3s%%", strValue.c_str());
            }
        }
        w.Line(Base::CString(apszLabels[t]) + strRow);
    }
}

} // namespace

PFN_SHOW_AND_EXIT g_pfnAccuracyReportExit = &ShowAndExit;

// Makes the three targets, writes the introduction, then a section for each armed design. Every
// path calls g_pfnAccuracyReportExit once, and the units made here are left standing on the map.
void WriteAccuracyReport(const Base::CString& strFile)
{
    STilePos tpos(g_nMapTileWidth / 2, g_nMapTileHeight / 2);
    BASE_ASSERT_TEXT(tpos.IsOnMap(), "IsOnMap()");
    const STileIndex ti(tpos);
    CPlayer* pNeutral = g_pNeutralPlayer;
    CAttacker* apTargets[3] = {nullptr, nullptr, nullptr};
    // The order small, medium, large must match the row labels in WriteBlock and the three size
    // lines of the introduction.
    CDesign* apDesigns[3] = {g_pdesignShotgun, g_pdesignGatCar, g_pdesignBasicTank};
    for (int i = 0; i < 3; ++i)
        if (pNeutral && apDesigns[i])
            apTargets[i] = pNeutral->CreateUnit(apDesigns[i], nullptr, ti);

    Bedrox::COutFile out;
    Base::CString strError;
    // The file is opened last in this chain, so a missing player or target leaves any earlier
    // report untouched. In that case strError is still empty and gets its own text below.
    if (!pNeutral || !apTargets[0] || !apTargets[1] || !apTargets[2] ||
        out.OpenTry(strFile, &strError, 0x10000, false) != Bedrox::FE_OK)
    {
        if (strError.IsEmpty())
            strError = Base::CString(u"the target units could not be made");
        g_pfnAccuracyReportExit(Base::CString(u"report.txt was was not created: ") + strError, Base::CString(u"Error"));
        return;
    }
    CReportWriter w(out);
    w.Line(Base::CString(u"This table is for attacks against ground targets of various sizes."));
    w.Line(Base::CString(128, u"Small units are radius of %0.0f.  This simulation uses a PK as the target.",
                         double(apTargets[0]->GetVulnerabilityRadius() * 100.0f)));
    w.Line(Base::CString(128, u"Medium units are radius of %0.0f.  This simulation uses a Gat Car.",
                         double(apTargets[1]->GetVulnerabilityRadius() * 100.0f)));
    w.Line(Base::CString(128, u"Large units are the %0.0f.  This simulation uses a Tank Car.",
                         double(apTargets[2]->GetVulnerabilityRadius() * 100.0f)));
    w.Line(Base::CString(u"Calculations assume weapon shots move at infinite speed,"));
    w.Line(Base::CString(u"and they dont account for special logic that some units have."));
    w.Line(Base::CString(u"For AOE weapons, direct hits do full damage, indirect hits do partial damage."));
    w.Line(Base::CString(u"The columns below show the hit chance at different ranges."));
    w.Line(Base::CString(u"The first column is for range of 1, the second for 2, and so on."));
    w.Line(Base::CString());

    Base::TList<CDesign> aDesigns;
    g_aDesigns.CopyToList(aDesigns);
    for (int i = 0; i < aDesigns.Count(); ++i)
    {
        CDesign* pDesign = aDesigns[i];
        // Designs without a weapon or without a positive build time are left out.
        if (!pDesign->HasWeapon() || pDesign->m_ticksBuildTime <= 0)
            continue;
        w.Line(UpperName(pDesign) + Base::CString(u":"));
        CUnit* pUnit = pNeutral->CreateUnit(pDesign, nullptr, ti);
        // This has to come before the weapon test, because these two have no weapon to measure
        // until they get their tech. A unit that could not be made or has no weapon keeps its
        // heading with no rows under it.
        if (pUnit && (pUnit->GetUnitType() == U_FIRE_TRUCK || pUnit->GetUnitType() == U_KARKINO))
            GiveReportTechs(*pUnit);
        if (pUnit && pUnit->GetWeapon())
            for (const SBlock& block : c_aBlocks)
                WriteBlock(w, pUnit, apTargets, block);
        w.Line(Base::CString());
    }
    // The success notice waits for the close, so a file that could not be written out in full is
    // reported as an error.
    const Bedrox::FILE_ERROR e = out.CloseTry();
    if (e != Bedrox::FE_OK)
        g_pfnAccuracyReportExit(Base::CString(u"report.txt was was not created: ") + Base::CString(u"the file could not be written"),
                                Base::CString(u"Error"));
    else
        g_pfnAccuracyReportExit(Base::CString(u"report.txt was created"), Base::CString(u"Notice"));
}

} // namespace Game
