/*
 * Turns a constant table of mission action names, type numbers and parameter lists into a hash map
 * from name to SActionDef. BuildActionCatalogue walks the table, lets FillDef expand each row into
 * a fresh definition and stores it under its name. FindActionDef answers from that map, so the
 * build has to come before the first lookup. Two further definitions, for the jump and the
 * end-of-nest marker, are made on first request and stay out of the map. FindParam searches one
 * definition's parameters by name.
 */
#include "Game/Mission/ActionDef.h"

#include "base/Hash.h"

#include <initializer_list>

namespace Game
{

namespace
{

// FillDef turns OPTIONAL into bOptional = 1 and FIXED into a value that is already set; REQUIRED
// does neither.
enum EParamFlag
{
    REQUIRED,
    OPTIONAL,
    FIXED, // preset to the value, set, never read from the file
};

// The two defaults let a plain required parameter be written as {name, type}. nFixed is read only
// when flag is FIXED.
struct SParamSpec
{
    const char16_t* pszName;
    int nType;
    EParamFlag flag = REQUIRED;
    int nFixed = 0;
};

using TParams = std::initializer_list<SParamSpec>;

// A TParams just refers to its array of specs, and copying it copies no elements. At namespace
// scope those arrays last as long as the program. The shared lists stand above c_aDefs because its
// rows copy them while the table is initialized.
const TParams c_sceneryParams = {{u"Region", PT_REGION}, {u"MO Type", PT_INT, FIXED, 19}, {u"Actions", PT_ACTION_LIST, OPTIONAL}};
// Shared by "Wall Line", "Pipe Line" and "Road Line", which differ in name and sub type alone, so
// a change here reaches all three.
const TParams c_lineParams = {{u"Start", PT_REGION}, {u"End", PT_REGION}, {u"Use Pathfinding", PT_BOOL, OPTIONAL}};
// The common head of both move actions. "Move To Entity" ends up with "Wait", "Attack-Move",
// "Entity", "Target Entity" and "Tolerance", in that order.
const TParams c_moveParams = {{u"Wait", PT_BOOL}, {u"Attack-Move", PT_BOOL}, {u"Entity", PT_ENTITY}};
// The common tail of the three "Give" rows that start with "Amount", which is a PT_EXPRESSION for
// "Give Grunk" and "Give Gas" but a PT_INT for "Give People".
const TParams c_giveParams = {{u"Player", PT_PLAYER, OPTIONAL}, {u"Entity", PT_ENTITY, OPTIONAL}};

// "Layer 2" to "Layer 7" follow "Layer 1" in both special effects.
const TParams c_layerParams = {{u"Layer 1", PT_EFFECT},           {u"Layer 2", PT_EFFECT, OPTIONAL},
                               {u"Layer 3", PT_EFFECT, OPTIONAL}, {u"Layer 4", PT_EFFECT, OPTIONAL},
                               {u"Layer 5", PT_EFFECT, OPTIONAL}, {u"Layer 6", PT_EFFECT, OPTIONAL},
                               {u"Layer 7", PT_EFFECT, OPTIONAL}};

// A definition's parameters may be given in parts that follow each other.
struct SDefEntry
{
    // Not unique: the seven rows from "Dead Tree" to "Super Toxic" share type 3. The name is the
    // key.
    int nType;
    const char16_t* pszName;
    // FillDef appends the parts one after the other and does not look for a name that occurs in
    // two of them. An empty list, as for "Else", gives a definition without parameters.
    std::initializer_list<TParams> parts;
    int nSubType = 0;
};

// Within a row the outer braces hold the parts, the next pair one part and the innermost pair one
// parameter, so a shared list can stand beside a literal one. Names have to be unique:
// BuildActionCatalogue skips a name it already has, and a second row would be lost. Numbers that
// EActionType also lists must agree with it, as 18 for "If Condition" does with AT_IF. 23 and 32
// have no row because they belong to the two internal definitions.
const SDefEntry c_aDefs[] = {
    {1, u"Unit", {{{u"Type", PT_EXPRESSION}, {u"Region", PT_REGION}, {u"Player", PT_PLAYER}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {2, u"Structure", {{{u"Type", PT_EXPRESSION}, {u"Region", PT_REGION}, {u"Player", PT_PLAYER}, {u"Pipe-Connected", PT_BOOL}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {3, u"Dead Tree", {c_sceneryParams}, 0},
    {3, u"Rock", {c_sceneryParams}, 4},
    {3, u"Scrub", {c_sceneryParams}, 5},
    {3, u"Grass", {c_sceneryParams}, 6},
    {3, u"Gas Site", {{{u"Region", PT_REGION}, {u"MO Type", PT_INT, FIXED, 9}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {3, u"Toxic Waste", {{{u"Region", PT_REGION}, {u"MO Type", PT_INT, FIXED, 11}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {3, u"Super Toxic", {{{u"Region", PT_REGION}, {u"MO Type", PT_INT, FIXED, 12}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {4, u"Grunk", {{{u"Region", PT_REGION}, {u"Tile Amount", PT_INT, OPTIONAL}, {u"Type", PT_STRING}, {u"Small Structures", PT_INT, OPTIONAL}, {u"Med Structures", PT_INT, OPTIONAL}, {u"Large Structures", PT_INT, OPTIONAL}}}},
    {5, u"Hut", {{{u"Region", PT_REGION}, {u"People Amount", PT_INT, OPTIONAL}, {u"Ignore Placement Rules", PT_BOOL, OPTIONAL}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {6, u"Precious Metal", {{{u"Region", PT_REGION}, {u"Detected", PT_BOOL, OPTIONAL}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {7, u"Tech Drop", {{{u"Region", PT_REGION}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {8, u"Relic", {{{u"Region", PT_REGION}, {u"Actions", PT_ACTION_LIST, OPTIONAL}}}},
    {9, u"Warp Gate", {{{u"Start", PT_REGION}, {u"End", PT_REGION}}}},
    {10, u"Default Sites", {{{u"Region", PT_REGION}, {u"Player", PT_PLAYER}}}},
    {11, u"Default Huts", {{{u"Region", PT_REGION}, {u"Player", PT_PLAYER}}}},
    {12, u"Default Grunk", {{{u"Region", PT_REGION}, {u"Player", PT_PLAYER}}}},
    {13, u"Wall Line", {c_lineParams}, 16},
    {13, u"Pipe Line", {c_lineParams}, 18},
    {13, u"Road Line", {c_lineParams}, 15},
    {14, u"Set Number Var", {{{u"Variable", PT_VARIABLE_NAME}, {u"Value", PT_EXPRESSION}, {u"Scope", PT_VARIABLE_SCOPE}}}},
    {15, u"Set Player Var", {{{u"Variable", PT_VARIABLE_NAME}, {u"Value", PT_PLAYER}, {u"Scope", PT_VARIABLE_SCOPE}}}},
    {16, u"Set Region Var", {{{u"Variable", PT_VARIABLE_NAME}, {u"Value", PT_REGION}, {u"Scope", PT_VARIABLE_SCOPE}}}},
    {17, u"Set Entity Var", {{{u"Variable", PT_VARIABLE_NAME}, {u"Value", PT_ENTITY}, {u"Scope", PT_VARIABLE_SCOPE}}}},
    {18, u"If Condition", {{{u"Condition", PT_EXPRESSION}}}},
    {19, u"Else", {}},
    {20, u"While Condition", {{{u"Condition", PT_EXPRESSION}}}},
    {21, u"Wait", {{{u"Seconds", PT_EXPRESSION}}}},
    {22, u"Wait For Actions", {}},
    {24, u"Wait For Event", {{{u"Event", PT_EVENT}}}},
    {25, u"Repeat", {{{u"Count", PT_EXPRESSION}}}},
    {26, u"Limit", {{{u"Use Count", PT_BOOL}, {u"Count", PT_EXPRESSION, OPTIONAL}, {u"Use Interval", PT_BOOL}, {u"Interval", PT_EXPRESSION, OPTIONAL}}}},
    {27, u"For Each", {{{u"Iterator", PT_VARIABLE_NAME}, {u"Region", PT_REGION}}}},
    {28, u"Stop", {}},
    {29, u"Break", {}},
    {30, u"Trigger Event", {{{u"Wait", PT_BOOL}, {u"Event", PT_EVENT}}}},
    {31, u"Trigger Region", {{{u"Wait", PT_BOOL}, {u"Region", PT_REGION}}}},
    {33, u"Eliminate Player", {{{u"Player", PT_PLAYER}, {u"Destroy Buildings", PT_BOOL}}}},
    {34, u"Teleport Units", {{{u"Entity", PT_ENTITY}, {u"Destination", PT_REGION}}}},
    {35, u"Explosion", {{{u"Region", PT_REGION, OPTIONAL}, {u"Entity", PT_ENTITY, OPTIONAL}, {u"Damage", PT_EXPRESSION}, {u"Area", PT_EXPRESSION}, {u"Damage Ground", PT_BOOL}, {u"Damage Air", PT_BOOL}, {u"Graphics Effect", PT_BOOL}, {u"Sound Effect", PT_BOOL}}}},
    {36, u"Ignite Entity", {{{u"Entity", PT_ENTITY}, {u"Seconds", PT_EXPRESSION}, {u"Always Add", PT_BOOL}}}},
    {37, u"Heal Entity", {{{u"Entity", PT_ENTITY, OPTIONAL}, {u"Hit Points", PT_EXPRESSION, OPTIONAL}, {u"Ratio", PT_EXPRESSION, OPTIONAL}}}},
    {38, u"Damage Entity", {{{u"Entity", PT_ENTITY, OPTIONAL}, {u"Hit Points", PT_EXPRESSION, OPTIONAL}, {u"Ratio", PT_EXPRESSION, OPTIONAL}}}},
    {39, u"Remove Entity", {{{u"Entity", PT_ENTITY, OPTIONAL}}}},
    {40, u"Countdown Timer", {{{u"Seconds", PT_EXPRESSION}, {u"Mouseover", PT_MISSTRING, OPTIONAL}, {u"Event", PT_EVENT}}}},
    {41, u"Objective Complete", {{{u"Objective", PT_OBJECTIVE}, {u"Complete", PT_BOOL}}}},
    {42, u"Mission End", {{{u"Player", PT_PLAYER}, {u"Success", PT_BOOL}}}},
    {43, u"Auto Mission End", {{{u"Enable", PT_BOOL}}}},
    {44, u"Objective Visible", {{{u"Objective", PT_OBJECTIVE}, {u"Visible", PT_BOOL}}}},
    {45, u"Visibility in Region", {{{u"Player", PT_PLAYER}, {u"Region", PT_REGION}, {u"Add-Subtract", PT_BOOL}}}},
    {46, u"Visibility at Entity", {{{u"Player", PT_PLAYER}, {u"Entity", PT_ENTITY}, {u"Radius", PT_EXPRESSION}, {u"Seconds", PT_EXPRESSION}}}},
    {47, u"Unit Build Time Factor", {{{u"Factor", PT_EXPRESSION}}}},
    {48, u"Structure Build Time Factor", {{{u"Factor", PT_EXPRESSION}}}},
    {49, u"Fast Forward", {{{u"Seconds", PT_EXPRESSION}}}},
    {50, u"Move To Location", {c_moveParams, {{u"Destination", PT_REGION}, {u"Tolerance", PT_EXPRESSION}}}},
    {51, u"Move To Entity", {c_moveParams, {{u"Target Entity", PT_ENTITY}, {u"Tolerance", PT_EXPRESSION}}}},
    {52, u"Attack Entity", {{{u"Wait", PT_BOOL}, {u"Attacker Entity", PT_ENTITY}, {u"Target Entity", PT_ENTITY}}}},
    {53, u"Attack Ground", {{{u"Attacker Entity", PT_ENTITY, OPTIONAL}, {u"Target Region", PT_REGION}}}},
    {55, u"Follow Entity", {{{u"Wait", PT_BOOL}, {u"Entity", PT_ENTITY}, {u"Target Entity", PT_ENTITY}}}},
    {56, u"Hold Position", {{{u"Entity", PT_ENTITY}}}},
    {57, u"Stop Current Order", {{{u"Entity", PT_ENTITY}}}},
    {62, u"Unload Transport", {{{u"Wait", PT_BOOL}, {u"Transport", PT_ENTITY}}}},
    {64, u"Enter Transport", {{{u"Wait", PT_BOOL}, {u"Passenger", PT_ENTITY}, {u"Transport", PT_ENTITY}}}},
    {65, u"Exit Transport", {{{u"Wait", PT_BOOL}, {u"Passenger", PT_ENTITY}, {u"Transport", PT_ENTITY}}}},
    {66, u"Disable Ai For Unit", {{{u"Unit", PT_ENTITY}, {u"Disable", PT_BOOL}}}},
    {67, u"Disable Ai For Entity", {{{u"Entity", PT_ENTITY}, {u"Disable", PT_BOOL}}}},
    {68, u"Build Unit", {{{u"Unit type", PT_STRING}, {u"Factory", PT_ENTITY}}}},
    {69, u"Queue Nothing", {{{u"Factory", PT_ENTITY}}}},
    {71, u"Give Tech", {{{u"Tech", PT_STRING}, {u"Level", PT_EXPRESSION}, {u"Entity", PT_ENTITY}}}},
    {72, u"Give Grunk", {{{u"Amount", PT_EXPRESSION, OPTIONAL}}, c_giveParams}},
    {73, u"Give Gas", {{{u"Amount", PT_EXPRESSION, OPTIONAL}}, c_giveParams}},
    {74, u"Give People", {{{u"Amount", PT_INT, OPTIONAL}}, c_giveParams}},
    {75, u"Convo Dialog", {{{u"Actions", PT_ACTION_LIST, OPTIONAL}, {u"Entity", PT_ENTITY, OPTIONAL}, {u"Image", PT_STRING, OPTIONAL}, {u"Audio", PT_AUDIO, OPTIONAL}, {u"Wait", PT_BOOL, OPTIONAL}, {u"Text", PT_MISSTRING}, {u"Unit Type", PT_STRING, OPTIONAL}, {u"Entity Type", PT_STRING, OPTIONAL}, {u"Player", PT_PLAYER, OPTIONAL}}}},
    {76, u"Show Arrow", {{{u"Duration", PT_EXPRESSION}, {u"Entity", PT_ENTITY, OPTIONAL}, {u"Unit Type", PT_STRING, OPTIONAL}, {u"Entity Type", PT_STRING, OPTIONAL}, {u"Basic Tab", PT_STRING}}}},
    {77, u"Chat Message", {{{u"Text", PT_MISSTRING}}}},
    {78, u"Flare", {{{u"Entity", PT_ENTITY, OPTIONAL}, {u"Region", PT_REGION, OPTIONAL}, {u"Cancel Others", PT_BOOL}, {u"Sound Effect", PT_BOOL}}}},
    {79, u"Blink", {{{u"Entity", PT_ENTITY, OPTIONAL}, {u"Region", PT_REGION, OPTIONAL}}}},
    {80, u"Audio Effect", {{{u"Audio", PT_AUDIO}, {u"Volume", PT_EXPRESSION}, {u"Pan", PT_EXPRESSION, OPTIONAL}, {u"Region", PT_REGION, OPTIONAL}}}},
    {81, u"Region Special Effect", {{{u"Region", PT_REGION}}, c_layerParams}},
    {82, u"Entity Special Effect", {{{u"Entity", PT_ENTITY}}, c_layerParams}},
    {83, u"Play Mission Movie", {{{u"Movie", PT_STRING}}}},
    {84, u"Play Video Movie", {{{u"Movie", PT_STRING}}}},
    {85, u"Set Retreating Threshold", {{{u"Player", PT_PLAYER}, {u"Threshold", PT_EXPRESSION}, {u"Check On Kill", PT_BOOL}, {u"Check On Attack", PT_BOOL}}}},
    {86, u"Set Base Attacks Threshold", {{{u"Player", PT_PLAYER}, {u"Threshold", PT_EXPRESSION}}}},
    {87, u"Set Production Rate", {{{u"Player", PT_PLAYER}, {u"Rate", PT_EXPRESSION}}}},
    {88, u"Set AI Level", {{{u"Player", PT_PLAYER}, {u"AI Type", PT_AI_TYPE}}}},
};

using TCatalogue = Base::THashMap<SActionDef, Base::CString>;

// The map is constructed on the first call, so it does not depend on the order in which static
// objects are set up. Until the build has run it is empty.
TCatalogue& Catalogue()
{
    static TCatalogue s_catalogue(0, nullptr, 0.75f);
    return s_catalogue;
}

// Expects a def without parameters, because it appends to aParams and does not clear it. nDepth
// keeps its 0; a depth belongs to an action's own copy.
void FillDef(SActionDef& def, const SDefEntry& entry)
{
    def.strName = entry.pszName;
    def.nType = entry.nType;
    def.nSubType = entry.nSubType;
    for (const TParams& part : entry.parts)
        for (const SParamSpec& spec : part)
        {
            // The new element is filled in place through param, and the order of the table becomes
            // the order of aParams.
            def.aParams.AddNew();
            SParameter& param = def.aParams.GetLast();
            param.strName = spec.pszName;
            param.nType = spec.nType;
            // A FIXED parameter gets 0 here too: it is not optional, but it already has its value.
            param.bOptional = spec.flag == OPTIONAL ? 1 : 0;
            if (spec.flag == FIXED)
            {
                // For "Rock" the second parameter, "MO Type", gets bSet = 1 and nValue = 19, while
                // "Region" and "Actions" pass this branch by and keep their defaults.
                param.bSet = 1;
                param.nValue = spec.nFixed;
            }
        }
}

// The result has no parameters and sub type 0. Returning it by value needs just the copy
// constructor, which matters because SActionDef deletes its assignment.
SActionDef MakeInternalDef(const char16_t* pszName, int nType)
{
    SActionDef def;
    def.strName = pszName;
    def.nType = nType;
    return def;
}

} // namespace

// Walks aParams in order, so the first of two equal names would win. The result points into
// aParams and belongs to the definition.
const SParameter* SActionDef::FindParam(const char16_t* pszName) const
{
    for (int i = 0; i < aParams.Count(); ++i)
        if (aParams[i].strName == pszName)
            return &aParams[i];
    return nullptr;
}

// Uses the const overload so that the search exists once. Casting const away again is allowed
// because this object is itself non-const.
SParameter* SActionDef::FindParam(const char16_t* pszName)
{
    return const_cast<SParameter*>(static_cast<const SActionDef*>(this)->FindParam(pszName));
}

// A repeated build finds every name present and adds none twice.
void BuildActionCatalogue()
{
    TCatalogue& catalogue = Catalogue();
    for (const SDefEntry& entry : c_aDefs)
    {
        Base::CString strName(entry.pszName);
        // Asked before the row is expanded, so a repeated build costs one lookup per row and
        // leaves the stored definitions as they are.
        if (catalogue.Find(strName))
            continue;
        // Declared inside the loop so that each row starts with an empty parameter stack. One def
        // kept across rows would pile up the parameters of the earlier ones.
        SActionDef def;
        FillDef(def, entry);
        catalogue.Add(def, strName);
    }
}

// Null for a name that is not in the map, which before the first build means every name. The
// definition stays the property of the catalogue.
const SActionDef* FindActionDef(const Base::CString& strName) { return Catalogue().Find(strName); }

// Made on the first call and the same object from then on. It is not in the catalogue, so looking
// up "Goto" by name finds nothing.
const SActionDef& GetGotoDef()
{
    static const SActionDef s_def = MakeInternalDef(u"Goto", AT_GOTO);
    return s_def;
}

// Kept out of the map like the "Goto" definition, under a name that no table row has.
const SActionDef& GetEndOfNestDef()
{
    static const SActionDef s_def = MakeInternalDef(u"Wait For Actions - End Of Nest", AT_END_OF_NEST);
    return s_def;
}

// After a build this is the number of distinct names in c_aDefs, before it 0. The two internal
// definitions are not counted.
int GetActionCatalogueCount() { return Catalogue().Count(); }

} // namespace Game
