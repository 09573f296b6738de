/*
 * Answers the graphics calls without opening a device: it stores the mode and flags it is given
 * and reports them back. The library object makes the 2D device, which must exist before a 3D one
 * can be made, and the caller deletes all three.
 */
#include "outside/Vidra/Vidra.h"

namespace Vidra
{

namespace
{

constexpr uint32_t c_nReportedVersion = 0x80100; // DirectX 8.1

class CHeadlessG2D final : public IG2D
{
public:
    explicit CHeadlessG2D(bool bSoftware) : m_bSoftware(bSoftware) {}
    bool SetVideoMode(bool bWindowed, int nMode) override
    {
        m_bWindowed = bWindowed;
        m_nMode = nMode;
        return true;
    }
    bool IsWindowed() const override { return m_bWindowed; }
    int GetVideoMode() const override { return m_nMode; }
    Base::CString GetInfoText() override
    {
        return Base::CString(m_bSoftware ? u"Headless device (software)\r\n" : u"Headless device\r\n");
    }

private:
    bool m_bSoftware;
    bool m_bWindowed = false;
    // Stays -1 until the first SetVideoMode, which accepts and stores a mode without checking it.
    int m_nMode = -1;
};

class CHeadlessG3D final : public IG3D
{
public:
    explicit CHeadlessG3D(bool bFog) : m_bFog(bFog) {}
    bool HasHardwareTnL() override { return false; }
    bool HasFog() const override { return m_bFog; }

private:
    bool m_bFog;
};

class CHeadlessVidra final : public IVidra
{
public:
    IG2D* CreateG2D(Bedrox::IWindow*, bool, bool bSoftware) override { return new CHeadlessG2D(bSoftware); }
    // The 2D device is only tested for null; the 3D object keeps no pointer to it.
    IG3D* CreateG3D(IG2D* pG2D, bool bFog) override { return pG2D ? new CHeadlessG3D(bFog) : nullptr; }
};

} // namespace

bool IG2D::GetDXVersion(uint32_t* pnVersion)
{
    if (pnVersion)
        *pnVersion = c_nReportedVersion;
    return true;
}

IVidra* CreateVidra()
{
    return new CHeadlessVidra();
}

} // namespace Vidra
