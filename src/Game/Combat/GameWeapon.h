// IGameWeapon: the face of a weapon that the front end and the computer players read: its
// damage-source answers, its type, its turret and its design.
#pragma once

#include "Game/Combat/DamageSource.h"
#include "GameBase/UnitType.h"

namespace Game
{

class CWeapon;
class CWeaponDesign;

class IGameWeapon : public IDamageSource
{
public:
    virtual CWeapon* AsWeapon() = 0;
    virtual const CWeapon* AsWeapon() const = 0;
    virtual W_TYPE GetWeaponType() const = 0;
    virtual bool IsRotator() const = 0;
    virtual bool IsRotating() const = 0;
    // The turret's direction relative to its carrier, turning while it rotates.
    virtual float CalcRelativeDirection() const = 0;
    // The carrier's direction plus the relative one.
    virtual float CalcAbsoluteDirection() const = 0;
    // Radians per tick.
    virtual float GetRotationSpeed() const = 0;
    virtual const CWeaponDesign* GetDesign() const = 0;
};

} // namespace Game
