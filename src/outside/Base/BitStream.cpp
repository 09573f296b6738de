/*
 * Packs values of 0 to 32 bits into an owned, growing byte buffer and reads them back from a
 * separate read position. Writing appends at m_cBits and reading advances m_iReadBit, so the two
 * can be interleaved. Everything rests on one invariant: each allocated bit at or beyond m_cBits
 * is 0. Reserve, Clear and LoadBytes restore it, PutBits depends on it, and the bytewise
 * comparison needs it for the last byte.
 */
#include "outside/Base/BitStream.h"

#include "base/Stream.h"
#include "outside/Base/Assert.h"
#include "outside/Base/Error.h"
#include "outside/Base/Memory.h"

#include <cstring>

namespace Base
{

CBitStream::CBitStream(const CBitStream& other)
{
    *this = other;
}

CBitStream& CBitStream::operator=(const CBitStream& other)
{
    // Without this exit, Clear would wipe the very bits about to be copied.
    if (this == &other)
        return *this;
    Clear();
    Reserve(other.GetByteCount());
    if (other.m_cBits > 0)
        std::memcpy(m_pbData, other.m_pbData, size_t(other.GetByteCount()));
    m_cBits = other.m_cBits;
    // The copy goes on reading where the source stood, over-read flag included.
    m_iReadBit = other.m_iReadBit;
    m_bOverRead = other.m_bOverRead;
    return *this;
}

CBitStream::~CBitStream()
{
    FreePrivate(m_pbData);
}

void CBitStream::Reserve(int cBytes)
{
    if (cBytes <= m_cbAlloc)
        return;
    int64_t cbNew = m_cbAlloc < 8 ? 8 : int64_t(m_cbAlloc) * 2;
    if (cbNew < cBytes)
        cbNew = cBytes;
    if (cbNew > INT32_MAX / 8) // the bit count must stay an int
        BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
    auto* pbNew = static_cast<uint8_t*>(AllocPrivate(size_t(cbNew)));
    if (pbNew == nullptr)
        BASE_THROW(BASE_TRACE_CHANNEL, CError(u"MEMORY ERROR"));
    // Unwritten bytes are kept at 0: writes only OR their bits in.
    std::memset(pbNew, 0, size_t(cbNew));
    if (m_cbAlloc > 0)
        std::memcpy(pbNew, m_pbData, size_t(m_cbAlloc));
    FreePrivate(m_pbData);
    m_pbData = pbNew;
    m_cbAlloc = int(cbNew);
}

void CBitStream::PutBit(bool b)
{
    PutBits(b ? 1u : 0u, 1);
}

void CBitStream::PutBits(uint32_t nValue, int cBits)
{
    BASE_ASSERT(cBits >= 0 && cBits <= 32);
    if (cBits <= 0)
        return;
    if (cBits > 32)
        cBits = 32;
    // Rounded up to whole bytes in 64 bits, so the sum cannot overflow before Reserve checks the
    // size.
    Reserve(int((int64_t(m_cBits) + cBits + 7) / 8));
    while (cBits > 0)
    {
        // Each round fills at most the rest of one byte. Writing 5 in 3 bits at bit 6 puts the low
        // two bits (01) at the top of byte 0, then the remaining 1 in bit 0 of byte 1.
        const int nOffset = m_cBits & 7;
        const int cTake = cBits < 8 - nOffset ? cBits : 8 - nOffset;
        const uint32_t nPart = nValue & ((1u << cTake) - 1u);
        m_pbData[m_cBits >> 3] |= uint8_t(nPart << nOffset);
        nValue = cTake < 32 ? nValue >> cTake : 0;
        m_cBits += cTake;
        cBits -= cTake;
    }
}

bool CBitStream::GetBit()
{
    return GetBits(1) != 0;
}

uint32_t CBitStream::GetBits(int cBits)
{
    BASE_ASSERT(cBits >= 0 && cBits <= 32);
    if (cBits <= 0)
        return 0;
    if (cBits > 32)
        cBits = 32;
    // A read that does not fit gives no partial value: the position jumps to the end, so later
    // non-empty reads fail too until more bits are written or the position is reset.
    if (cBits > GetBitsLeft())
    {
        m_bOverRead = true;
        m_iReadBit = m_cBits;
        return 0;
    }
    uint32_t nValue = 0;
    int nShift = 0;
    while (cBits > 0)
    {
        const int nOffset = m_iReadBit & 7;
        const int cTake = cBits < 8 - nOffset ? cBits : 8 - nOffset;
        const uint32_t nPart = (uint32_t(m_pbData[m_iReadBit >> 3]) >> nOffset) & ((1u << cTake) - 1u);
        // Parts arrive lowest first, so each is shifted above those already read: 01 and then 1
        // shifted by 2 give 5 again.
        nValue |= nPart << nShift;
        nShift += cTake;
        m_iReadBit += cTake;
        cBits -= cTake;
    }
    return nValue;
}

void CBitStream::SkipBits(int cBits)
{
    BASE_ASSERT(cBits >= 0);
    if (cBits <= 0)
        return;
    if (cBits > GetBitsLeft())
    {
        m_bOverRead = true;
        m_iReadBit = m_cBits;
        return;
    }
    m_iReadBit += cBits;
}

void CBitStream::ResetRead()
{
    m_iReadBit = 0;
    m_bOverRead = false;
}

void CBitStream::Clear()
{
    // Clearing the used bytes is enough, as the bytes after them are still 0.
    if (m_cbAlloc > 0)
        std::memset(m_pbData, 0, size_t(GetByteCount()));
    m_cBits = 0;
    ResetRead();
}

void CBitStream::Save(COutStream& out) const
{
    out.PutCompressedInt(uint32_t(m_cBits));
    SaveWithoutCount(out);
}

void CBitStream::SaveWithoutCount(COutStream& out) const
{
    if (m_cBits > 0)
        out.PutBytes(m_pbData, GetByteCount());
}

bool CBitStream::Load(CInStream& in)
{
    const int32_t cBits = in.GetCompressedInt();
    if (in.HasError())
    {
        Clear();
        return false;
    }
    return LoadBytes(in, cBits);
}

bool CBitStream::LoadWithoutCount(CInStream& in, int cBits)
{
    return LoadBytes(in, cBits);
}

bool CBitStream::LoadBytes(CInStream& in, int64_t cBits)
{
    Clear();
    const int64_t cBytes = (cBits + 7) / 8;
    // Asking the stream before Reserve keeps a wrong count from causing a large allocation.
    if (cBits < 0 || cBytes > INT32_MAX / 8 || !in.EnsureData(int(cBytes)))
    {
        in.SetError();
        return false;
    }
    Reserve(int(cBytes));
    if (!in.GetBytes(m_pbData, int(cBytes)))
    {
        // m_cBits is still 0 here, so a later Clear would not reach bytes that a failed read may
        // have left behind.
        std::memset(m_pbData, 0, size_t(cBytes));
        return false;
    }
    // For 11 bits the mask is 7 and keeps the low 3 bits of byte 1. Leftover bits would mix into
    // the next PutBits and make equal streams compare as different.
    if (cBits & 7) // the padding of the last byte reads as 0, whatever the source held
        m_pbData[cBytes - 1] &= uint8_t((1u << (cBits & 7)) - 1u);
    m_cBits = int(cBits);
    return true;
}

bool CBitStream::operator==(const CBitStream& other) const
{
    return m_cBits == other.m_cBits &&
           (m_cBits == 0 || std::memcmp(m_pbData, other.m_pbData, size_t(GetByteCount())) == 0);
}

} // namespace Base
