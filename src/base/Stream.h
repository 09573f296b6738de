// Byte streams: files, network messages and save data read and write through them.
//
//   Base::COutBuffer out(64);  out.PutInt(7);  out.PutCompressedInt(n);
//   Base::CInBuffer in(out);   int a = in.GetInt();  int b = in.GetCompressedInt();
//   if (in.HasError()) ...     // short data: reads gave 0 or empty strings
//
// Values are little-endian. Streams never throw on short data: the first failed read or write
// sets the error byte, and every later call fails until the stream is reset. Callers check the
// error byte at the end of a load.
//
// The compact unsigned integer: 0..200 one byte; 201..13512 two bytes ((n-201)>>8)+201, (n-201)&FF;
// 13513..79047 byte 253 and 16 bits n-13512; 0xFFFFFFFF byte 255; else byte 254 and 32 bits.
#pragma once

#include "base/CString.h"
#include "base/Stack.h"
#include "outside/Base/Assert.h"
#include "outside/Base/BitStream.h"
#include "outside/Base/Error.h"
#include "outside/Base/Trace.h"

#include <cstdint>
#include <cstring>

namespace Base
{

class CInStream
{
public:
    CInStream() = default;
    CInStream(const CInStream&) = delete;
    CInStream& operator=(const CInStream&) = delete;
    virtual ~CInStream() = default;

    virtual CString GetStreamName() = 0;
    // Makes more bytes readable; cbAvailable are still unread, cbNeeded are wanted. False: no more.
    virtual bool Refill(int cbAvailable, int cbNeeded) = 0;
    virtual const char* GetFront() = 0;

    bool HasError() const { return m_bError != 0; }
    void SetError() { m_bError = 1; }
    int GetBytesLeft() const { return int(m_pEnd - m_pRead); }
    const char* Peek() const { return m_pRead; }

    bool EnsureData(int cb)
    {
        for (;;)
        {
            if (m_bError)
                return false;
            if (cb >= 0 && cb <= m_pEnd - m_pRead)
                return true;
            if (cb < 0 || !Refill(int(m_pEnd - m_pRead), cb))
            {
                m_bError = 1;
                return false;
            }
        }
    }
    // Copies cb bytes out, or zeroes the destination when they are not there.
    bool GetBytes(void* pDest, int cb)
    {
        if (!EnsureData(cb))
        {
            if (cb > 0)
                std::memset(pDest, 0, size_t(cb));
            return false;
        }
        if (cb > 0)
            std::memcpy(pDest, m_pRead, size_t(cb));
        m_pRead += cb;
        return true;
    }
    // Moves the read position on by cb bytes.
    bool Skip(int cb)
    {
        if (!EnsureData(cb))
            return false;
        m_pRead += cb;
        return true;
    }

    uint8_t GetUChar() { return GetValue<uint8_t>(); }
    int8_t GetByte() { return GetValue<int8_t>(); }
    uint16_t GetUShort() { return GetValue<uint16_t>(); }
    int16_t GetShort() { return GetValue<int16_t>(); }
    int32_t GetInt() { return GetValue<int32_t>(); }
    uint32_t GetUInt() { return GetValue<uint32_t>(); }
    int64_t GetInt64() { return GetValue<int64_t>(); }
    float GetFloat() { return GetValue<float>(); }
    double GetDouble() { return GetValue<double>(); }
    bool GetBool() { return GetValue<uint8_t>() != 0; }

    // The compact unsigned integer; the reserved 0xFFFFFFFF form reads as -1, a missing byte as 0.
    int32_t GetCompressedInt()
    {
        int b = GetUChar();
        if (b <= 200)
            return b;
        if (b <= 252)
            return (b - 201) * 256 + 201 + GetUChar();
        if (b == 253)
            return 13512 + GetUShort();
        if (b == 254)
            return GetInt();
        return -1;
    }

    // A terminated narrow string; empty when the stream ends before the terminator.
    CAnsiString GetAnsiString()
    {
        CAnsiString str;
        str.SetAllocSize(50);
        char* p = str.GetWritable(0);
        int cch = 0;
        for (;;)
        {
            if (!EnsureData(1))
                return CAnsiString();
            char ch = *m_pRead++;
            if (cch >= str.Size())
            {
                str.SetAllocSize(2 * cch);
                p = str.GetWritable(0);
            }
            p[cch] = ch;
            if (ch == 0)
                break;
            ++cch;
        }
        str.SetLength(-1);
        return str;
    }
    // Exactly cCharacters narrow characters, no terminator stored.
    CAnsiString GetAnsiString(int cCharacters)
    {
        if (cCharacters <= 0 || !EnsureData(cCharacters) || m_bError)
            return CAnsiString();
        CAnsiString str(cCharacters, cCharacters, m_pRead);
        m_pRead += cCharacters;
        BASE_ASSERT_TEXT(str.Size() >= cCharacters, "str.Size() >= cCharacters");
        return str;
    }
    CString GetAnsiStringAsWide()
    {
        CString str;
        str.SetFromAnsiString(GetAnsiString(), false);
        return str;
    }
    // A text written by PutUTF8String: UTF-8 read back as such (any other byte taken as Latin-1,
    // so every input converts and accented names survive a round trip).
    CString GetUTF8String()
    {
        CString str;
        str.SetFromAnsiString(GetAnsiString(), true);
        return str;
    }
    // One line of narrow text (ending in "\n" or "\r\n", not kept), widened; false at the end.
    bool GetAnsiStringAsTextLine(CString& strLine, bool bUtf8);
    // One line of UTF-16 text (ending in "\n" or "\r\n", not kept); false at the end.
    bool GetWideStrAsUnicodeTextLine(CString& strLine);

protected:
    void SetReadRange(const char* pRead, const char* pEnd)
    {
        m_pRead = pRead;
        m_pEnd = pEnd;
    }
    void ClearError() { m_bError = 0; }

    const char* m_pRead = nullptr;
    const char* m_pEnd = nullptr;
    uint8_t m_bError = 0;

private:
    template <class V> V GetValue()
    {
        V v{};
        if (EnsureData(int(sizeof(V))))
        {
            std::memcpy(&v, m_pRead, sizeof(V));
            m_pRead += sizeof(V);
        }
        return v;
    }
};

class COutStream
{
public:
    COutStream() = default;
    COutStream(const COutStream&) = delete;
    COutStream& operator=(const COutStream&) = delete;
    virtual ~COutStream() = default;

    // Moves the write position back cb bytes; false (and an assertion) when that passes the front.
    virtual bool BackUp(int cb)
    {
        if (m_pWrite - cb < GetFront())
        {
            BASE_ASSERT(0);
            return false;
        }
        m_pWrite -= cb;
        return true;
    }
    virtual void OnFlushStream() = 0;
    // Makes room for cbNeeded bytes when only cbFree are left; false when it cannot.
    virtual bool MakeRoom(int cbNeeded, int cbFree) = 0;
    virtual char* GetFront() = 0;
    virtual const char* GetFrontConst() const = 0;

    bool HasError() const { return m_bError != 0; }
    void SetError() { m_bError = 1; }
    char* Peek() const { return m_pWrite; }
    void Flush() { OnFlushStream(); }

    // Room for cb more bytes: the common case, room already there, is a few inline compares; the
    // stream is asked for more out of line.
    bool EnsureSpace(int cb)
    {
        if (!m_bError && cb >= 0 && cb <= m_pEnd - m_pWrite)
            return true;
        return MakeSpace(cb);
    }
    bool PutBytes(const void* pData, int cb)
    {
        if (!EnsureSpace(cb))
            return false;
        if (cb > 0)
            std::memcpy(m_pWrite, pData, size_t(cb));
        m_pWrite += cb;
        return true;
    }

    // The write position when cb bytes fit behind it as the stream stands, else null: the stream
    // is not asked for room. For a writer that puts its bytes there itself and then counts them
    // with CountWritten, so that they are not copied a second time.
    char* GetRoom(int cb) const
    {
        return !m_bError && cb >= 0 && cb <= m_pEnd - m_pWrite ? m_pWrite : nullptr;
    }
    // Counts the bytes written from the write position, that GetRoom granted, up to pEnd as
    // written: the writer knows where it stopped, so nothing of the stream is read again (the
    // trace counts every line so). Debug builds check that pEnd lies within the room.
    void CountWrittenTo(char* pEnd)
    {
#ifndef NDEBUG
        BASE_ASSERT(pEnd >= m_pWrite && pEnd <= m_pEnd);
#endif
        m_pWrite = pEnd;
    }

    void PutByte(int n)
    {
        int8_t c = int8_t(n);
        BASE_ASSERT(c == n);
        PutValue(c);
    }
    void PutUChar(unsigned n)
    {
        uint8_t c = uint8_t(n);
        BASE_ASSERT(c == n);
        PutValue(c);
    }
    void PutUShort(unsigned n)
    {
        uint16_t u = uint16_t(n);
        BASE_ASSERT(u == n);
        PutValue(u);
    }
    void PutShort(int n)
    {
        int16_t u = int16_t(n);
        BASE_ASSERT(u == n);
        PutValue(u);
    }
    void PutInt(int32_t n) { PutValue(n); }
    void PutUInt(uint32_t n) { PutValue(n); }
    void PutInt64(int64_t n) { PutValue(n); }
    void PutFloat(float f) { PutValue(f); }
    void PutDouble(double d) { PutValue(d); }
    void PutBool(bool b) { PutValue(uint8_t(b ? 1 : 0)); }

    void PutCompressedInt(uint32_t n)
    {
        if (n <= 200)
            PutUChar(n);
        else if (n <= 13512)
        {
            PutUChar(((n - 201) >> 8) + 201);
            PutUChar((n - 201) & 0xFF);
        }
        else if (n <= 79047)
        {
            PutUChar(253);
            PutUShort(n - 13512);
        }
        else if (n == 0xFFFFFFFFu)
            PutUChar(255);
        else
        {
            PutUChar(254);
            PutUInt(n);
        }
    }

    // The characters of a narrow string, no terminator.
    void PutAnsiStringChars(const char* pch, int cb)
    {
        BASE_ASSERT(cb >= 0);
        if (cb <= 0)
            return;
        if (cb > m_pEnd - m_pWrite && !m_bError)
            MakeRoom(cb, int(m_pEnd - m_pWrite));
        PutBytes(pch, cb);
    }
    void PutAnsiStringChars(const CAnsiString& str) { PutAnsiStringChars(str.c_str(), str.Length()); }
    // The characters and the terminator, as GetAnsiString reads them.
    void PutAnsiString(const CAnsiString& str) { PutBytes(str.c_str(), str.Length() + 1); }
    // A wide text as NUL-terminated UTF-8.
    void PutUTF8String(const CString& str) { PutAnsiString(str.ToUTF8()); }

    // Copies cb bytes from an input stream; returns whether this stream's error byte is clear.
    bool PutStream(CInStream& in, int cb)
    {
        if (!in.EnsureData(cb))
            return false;
        const char* pSource = in.Peek();
        in.Skip(cb);
        if (in.HasError())
            return false;
        PutBytes(pSource, cb);
        return !m_bError;
    }

protected:
    char* m_pWrite = nullptr;
    char* m_pEnd = nullptr;
    uint8_t m_bError = 0;
    uint8_t m_bWritten = 0;

private:
    [[gnu::noinline]] bool MakeSpace(int cb)
    {
        if (m_bError)
            return false;
        for (;;)
        {
            if (cb >= 0 && cb <= m_pEnd - m_pWrite)
                return true;
            if (cb < 0 || !MakeRoom(cb, int(m_pEnd - m_pWrite)))
            {
                m_bError = 1;
                return false;
            }
            if (m_bError)
                return false;
        }
    }
    template <class V> void PutValue(V v)
    {
        if (EnsureSpace(int(sizeof(V))))
        {
            std::memcpy(m_pWrite, &v, sizeof(V));
            m_pWrite += sizeof(V);
        }
    }
};

// An output stream over a growing byte blob.
class COutBufferBase : public COutStream
{
public:
    explicit COutBufferBase(int cbInitial = 0) : m_blob(cbInitial)
    {
        m_pWrite = m_blob.GetData();
        m_pEnd = m_pWrite + m_blob.Size();
        m_bWritten = 1;
    }
    COutBufferBase(const COutBufferBase& other) : COutStream(), m_blob(0)
    {
        m_bWritten = 1;
        CopyFrom(other);
    }
    COutBufferBase& operator=(const COutBufferBase& other)
    {
        if (this != &other)
            CopyFrom(other);
        return *this;
    }

    void OnFlushStream() override { BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"Flush signaled.\n"); }
    // Grows to max(twice the size, used + needed) + 64 bytes, keeping what was written.
    bool MakeRoom(int cbNeeded, int) override
    {
        int cbUsed = GetWrittenSize();
        int cbTwice = 2 * m_blob.Size();
        int cbNew = (cbTwice > cbUsed + cbNeeded ? cbTwice : cbUsed + cbNeeded) + 64;
        m_blob.SetSize(cbNew);
        m_pWrite = m_blob.GetData() + cbUsed;
        m_pEnd = m_blob.GetData() + cbNew;
        return true;
    }
    char* GetFront() override { return m_blob.GetData(); }
    const char* GetFrontConst() const override { return m_blob.GetData(); }

    int GetWrittenSize() const { return int(m_pWrite - m_blob.GetData()); }
    int GetBufferSize() const { return m_blob.Size(); }
    const TBlob<char>& GetBlob() const { return m_blob; }

    // Starts over with cbUsed bytes counted as written and room for cbReserve more.
    void Reset(int cbUsed = 0, int cbReserve = 0)
    {
        m_pWrite = m_blob.GetData();
        m_pEnd = m_pWrite + m_blob.Size();
        m_bError = 0;
        m_bWritten = 1;
        BASE_ASSERT_TEXT(cbUsed >= 0, "cb >= 0");
        if (cbUsed > 0)
        {
            if (cbUsed > m_pEnd - m_pWrite)
                MakeRoom(cbUsed, int(m_pEnd - m_pWrite));
            m_pWrite += cbUsed;
        }
        if (cbReserve > 0)
            EnsureSpace(cbReserve);
    }

protected:
    void CopyFrom(const COutBufferBase& other)
    {
        if (m_blob.Size() != other.m_blob.Size())
        {
            m_blob.SetSize(0);
            m_blob.SetSize(other.m_blob.Size());
        }
        if (m_blob.Size() > 0)
            std::memcpy(m_blob.GetData(), other.m_blob.GetData(), size_t(m_blob.Size()));
        Reset(other.GetWrittenSize(), int(other.m_pEnd - other.m_pWrite));
    }

    TBlob<char> m_blob;
};

class COutBuffer : public COutBufferBase
{
public:
    explicit COutBuffer(int cbInitial = 0) : COutBufferBase(cbInitial) {}
    COutBuffer(const COutBuffer& other) = default;
    COutBuffer& operator=(const COutBuffer& other) = default;

    const char* GetData() const { return m_blob.GetData(); }
};

// An input stream over bytes it owns.
class CInBuffer : public CInStream
{
public:
    CInBuffer() = default;
    // A copy of cb bytes.
    CInBuffer(const void* pData, int cb) { SetData(pData, cb); }
    // A copy of what an output buffer has written.
    explicit CInBuffer(const COutBufferBase& out) { SetData(out.GetFrontConst(), out.GetWrittenSize()); }

    CString GetStreamName() override { return CString(); }
    bool Refill(int, int) override { return false; }
    const char* GetFront() override { BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Front unknown")); }

    void SetData(const void* pData, int cb)
    {
        m_blob.SetSize(0);
        m_blob.SetSize(cb > 0 ? cb : 0);
        if (cb > 0)
            std::memcpy(m_blob.GetData(), pData, size_t(cb));
        SetReadRange(m_blob.GetData(), m_blob.GetData() + m_blob.Size());
        ClearError();
    }
    // Takes over the bytes of a blob (which is left empty) and reads its first min(cbLimit, size).
    void TakeOver(TBlob<char>& blob, int cbLimit = INT32_MAX)
    {
        m_blob.TakeOver(blob);
        int cb = cbLimit < m_blob.Size() ? cbLimit : m_blob.Size();
        SetReadRange(m_blob.GetData(), m_blob.GetData() + (cb > 0 ? cb : 0));
        ClearError();
    }

private:
    TBlob<char> m_blob;
};

// An output buffer with a bit stream for bit-packed values written beside the bytes.
class CDualOutBuffer : public COutBufferBase
{
public:
    explicit CDualOutBuffer(int cbInitial = 0) : COutBufferBase(cbInitial) {}
    // Copies the bytes; the copy's bit stream starts empty.
    CDualOutBuffer(const CDualOutBuffer& other) : COutBufferBase(other) {}
    CDualOutBuffer& operator=(const CDualOutBuffer& other)
    {
        COutBufferBase::operator=(other);
        m_bits.Clear();
        return *this;
    }

    CBitStream& GetBits() { return m_bits; }
    const CBitStream& GetBits() const { return m_bits; }

    // The written bytes as a compact count and the bytes, then the bit stream: what
    // CDualInBuffer::Load reads.
    void Save(COutStream& out) const
    {
        out.PutCompressedInt(uint32_t(GetWrittenSize()));
        out.PutBytes(m_blob.GetData(), GetWrittenSize());
        m_bits.Save(out);
    }

private:
    CBitStream m_bits;
};

// Reads what a CDualOutBuffer wrote: its bytes and its bit stream.
class CDualInBuffer : public CInStream
{
public:
    CDualInBuffer() = default;
    explicit CDualInBuffer(const CDualOutBuffer& out) : m_blob(out.GetWrittenSize()), m_bits(out.GetBits())
    {
        if (m_blob.Size() > 0)
            std::memcpy(m_blob.GetData(), out.GetFrontConst(), size_t(m_blob.Size()));
        SetReadRange(m_blob.GetData(), m_blob.GetData() + m_blob.Size());
    }

    CString GetStreamName() override { return CString(); }
    bool Refill(int, int) override { return false; }
    const char* GetFront() override { return m_blob.GetData(); }
    const char* GetFrontConst() const { return m_blob.GetData(); }

    CBitStream& GetBits() { return m_bits; }

    // Reads a compact count, that many bytes and then the bit stream from the input. A count that
    // is negative or beyond what the input still holds raises "invalid data" and leaves this
    // buffer empty.
    void Load(CInStream& in)
    {
        int n = in.GetCompressedInt();
        if (n < 0 || !in.EnsureData(n))
        {
            m_blob.SetSize(0);
            m_bits.Clear();
            SetReadRange(nullptr, nullptr);
            BASE_THROW(BASE_TRACE_CHANNEL, CError(u"invalid data"));
        }
        m_blob.SetSize(n);
        if (n > 0)
            in.GetBytes(m_blob.GetData(), n);
        SetReadRange(m_blob.GetData(), m_blob.GetData() + m_blob.Size());
        ClearError();
        m_bits.Load(in);
    }
    // Takes over the bytes of a blob (which is left empty) and reads its first min(cbLimit, size).
    void TakeOver(TBlob<char>& blob, int cbLimit = INT32_MAX)
    {
        m_blob.TakeOver(blob);
        int cb = cbLimit < m_blob.Size() ? cbLimit : m_blob.Size();
        SetReadRange(m_blob.GetData(), m_blob.GetData() + (cb > 0 ? cb : 0));
        ClearError();
    }

private:
    TBlob<char> m_blob;
    CBitStream m_bits;
};

} // namespace Base
