// A stream of single bits beside the byte streams, for flags and small fields packed tightly
// (settings records, unit command fields, the bit part of the dual buffers).
//
//   Base::CBitStream bits;  bits.PutBits(5, 3);  bits.PutBit(true);
//   bits.GetBits(3) == 5;   bits.GetBit() == true;
//
// Layout, fixed for saves and the wire: bit i of the stream is bit (i % 8) of byte i / 8, so
// values go least significant bit first and bytes in order; the unused bits of the last byte
// are 0. Save writes the bit count as a compact unsigned integer and then the bytes;
// SaveWithoutCount writes the bytes alone and the reader must know the count.
//
// Reads past the written bits give 0 and set the over-read flag; the flag stays until
// ResetRead, Clear or a load. The buffer is owned and relocates bytewise.
#pragma once

#include <cstdint>

namespace Base
{

class CInStream;
class COutStream;

class CBitStream
{
public:
    CBitStream() = default;
    CBitStream(const CBitStream& other);
    CBitStream& operator=(const CBitStream& other);
    ~CBitStream();

    void PutBit(bool b);
    // The low cBits bits of nValue (0 .. 32 bits).
    void PutBits(uint32_t nValue, int cBits);

    bool GetBit();
    uint32_t GetBits(int cBits);
    void SkipBits(int cBits);

    bool IsOverRead() const { return m_bOverRead; }
    int GetBitCount() const { return m_cBits; }
    int GetByteCount() const { return (m_cBits + 7) / 8; }
    int GetBitsLeft() const { return m_cBits - m_iReadBit; }
    int GetReadPosition() const { return m_iReadBit; }
    const uint8_t* GetData() const { return m_pbData; }

    // Reads again from the first bit.
    void ResetRead();
    // Drops every bit; the buffer stays for reuse.
    void Clear();

    void Save(COutStream& out) const;
    void SaveWithoutCount(COutStream& out) const;
    // Replace the bits with those read. A count that is negative or larger than what the
    // stream still holds sets the stream's error byte and leaves the bit stream empty.
    bool Load(CInStream& in);
    bool LoadWithoutCount(CInStream& in, int cBits);

    bool operator==(const CBitStream& other) const;

private:
    void Reserve(int cBytes);
    bool LoadBytes(CInStream& in, int64_t cBits);

    uint8_t* m_pbData = nullptr;
    int m_cbAlloc = 0;
    int m_cBits = 0;
    int m_iReadBit = 0;
    bool m_bOverRead = false;
};

} // namespace Base
