// Stage data: the world carried from one stage of a campaign to the next. The serializer frames
// the stream (header, stage tags, object lists, per-object frames, player blocks, blocks kept for
// players the loading mission lacks); the objects and players write and read their own records.
//
//   Base::CDualOutBuffer out;
//   CSerializer::TheSerializer().Save(out);
//   Base::CDualInBuffer in(out);
//   bool bOk = CSerializer::TheSerializer().Load(in);
//
// Stage data is a user-writable file: every count and size read is bounded before it is used.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "base/CString.h"
#include "base/List.h"
#include "base/Stream.h"

namespace Game
{

class CMapObj;
class IGamePlayer;

constexpr int c_iStageDataVersion = 2;
// An object record's size must stay below this.
constexpr int c_cbMaxUnitSize = 5000;
constexpr int c_cbMaxPlayerBlock = 25000;

struct SStageLoadParams
{
    MO_TYPE type = MO_UNKNOWN;
    STileIndex ti;
    IGamePlayer* pPlayer = nullptr;
    Base::CDualInBuffer* pIn = nullptr;
};

// Creates the object of a world list or a structure list; it reads its own record from pIn.
using PFN_CREATE_STAGE_OBJECT = CMapObj* (*)(const SStageLoadParams& params);

// The parts of the stream that belong to other subsystems. Unset hooks write nothing and read
// nothing (an object type without a creator is skipped by its frame).
struct SStageDataHooks
{
    // Creates every object in place of the creators registered by type.
    PFN_CREATE_STAGE_OBJECT pfnCreateObject = nullptr;
    // The player's own block, written into and read from the dual buffer.
    void (*pfnSavePlayer)(IGamePlayer* pPlayer, Base::CDualOutBuffer& out) = nullptr;
    bool (*pfnLoadPlayer)(IGamePlayer* pPlayer, Base::CDualInBuffer& in) = nullptr;
    // The loading mission's player of that index, or null.
    IGamePlayer* (*pfnGetMissionPlayer)(int iPlayer) = nullptr;
    // The start tile of the player, -1 when none.
    STileIndex (*pfnGetStartTile)(IGamePlayer* pPlayer) = nullptr;
    void (*pfnSaveAssetNetworks)(Base::CDualOutBuffer& out) = nullptr;
    bool (*pfnLoadAssetNetworks)(Base::CDualInBuffer& in) = nullptr;
    // The four map-bound integers of the saving mission, and their hand-over to the loading one.
    void (*pfnGetMissionBounds)(int an[4]) = nullptr;
    void (*pfnSetMissionBounds)(const int an[4]) = nullptr;
    // The left and top of the mission's stage window inside the whole mission map, by which tile
    // indices are shifted while stage data is written or read; false for no shift (no mission, or
    // a load while the playing stage is not above 0).
    bool (*pfnGetStageOffset)(bool bLoading, int& nLeft, int& nTop) = nullptr;
    void (*pfnShowError)(const Base::CString& strMessage) = nullptr;
    // Every object list of the stage is read (the warp gates link their loaded pairs).
    void (*pfnOnObjectListsLoaded)() = nullptr;
};

class CSerializer
{
public:
    virtual ~CSerializer() = default;
    // False when the stream cannot be read to its final tag.
    virtual bool Load(Base::CDualInBuffer& in) = 0;
    // False (nothing usable written) when a player block exceeds what a load accepts.
    virtual bool Save(Base::CDualOutBuffer& out) = 0;
    virtual bool IsLoading() const = 0;
    virtual bool IsSaving() const = 0;
    // Writes a count and one framed record per object, each led by its type when bWithType.
    virtual void SaveObjectList(const Base::TList<CMapObj>& aObjs, Base::CDualOutBuffer& out,
                                bool bWithType) = 0;
    // Reads a list written with types; only structure types are created, each by its owner's
    // structure creation.
    virtual bool LoadObjectsWithType(SStageLoadParams& params) = 0;
    // Reads a list of the player's units, each made by the player from its design and its record.
    virtual bool LoadPlayerUnits(Base::CDualInBuffer& in, IGamePlayer* pPlayer) = 0;
    virtual int GetLoadedVersion() const = 0;
    virtual int GetKeptBlockCount() const = 0;
    // Forgets what the last load left: the blocks kept for players the loading mission lacks and
    // the version read. They belong to the game that loaded them; a game's creation and its
    // destruction call this, so a later game's save does not carry another game's players.
    virtual void ResetLoadedState() = 0;

    static CSerializer& TheSerializer();
    static SStageDataHooks& Hooks();
    // The number of another object as a task or order record read it: a stage load makes every
    // object anew under another number, so there it names nothing (0).
    static int LoadedObjectId(int id);
    // The creator of the objects of one type; a type without one is skipped by its frame.
    static void SetObjectCreator(MO_TYPE type, PFN_CREATE_STAGE_OBJECT pfnCreate);
    static PFN_CREATE_STAGE_OBJECT GetObjectCreator(MO_TYPE type);
    // The application's version string that heads the stream.
    static Base::CAnsiString GetVersionString();
};

} // namespace Game
