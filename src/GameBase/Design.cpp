/*
 * Holds what a design is made of, gives it an id, and turns player-made designs into short text
 * codes and back. A design is filled in by InitFromSpec or field by field; RegisterWithNewId then
 * enters it in the shared tables, and SignalDelete takes it out of use. The text code is what gets
 * submitted, saved and loaded, and it carries neither id nor owner. OnPreInit derives orders, race
 * and names from the hull, weapon and parts, so those must be set first. The cost, space and
 * factory queries combine the design's own numbers with g_balance.
 */
#include "GameBase/Design.h"

#include "Bedrox/Keyboard.h"
#include "Game/Game.h"
#include "Game/GameSinks.h"
#include "Game/Movement/MoveEngine.h"
#include "Game/Players/Player.h"
#include "GameBase/Balance.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Trace.h"

#include <cctype>
#include <cmath>
#include <cstring>

namespace Game
{

// Finds a design by its id. An entry lasts from RegisterWithNewId to SignalDelete, so the id of a
// signalled design is no longer found.
Base::THashMap<CDesign*, int> g_mapDesigns(0, nullptr, 0.75f);
// The designs in use: registered and not yet signalled.
THashGame<CDesign> g_aDesigns;
// Every design that was given an id, default ones included. Unlike g_aDesigns it keeps a signalled
// design until the destructor runs.
THashGame<CDesign> g_aUserDesigns;
THashGame<CDesign> g_aDefaultDesigns;

namespace
{

// Channel 9 enters the game-state checksum: what is traced there is part of the game state.
constexpr int c_nChecksumChannel = 9;

// The id the next registration gets. It only counts up, apart from SetNextDesignId, so ids follow
// the order in which designs are registered.
int s_idNextDesign = 1;

struct SHullLetter
{
    char ch;
    U_TYPE type;
};
// Only these four hulls can be written as a design code; MakeSpecification asserts on any other.
const SHullLetter s_aHulls[] = {{'B', U_PROWLER_PEON}, {'P', U_PROWLER}, {'S', U_SCOOTER}, {'W', U_WARSHIP}};

struct SWeaponLetter
{
    char ch;
    W_TYPE type;
};
// None of these letters is also an option letter in InitFromSpec, which is how the second
// character of a code shows whether a weapon follows.
const SWeaponLetter s_aWeapons[] = {{'D', W_DRILL}, {'L', W_LASER}, {'M', W_MISSILE}};

// Indexed by WEAPON_SIZE, so the letters must stay in the order of that enum.
const char s_achSizes[WS_TOTAL] = {'S', 'M', 'L'};

char Upper(char ch)
{
    // The cast matters: toupper is undefined for a negative value, which a plain char above 127
    // can be.
    return char(std::toupper(static_cast<unsigned char>(ch)));
}

bool HullFromLetter(char ch, U_TYPE& type)
{
    for (const SHullLetter& hull : s_aHulls)
        if (hull.ch == Upper(ch))
        {
            type = hull.type;
            return true;
        }
    return false;
}

bool WeaponFromLetter(char ch, W_TYPE& type)
{
    for (const SWeaponLetter& weapon : s_aWeapons)
        if (weapon.ch == Upper(ch))
        {
            type = weapon.type;
            return true;
        }
    return false;
}

bool SizeFromLetter(char ch, WEAPON_SIZE& size)
{
    for (int i = 0; i < WS_TOTAL; ++i)
        if (s_achSizes[i] == Upper(ch))
        {
            size = WEAPON_SIZE(i);
            return true;
        }
    return false;
}

// Always returns false, so a parser can store the message and fail in one return statement. A
// caller that wants no message passes null.
bool SetError(Base::CString* pstrError, const Base::CString& str)
{
    if (pstrError)
        *pstrError = str;
    return false;
}

// 5 × round(x / 5); a NaN is an assertion.
int RoundToMultipleOf5(float x)
{
    // Converting a NaN to int is undefined, so it is caught before the cast.
    BASE_ASSERT(!std::isnan(x));
    // Halves go up: 12.5 gives 15, while 12 gives 10.
    return 5 * int(std::floor(x / 5.0f + 0.5f));
}

int RoundToInt(float x)
{
    return int(std::floor(x + 0.5f));
}

} // namespace

// Ids -----------------------------------------------------------------------------------------------

int CDesign::AllocateDesignId()
{
    return s_idNextDesign++;
}

void CDesign::SetNextDesignId(int id)
{
    s_idNextDesign = id;
}

int CDesign::PeekNextDesignId()
{
    return s_idNextDesign;
}

// Life ----------------------------------------------------------------------------------------------

CDesign::CDesign()
{
    Reset();
}

// A signalled design stays in the set of designs given an id until it is freed; it leaves the
// set here, so the set never holds a freed design (growing the set rehashes every member).
CDesign::~CDesign()
{
    g_aUserDesigns.Remove(this);
}

// The -1 values mark what is not set: no player made the design, and neither score has been given.
// GetTechUsageScore compares with exactly this -1.0f.
void CDesign::Reset()
{
    m_utype = U_UNKNOWN;
    m_race = RT_UNKNOWN;
    m_bPartUnnamed = m_bInvisibility = m_bDetector = m_bCloakProvider = m_bBuilder = false;
    m_bFurtherPart1 = m_bFurtherPart2 = m_bAntiMissile = m_bGravityWell = m_bSuperGunFlag = false;
    m_bBehaviour1 = m_bBehaviour2 = false;
    m_nClass = 1;
    m_pfnCreate = nullptr;
    m_nGasCost = m_nPrimaryCost = m_nPeopleCost = 0;
    m_nCountProduced = 1;
    m_ticksBuildTime = m_ticksBuildTime2 = m_ticksBuildTimeCurrent = 0;
    m_id = INVALID_DESIGN_ID;
    m_idPlayerMade = -1;
    m_nUnused3 = -1;
    m_fPopLimitScore = -1.0f;
    m_fTechUsageScore = -1.0f;
    m_nHotkey = c_nNoDesignHotkey;
    std::memset(m_abHotkeyModifiers, 0, sizeof(m_abHotkeyModifiers));
    m_bHasWeapon = false;
}

// May run once per design, as the first assertion checks. The weapon gets the id as well, so a
// weapon may be set before or after registration.
void CDesign::RegisterWithNewId()
{
    const int id = AllocateDesignId();
    BASE_ASSERT(INVALID_DESIGN_ID == m_id);
    BASE_ASSERT(INVALID_DESIGN_ID != id);
    BASE_ASSERT(g_mapDesigns.Find(id) == nullptr);
    m_id = id;
    m_weapon.m_id = id;
    g_aDesigns.Add(this);
    g_aUserDesigns.Add(this);
    g_mapDesigns.Add(this, id);
}

CDesign* CDesign::LookUpDesign(int id)
{
    CDesign** pp = g_mapDesigns.Find(id);
    return pp ? *pp : nullptr;
}

// Takes the design out of use without freeing it on the spot: it leaves the lookup tables, the
// graphics, its player and the move engine are told, and it is flagged. It can be called for a
// design that was never registered, as CreateDesign does after a failure.
void CDesign::SignalDelete()
{
    // The channel makes this line part of the checksum, so an additional or missing call, or a
    // changed argument, changes the checksum too.
    BASE_TRACE(c_nChecksumChannel, 3, u"CDesign::SignalDelete(): %s (%d)\n", m_strName.c_str(), m_id);
    g_aDesigns.Remove(this);
    // A design whose code was refused has no id and was never in the map.
    if (m_id != INVALID_DESIGN_ID)
        g_mapDesigns.RemovePair(this, m_id);
    if (g_psinkGFX)
        g_psinkGFX->OnDesignDeleted(this);
    if (m_idPlayerMade != -1)
        if (CPlayer* pPlayer = CPlayer::LookUpPlayer(m_idPlayerMade))
            pPlayer->RemoveDesign(this);
    CMoveEngine::OnDesignDeleted(this);
    // Default designs stay alive on their extra reference until the game is destroyed.
    if (!IsFlaggedForDeletion())
        FlagForDeletion();
}

// A player may delete only designs of their own making that are still in use. False means refused,
// and nothing has changed.
bool CDesign::SignalDeleteFromPlayer(int idSender)
{
    // The test for -1 comes first because otherwise a sender of -1 would match each design that no
    // player made.
    if (m_idPlayerMade == -1 || m_idPlayerMade != idSender || g_aDefaultDesigns.Find(this))
        return false;
    // A design signalled earlier has already left g_aDesigns, so a repeated request ends here.
    if (!g_aDesigns.Find(this))
        return false;
    SignalDelete();
    return true;
}

// Empties the tables but signals no design, so designs still in use must be signalled beforehand;
// ResetBalanceForNewGame does that. The id counter keeps its value until SetNextDesignId.
void CDesign::ClearDesignTables()
{
    g_aDesigns.RemoveAll();
    g_aUserDesigns.RemoveAll();
    g_aDefaultDesigns.RemoveAll();
    g_mapDesigns.RemoveAll();
    ClearRegisteredWeaponDesigns();
}

// Only hands the text code to the client sink; this object is neither registered nor given to a
// player here. Without a sink nothing happens.
void CDesign::Submit()
{
    if (g_psinkTethraClient)
        g_psinkTethraClient->SubmitDesign(MakeSpecification());
}

void CDesign::SubmitDelete()
{
    if (g_psinkTethraClient)
        g_psinkTethraClient->SubmitDeleteDesign(this);
}

// The design code ------------------------------------------------------------------------------

Base::CAnsiString CDesign::MakeSpecification() const
{
    // The code is hull, weapon and size if armed, options, hotkey. A prowler with a medium laser,
    // a detector and hotkey K becomes "PLMVK".
    Base::CAnsiString str;
    char ch = 0;
    for (const SHullLetter& hull : s_aHulls)
        if (hull.type == m_utype)
            ch = hull.ch;
    BASE_ASSERT_TEXT(ch != 0, "Unknown type");
    if (ch)
        str += ch;
    if (m_bHasWeapon)
    {
        char chWeapon = 0;
        for (const SWeaponLetter& weapon : s_aWeapons)
            if (weapon.type == m_weapon.m_type)
                chWeapon = weapon.ch;
        BASE_ASSERT_TEXT(chWeapon != 0, "0");
        if (chWeapon)
        {
            str += chWeapon;
            if (m_weapon.m_size >= 0 && m_weapon.m_size < WS_TOTAL)
                str += s_achSizes[m_weapon.m_size];
        }
    }
    // The letters must match the switch in InitFromSpec. They are written in this fixed order, but
    // read back in any order.
    const struct
    {
        bool bPresent;
        char ch;
    } aOptions[] = {{m_bBuilder, 'B'},     {m_bInvisibility, 'I'},  {m_bDetector, 'V'},
                    {m_bAntiMissile, 'N'}, {m_bCloakProvider, 'C'}, {m_bGravityWell, 'G'}};
    for (const auto& option : aOptions)
        if (option.bPresent)
            str += option.ch;
    // The hotkey has to be last, because InitFromSpec takes the final character as the key. Only
    // the low byte is written, and the modifiers are left out.
    if (m_nHotkey != c_nNoDesignHotkey)
        str += char(m_nHotkey & 0xFF);
    return str;
}

// Reads the whole code into locals first, so a malformed one is refused with the design unchanged.
// For "PLMVK" the hull is P, L and M give a medium laser, options start at index 3 with V, and K
// is the hotkey. Returns true only once the design is registered; a null pszSpec counts as an
// empty code.
bool CDesign::InitFromSpec(const char* pszSpec, Base::CString* pstrError, int idPlayer)
{
    const int cch = pszSpec ? int(std::strlen(pszSpec)) : 0;
    if (cch == 0)
        return SetError(pstrError, u"No Specification");
    if (cch == 1)
        return SetError(pstrError, u"No hotkey specified");

    U_TYPE utype = U_UNKNOWN;
    if (!HullFromLetter(pszSpec[0], utype))
        return SetError(pstrError, Base::CString(100, u"Unknown Hull: %c", char16_t(pszSpec[0])));

    W_TYPE wtype = W_UNKNOWN;
    WEAPON_SIZE wsize = WS_SMALL;
    int iOptions = 1;
    if (WeaponFromLetter(pszSpec[1], wtype))
    {
        // A code of two characters has no size letter; the '\0' matches no size, so it is refused.
        const char chSize = cch > 2 ? pszSpec[2] : '\0';
        if (!SizeFromLetter(chSize, wsize))
            return SetError(pstrError, Base::CString(100, u"Unknown Weapon Size: %c", char16_t(chSize)));
        iOptions = 3;
    }
    bool bBuilder = false, bInvisibility = false, bAntiMissile = false, bCloak = false, bGravity = false,
         bDetector = false;
    // Stops before the last character, which is the hotkey and may be any character.
    for (int i = iOptions; i < cch - 1; ++i)
    {
        switch (Upper(pszSpec[i]))
        {
        // Accepted without effect.
        case 'A':
            break;
        case 'B':
            bBuilder = true;
            break;
        case 'C':
            bCloak = true;
            break;
        case 'G':
            bGravity = true;
            break;
        case 'I':
            bInvisibility = true;
            break;
        case 'N':
            bAntiMissile = true;
            break;
        case 'V':
            bDetector = true;
            break;
        default:
            return SetError(pstrError, Base::CString(100, u"Unknown Key: %c", char16_t(pszSpec[i])));
        }
    }

    m_utype = utype;
    // Sets player-made designs apart from the default ones, whose table uses classes 0 to 3.
    m_nClass = 4;
    Bedrox::CKeyCombo key;
    // Going through unsigned char keeps a character above 127 from becoming a negative key.
    key.key = Bedrox::KEY(static_cast<unsigned char>(pszSpec[cch - 1]));
    SetHotkey(key);

    // A weapon or part that does not fit is left out and the code is still accepted. Builder and
    // invisibility have no space test.
    if (wtype != W_UNKNOWN && IsSpaceForWeapon(wsize))
    {
        CWeaponDesign weapon(wtype, wsize, false);
        SetWeaponDesign(weapon);
    }
    m_bBuilder = m_bBuilder || bBuilder;
    m_bInvisibility = m_bInvisibility || bInvisibility;
    if (bAntiMissile && IsSpaceForAntiMissile())
        m_bAntiMissile = true;
    if (bCloak && IsSpaceForCloakProvider())
        m_bCloakProvider = true;
    if (bGravity && IsSpaceForGravityWell())
        m_bGravityWell = true;
    if (bDetector && IsSpaceForDetector())
        m_bDetector = true;

    // A design of a player that does not exist (yet) is registered all the same; the game's
    // destruction deletes it with every other design.
    CPlayer* pPlayer = CPlayer::LookUpPlayer(idPlayer);
    // Tested before an id is drawn and before the owner is set: a refused duplicate uses up no id,
    // and the SignalDelete that follows in CreateDesign does not look for a player to take it
    // from.
    if (pPlayer && pPlayer->FindSimilarDesign(*this))
        return SetError(pstrError, u"player already has a similar design");

    m_idPlayerMade = idPlayer;
    RegisterWithNewId();
    if (pPlayer)
        pPlayer->AddDesign(this);
    return true;
}

// Returns a registered design, or null when the code is malformed or the player already has a
// similar one; pstrError, if given, then holds the reason.
CDesign* CreateDesign(const char* pszSpec, Base::CString* pstrError, int idPlayer)
{
    CDesign* pDesign = new CDesign();
    if (pDesign->InitFromSpec(pszSpec, pstrError, idPlayer))
        return pDesign;
    pDesign->SignalDelete();
    return nullptr;
}

void CDesign::SaveUserDesign(Base::CDualOutBuffer& out) const
{
    BASE_ASSERT(m_idPlayerMade != -1);
    // Only the code is saved. On loading, the caller supplies the player and the design draws a
    // new id, so ids depend on the order of loading.
    out.PutAnsiString(MakeSpecification());
}

bool CDesign::LoadUserDesign(Base::CDualInBuffer& in, int idPlayerMade)
{
    BASE_ASSERT(idPlayerMade != -1);
    const Base::CAnsiString strSpec = in.GetAnsiString();
    // Passes no error string, so a refused code shows only as a false result.
    return InitFromSpec(strSpec.c_str(), nullptr, idPlayerMade);
}

// Queries -------------------------------------------------------------------------------------------

MO_TYPE CDesign::GetPreferredFactoryType() const
{
    // The factory with the lowest score wins, and on a tie the earlier one in m_aFactories. Each
    // required tech or building counts 1, a needed site 5, and a building on a hut 4 more. A
    // factory with two requirements and no site scores 2 and beats a building without requirements
    // on a hut, which scores 9. MO_UNKNOWN means none was usable.
    MO_TYPE best = MO_UNKNOWN;
    int nBestScore = 0;
    for (int i = 0; i < m_aFactories.GetCount(); ++i)
    {
        const MO_TYPE type = m_aFactories[i];
        const SStructureBalance* pStructure = g_balance.FindStructure(type);
        if (m_race != RT_UNKNOWN)
        {
            // The race is used as an index into m_abBuildSite, and only these two are let through.
            // A design of another known race therefore gets no factory.
            const bool bRaceSite = m_race == RT_HUMAN || m_race == RT_MUTANT;
            if (!pStructure || !bRaceSite || !pStructure->m_abBuildSite[m_race])
                continue;
        }
        if (!pStructure)
            continue;
        int nScore = pStructure->m_requirements.m_aTechs.GetCount() +
                     pStructure->m_requirements.m_aBuildings.GetCount();
        if (pStructure->moSiteNeeded != MO_UNKNOWN)
        {
            nScore += 5;
            if (pStructure->moSiteNeeded == MO_HUT && IsBuildingType(type))
                nScore += 4;
        }
        if (best == MO_UNKNOWN || nScore < nBestScore)
        {
            best = type;
            nBestScore = nScore;
        }
    }
    return best;
}

// Resource 0 is the primary cost, 1 people and 2 gas. The human chamber scales primary and people,
// the mutant garage primary and gas; from other factories the stored cost applies.
int CDesign::GetCost(int resType, MO_TYPE factory) const
{
    switch (resType)
    {
    case 0:
    {
        float fFactor = 1.0f;
        if (factory == MO_HUMAN_CHAMBER)
            fFactor = g_balance.m_afHumanChamberCostFactor[0];
        else if (factory == MO_MUTANT_GARAGE)
            fFactor = g_balance.m_afMutantGarageCostFactor[0];
        // A factor of exactly 1 skips the rounding, which would turn a cost of 8 into 10. With a
        // factor of 1.3 a cost of 20 becomes 26 and is rounded to 25.
        return fFactor == 1.0f ? m_nPrimaryCost : RoundToMultipleOf5(float(m_nPrimaryCost) * fFactor);
    }
    case 1:
    {
        const float fFactor = factory == MO_HUMAN_CHAMBER ? g_balance.m_afHumanChamberCostFactor[1] : 1.0f;
        return fFactor == 1.0f ? m_nPeopleCost : RoundToInt(float(m_nPeopleCost) * fFactor);
    }
    case 2:
    {
        const float fFactor = factory == MO_MUTANT_GARAGE ? g_balance.m_afMutantGarageCostFactor[1] : 1.0f;
        return fFactor == 1.0f ? m_nGasCost : RoundToInt(float(m_nGasCost) * fFactor);
    }
    default:
        BASE_ASSERT(0);
        return -1;
    }
}

bool CDesign::IsFree(MO_TYPE factory) const
{
    return GetCost(0, factory) <= 0 && GetCost(1, factory) <= 0 && GetCost(2, factory) <= 0;
}

// Compares hull, parts and weapon. Hotkey, owner and costs do not count, so designs that differ
// only in their hotkey are similar.
bool CDesign::AreSimilar(const CDesign& other) const
{
    if (m_utype != other.m_utype || m_bPartUnnamed != other.m_bPartUnnamed ||
        m_bInvisibility != other.m_bInvisibility || m_bDetector != other.m_bDetector ||
        m_bCloakProvider != other.m_bCloakProvider || m_bBuilder != other.m_bBuilder ||
        m_bFurtherPart2 != other.m_bFurtherPart2 || m_bAntiMissile != other.m_bAntiMissile ||
        m_bGravityWell != other.m_bGravityWell || m_bHasWeapon != other.m_bHasWeapon)
        return false;
    // Both have a weapon or neither does by now; without one, whatever m_weapon holds is ignored.
    if (m_bHasWeapon &&
        (m_weapon.m_type != other.m_weapon.m_type || m_weapon.m_size != other.m_weapon.m_size))
        return false;
    return true;
}

bool CDesign::SetHotkey(const Bedrox::CKeyCombo& key)
{
    // Key 0 and c_nNoDesignHotkey both mean no hotkey and are stored as the latter, which is the
    // value MakeSpecification tests for.
    if (key.key == 0 || key.key == Bedrox::KEY(c_nNoDesignHotkey))
    {
        m_nHotkey = c_nNoDesignHotkey;
        std::memset(m_abHotkeyModifiers, 0, sizeof(m_abHotkeyModifiers));
        return true;
    }
    m_nHotkey = int(key.key);
    m_abHotkeyModifiers[0] = key.bShift ? 1 : 0;
    m_abHotkeyModifiers[1] = key.bCtrl ? 1 : 0;
    m_abHotkeyModifiers[2] = 0;
    return true;
}

bool CDesign::GetHotkey(Bedrox::CKeyCombo& key) const
{
    if (m_nHotkey == 0)
        return false;
    key.key = Bedrox::KEY(m_nHotkey);
    key.bShift = m_abHotkeyModifiers[0] != 0;
    key.bCtrl = m_abHotkeyModifiers[1] != 0;
    return true;
}

float CDesign::GetMinAccelForTopSpeed(float fTopSpeed)
{
    return fTopSpeed * fTopSpeed / 0.999999f;
}

bool CDesign::SetMovementAttributes(const Util::SKinematicProperties& props)
{
    // The factor cancels the division in GetMinAccelForTopSpeed, so the acceleration must be about
    // the square of the top speed: for a top speed of 2, 5 is accepted and 3 refused. Written as a
    // negated <= so that a NaN is refused too. On refusal the old values stay.
    if (!(GetMinAccelForTopSpeed(props.fTopSpeed) * 0.999999f <= props.fAcceleration))
        return false;
    m_kinematics = props;
    return true;
}

void CDesign::SetWeaponDesign(const CWeaponDesign& weapon)
{
    m_weapon = weapon;
    // Replaces the id that came with the copied weapon. Before registration this is
    // INVALID_DESIGN_ID, and RegisterWithNewId puts in the real one.
    m_weapon.m_id = m_id;
    m_bHasWeapon = true;
}

void CDesign::SetPopLimitScore(float f)
{
    m_fPopLimitScore = f;
    BASE_ASSERT(m_fPopLimitScore > 0);
}

float CDesign::GetTechUsageScore() const
{
    // Falls back to the population score as long as no score of its own was set.
    return m_fTechUsageScore == -1.0f ? m_fPopLimitScore : m_fTechUsageScore;
}

float CDesign::GetCostScore() const
{
    const CDesign* pGatCar = GetUnitDesign(U_GATLING_CAR);
    // A roach counts as three quarters of a Gatling car. The last test keeps the function from
    // calling itself without end if that design is this one.
    if (m_utype == U_ROACH && pGatCar && pGatCar != this)
        return 0.75f * pGatCar->GetCostScore();
    // A person weighs 9 and a unit of gas 3. With 35 primary and 4 people the base is 71; at twice
    // the Gatling car's build time it is multiplied by 7/6, giving about 82.8.
    const float fBase = float(m_nPeopleCost * 9 + m_nPrimaryCost + m_nGasCost * 3);
    const int ticksGatCar = pGatCar ? pGatCar->m_ticksBuildTime : 0;
    // Without a Gatling car design, or while its build time is 0, the ratio is 1 and build time
    // has no influence.
    const float fTimeRatio = ticksGatCar > 0 ? float(m_ticksBuildTime) / float(ticksGatCar) : 1.0f;
    return fBase * ((fTimeRatio + 5.0f) / 6.0f);
}

int CDesign::GetEffectiveCargoSpace() const
{
    // Any design other than the Thrall's gets the Dump Truck's size, whether it carries cargo or
    // not.
    return this == g_pdesignThrall ? g_balance.nThrallCargoSize : g_balance.nDumpTruckCargoSize;
}

bool CDesign::IsMetalEncasedUnit() const
{
    // A unit type not listed here counts as not encased, so a new armoured type has to be added.
    switch (m_utype)
    {
    case U_FLAME_CAR:
    case U_GATLING_CAR:
    case U_TANK_CAR:
    case U_SUPER_TANK:
    case U_DUMP_TRUCK:
    case U_SEMI:
    case U_GUNSHIP:
    case U_EXTENDER:
        return true;
    default:
        return false;
    }
}

bool CDesign::IsSpaceForWeapon(WEAPON_SIZE size) const
{
    // The space doubles with each size: small takes 1, medium 2 and large 4.
    return (1 << int(size)) <= m_nPartSpace;
}

bool CDesign::IsSpaceToSwapWeapon(int iWeapon, WEAPON_SIZE size) const
{
    // The fitted weapon's space is given back before the new one is charged. With 1 left and a
    // small weapon fitted, a medium one fits (1 + 1 - 2 = 0) and a large one does not (1 + 1 - 4 =
    // -2).
    if (iWeapon >= 0 && m_bHasWeapon)
        return m_nPartSpace + (1 << int(m_weapon.m_size)) - (1 << int(size)) >= 0;
    return m_nPartSpace >= (1 << int(size));
}

bool CDesign::IsSpaceForDetector() const
{
    // The order of m_anOptionSpaceNeeded is detector, anti-missile, gravity well, cloak provider;
    // this and the next three tests rely on it.
    return m_nPartSpace >= g_balance.m_anOptionSpaceNeeded[0];
}

bool CDesign::IsSpaceForAntiMissile() const
{
    return m_nPartSpace >= g_balance.m_anOptionSpaceNeeded[1];
}

bool CDesign::IsSpaceForGravityWell() const
{
    return m_nPartSpace >= g_balance.m_anOptionSpaceNeeded[2];
}

bool CDesign::IsSpaceForCloakProvider() const
{
    return m_nPartSpace >= g_balance.m_anOptionSpaceNeeded[3];
}

const SRequirements& CDesign::GetRequirements() const
{
    // The range test also guards the lookup below, since a design without a unit has no entry of
    // its own there.
    if (CGame::IsFullTech() || m_utype < 0 || m_utype >= U_TOTAL)
        return SRequirements::Empty();
    return g_balance.GetUnitRequirements(m_utype);
}

// Orders and pre-initialisation ---------------------------------------------------------------------

void CDesign::AddOrder(int orderType)
{
    SOrderDef def;
    def.type = COrderType(orderType);
    m_aOrders.Add(def);
}

void CDesign::InsertOrder(int iAt, int orderType)
{
    SOrderDef def;
    def.type = COrderType(orderType);
    m_aOrders.InsertAt(def, iAt);
}

// Returns the index of the first match, or -1.
int CDesign::FindOrder(int orderType) const
{
    for (int i = 0; i < m_aOrders.GetCount(); ++i)
        if (int(m_aOrders[i].type) == orderType)
            return i;
    return -1;
}

// Appends to the order list without clearing it, so it is meant to run once per design. The
// sequence of the calls is the sequence of the orders in the list.
void CDesign::OnPreInit()
{
    if (m_utype == U_UNKNOWN)
    {
        // A design without a unit, such as a tower, gets just the two weapon orders, without the
        // ground test used for units.
        if (m_bHasWeapon)
        {
            AddOrder(9);
            AddOrder(33);
        }
        m_aFactories.RemoveAll();
    }
    else
    {
        AddOrder(0);
        AddOrder(1);
        if (m_bHasWeapon)
        {
            AddOrder(9);
            if (m_weapon.CanAttackGround())
                AddOrder(33);
        }
        for (int order : {49, 48, 50, 13, 14, 36})
            AddOrder(order);
        if (m_bBuilder || m_bFurtherPart2 || m_bAntiMissile || m_bGravityWell || m_bCloakProvider ||
            m_bDetector || m_utype == U_CHIEFTAIN)
        {
            m_bHasSpecialPart = true;
            // Has to happen before the race and names below, which are read from m_utype.
            if (m_utype == U_PROWLER)
                m_utype = U_PROWLER_PEON;
        }
        if (m_bBuilder)
            AddOrder(12);
        // These ranges follow the numbering of U_TYPE, so a type inserted in the enum shifts them.
        // A type outside them keeps RT_UNKNOWN, and GetPreferredFactoryType then makes no race
        // test.
        if (m_utype >= 0 && m_utype <= 15)
            m_race = RT_HUMAN;
        else if (m_utype >= 16 && m_utype <= 29)
            m_race = RT_MUTANT;
        else if (m_utype >= 30 && m_utype <= 33)
        {
            m_race = RT_MACHINE;
            m_bMachineHull = true;
        }
    }
    m_strDisplayName = GetUnitName(m_utype, true);
    m_strName = GetUnitName(m_utype, false);
    g_balance.RegisterDefaultDesign(this, m_utype);
}

void CDesign::AppendDescriptionLines(Base::TStack<Base::CString>& aLines) const
{
    const char* pszLine = nullptr;
    // The cases are plain U_TYPE numbers: renumbering the enum would attach the texts to the wrong
    // units without an error. Types not listed add no line.
    switch (m_utype)
    {
    case 0:
        pszLine = "Bike with flamethrower.";
        break;
    case 2:
        pszLine = "Car with flamethrower.";
        break;
    case 3:
        pszLine = "General purpose attack unit.";
        break;
    case 4:
        pszLine = "Powerful ranged unit. Has minimum attack range.";
        break;
    case 5:
        pszLine = "Super version of the tank.";
        break;
    case 7:
        pszLine = "Harvests grunk and builds structures.";
        break;
    case 8:
        pszLine = "Powerful long-ranged unit. Has minimum attack range.";
        break;
    case 9:
        pszLine = "Counters flame and laser weapons. Can disable units and buildings with advanced research. "
                  "Extinguishes fires.";
        break;
    case 11:
        pszLine = "Repairs units. Can transfer upgrades and research to other units (teammates included).";
        break;
    case 12:
        pszLine = "Infantry unit.";
        break;
    case 13:
        pszLine = "Soldier armed with rockets.";
        break;
    case 16:
        pszLine = "Fast melee attack unit. Summoned automatically by Roach Beacon.";
        break;
    case 17:
        pszLine = "Harvests grunk and people. Builds structures.";
        break;
    case 18:
        pszLine = "Ranged attack unit that delivers area damage.";
        break;
    case 20:
        pszLine = "Melee attack unit.";
        break;
    case 21:
        pszLine = "Giant version of the Brawler.";
        break;
    case 22:
        pszLine = "Capable of slowing down nearby enemy units.";
        break;
    case 23:
        pszLine = "Increases area of effect of nearby friendly units.";
        break;
    case 24:
        pszLine = "Can get extension aura, which increases attack range of nearby friendly units.";
        break;
    case 25:
        pszLine = "Hurls grunk at enemies.";
        break;
    case 26:
        pszLine = "Attack unit that can burn enemies from a long range.";
        break;
    case 27:
        pszLine = "Creates warp gates.";
        break;
    default:
        break;
    }
    if (pszLine)
    {
        Base::CString str;
        str.SetFromAnsi(pszLine, true);
        aLines.Add(str);
    }
    // Added only when piercing is the weapon's sole class; a weapon with a second class does not
    // get this line.
    if (m_bHasWeapon && m_weapon.GetWeaponClassCount() == 1 && m_weapon.GetWeaponClass(0) == WC_PIERCING)
    {
        Base::CString str;
        str.SetFromAnsi("Weak against structures and armor.", true);
        aLines.Add(str);
    }
}

} // namespace Game
