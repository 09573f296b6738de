// The common face of map objects and last-seen records: the read-only half of the map-object
// interface, which a remembered object (CLastSeenObj) answers as well as a live one (CMapObj).
// Its static members answer the map-object type names.
//
// Layout: CGameObj is a virtual base, so every face of one map object (this one, IGameMapObj,
// and the combat, structure and unit faces built on it) reaches the same game-object part.
#pragma once

#include "Game/World/Coordinates.h"
#include "Game/World/MapObjType.h"
#include "Game/World/MouseOverRecords.h"
#include "GameBase/GameObj.h"
#include "base/CString.h"
#include "base/Stack.h"

#include <string_view>

namespace Base
{
class CVector3D;
}

namespace Game
{

class CGameTile;
class IGamePlayer;
class IGameTeam;
class IGameMapObj;
struct SMouseOverStatus;

constexpr int INVALID_MO_ID = 0;
constexpr int INVALID_MO_ID2 = -1;

class IGameMapObjBase : public virtual CGameObj
{
public:
    // The name of a type 0..126 (English, or through the string tables when bTranslated), kept
    // for the rest of the game: traced lines append it without a copy.
    static const Base::CString& GetMapObjName(MO_TYPE type, bool bTranslated);
    // The characters of GetMapObjName(type, false), widened where the program is compiled and read
    // by every thread: traced lines name map objects at every hit.
    static std::u16string_view GetMapObjNameText(MO_TYPE type);
    // The type whose lower-case name (its display name where it has one) is strLowerName;
    // MO_UNKNOWN when none. Of two types with the same name the later one answers.
    static MO_TYPE FindTypeByName(const Base::CAnsiString& strLowerName);
    // The offset of a type's reference point from its tile's origin.
    static SPos GetMapObjTypePosOffset(MO_TYPE type);

    virtual Base::CString GetName(bool bTranslated) const { return GetMapObjName(GetType(), bTranslated); }
    // Appends the text GetName gives, without a string of it: traced lines name objects at every
    // hit. A kind that overrides GetName overrides this too.
    virtual void AppendName(Base::CTextBuffer& text, bool bTranslated) const
    {
        if (bTranslated)
            text.Append(GetMapObjName(GetType(), true));
        else
        {
            const std::u16string_view strName = GetMapObjNameText(GetType());
            text.AppendRun(strName.data(), int(strName.size()));
        }
    }
    virtual bool IsDestroyed() const = 0;
    virtual MO_TYPE GetType() const = 0;
    virtual MO_TYPE GetTypeForDisplay() const = 0;
    virtual SPos CalcPos() const = 0;
    virtual void CalcPosAndDirection(SPos& pos, float& fDirection) const = 0;
    virtual SPos3D CalcPos3D() const;
    virtual void CalcPosAndDirection3D(SPos3D& pos, Base::CVector3D& vDirection) const;
    virtual float GetAltitude() const = 0;
    virtual float CalcDirection() const = 0;
    virtual void* GetContextGFX() const = 0;
    virtual void SetContextGFX(void* pContext) = 0;
    virtual bool GetExtraBlob(Base::TBlob<char>& blob) const = 0;
    virtual int GetId() const = 0;
    virtual int GetIdForLink() const = 0;
    virtual const IGameMapObj* GetRealGameMapObj() const = 0;
    virtual IGameMapObj* GetRealGameMapObj() = 0;
    virtual const IGamePlayer* GetGamePlayer() const = 0;
    virtual IGamePlayer* GetGamePlayer() = 0;
    virtual const IGameTeam* GetGameTeam() const = 0;
    virtual IGameTeam* GetGameTeam() = 0;
    virtual bool IsOnMap() const = 0;
    virtual CGameTile* GetTile() const = 0;
    virtual STilePos GetTilePos() const = 0;
    virtual STileIndex GetTileIndex() const = 0;
    virtual const SPos& GetPos() const = 0;
    virtual SPos3D GetPos3D() const = 0;
    virtual float GetDirection() const = 0;
    virtual float CalcAltitude() const = 0;
    virtual float GetHeightAboveGround() const = 0;
    virtual float GetAttackRange() const = 0;
    virtual float GetRadius() const = 0;
    virtual int GetDesignId() const = 0;
    virtual int GetOwnerObjId() const = 0;
    virtual bool IsRenderable() const = 0;
    virtual bool IsRenderableAndVisible(const IGameTeam* pTeam) const = 0;
    virtual bool IsType(MO_TYPE type) const = 0;
    virtual bool IsVisibleTo(const IGameTeam* pTeam) const = 0;
    virtual bool IsGrunkPile() const = 0;
    // The team's IsEnemy of this object's team.
    virtual bool IsHostileTo(const IGameTeam* pTeam) const;
    // As IsHostileTo, and true whenever either side is the neutral team.
    virtual bool IsEnemyOfTeam(const IGameTeam* pTeam) const;
    virtual bool IsRememberedWhenUnseen() const = 0;
    virtual Base::CString GetDisplayName() const = 0;
    virtual Base::CString GetStatusText() const = 0;
    virtual void GetMouseOverText(Base::CString& strText) const = 0;
    // The lines of the information panel, appended; the kinds add theirs after their base's.
    virtual void GetMouseOverInfo(Base::TStack<SStatusLine>& aLines) const = 0;
    virtual bool GetMouseOverStatus(SMouseOverStatus& status) const = 0;
    virtual bool IsLastSeenObj() const = 0;
    virtual void SetRemembered(bool bRemembered) = 0;
};

// A traced line's part: the object's GetName(false), written in place; pszNone when there is no
// object.
struct SNamePart
{
    const IGameMapObjBase* pObj;
    const char16_t* pszNone = u"";
    void AppendDescription(Base::CTextBuffer& text) const;
};

} // namespace Game
