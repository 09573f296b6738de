// The graphics library, headless: a device that reports DirectX 8.1 and takes every video mode.
//
//   uint32_t nVersion = 0;
//   if (Vidra::IG2D::GetDXVersion(&nVersion) && nVersion >= 0x80000) ...
//   Vidra::IVidra* pVidra = Vidra::CreateVidra();
//   Vidra::IG2D* pG2D = pVidra->CreateG2D(pWindow, true, false);   // null when refused
//   pG2D->SetVideoMode(true, nMode);
//   Vidra::IG3D* pG3D = pVidra->CreateG3D(pG2D, false);
//   delete pG3D; delete pG2D; delete pVidra;
#pragma once

#include "base/CString.h"

#include <cstdint>

namespace Bedrox
{
class IWindow;
}

namespace Vidra
{

class IG2D
{
public:
    virtual ~IG2D() = default;
    // The DirectX version as major << 16 | minor << 8 (8.1 is 0x80100); false when unknown.
    static bool GetDXVersion(uint32_t* pnVersion);
    virtual bool SetVideoMode(bool bWindowed, int nMode) = 0;
    virtual bool IsWindowed() const = 0;
    virtual int GetVideoMode() const = 0;
    virtual Base::CString GetInfoText() = 0;
};

class IG3D
{
public:
    virtual ~IG3D() = default;
    virtual bool HasHardwareTnL() = 0;
    virtual bool HasFog() const = 0;
};

class IVidra
{
public:
    virtual ~IVidra() = default;
    virtual IG2D* CreateG2D(Bedrox::IWindow* pWindow, bool bPrimary, bool bSoftware) = 0;
    virtual IG3D* CreateG3D(IG2D* pG2D, bool bFog) = 0;
};

IVidra* CreateVidra();

} // namespace Vidra
