// CRecycleBuffer: an output stream that keeps only its most recent output, in a block it reuses.
//
//   Base::CRecycleBuffer ring(16384, true);   // 16 KB, grows for a single oversized write
//   ring.PutBytes(p, cb);
//   ring.GetOlderPart(&cb) / ring.GetNewerPart(&cb);   // the text in time order
//
// While it has not wrapped, the text runs from the block's start to the write position. After a
// wrap the older text runs from the write position to m_pWrapEnd and the newer text from the
// block's start to the write position. The in-memory trace and the console history use it.
#pragma once

#include "base/Stack.h"
#include "base/Stream.h"

namespace Base
{

class CRecycleBuffer : public COutStream
{
public:
    explicit CRecycleBuffer(int cbBlock, bool bGrow = false, bool bOwnsBlock = true)
        : m_block(cbBlock > 0 ? cbBlock : 0), m_pWrapEnd(nullptr), m_bGrow(bGrow), m_bOwnsBlock(bOwnsBlock)
    {
        m_pWrite = m_block.GetData();
        m_pEnd = m_pWrite + m_block.Size();
        m_bWritten = 1;
    }

    // Backing up is not possible: the front is unknown once the block is recycled.
    void OnFlushStream() override { BASE_TRACE(BASE_TRACE_CHANNEL, 3, u"Flush signaled.\n"); }
    bool MakeRoom(int cbNeeded, int) override
    {
        char* pStart = m_block.GetData();
        if (cbNeeded > m_block.Size())
        {
            if (!m_bGrow)
                return false;
            int cbWrite = int(m_pWrite - pStart);
            int cbWrapEnd = m_pWrapEnd != nullptr ? int(m_pWrapEnd - pStart) : -1;
            m_block.SetSize(m_block.Size() + cbNeeded + 64);
            pStart = m_block.GetData();
            m_pWrite = pStart + cbWrite;
            m_pWrapEnd = cbWrapEnd >= 0 ? pStart + cbWrapEnd : nullptr;
            m_pEnd = pStart + m_block.Size();
            m_bWritten = 1;
            m_bError = 0;
        }
        char* pBlockEnd = pStart + m_block.Size();
        if (m_pWrapEnd != nullptr && m_pWrapEnd + cbNeeded < pBlockEnd)
        {
            // Gives up the rest of the older text.
            m_pEnd = pBlockEnd;
            m_pWrapEnd = nullptr;
        }
        else
        {
            char* pOldWrite = m_pWrite;
            m_pWrite = pStart;
            m_bError = 0;
            m_bWritten = 1;
            if (pOldWrite - pStart >= cbNeeded)
                m_pWrapEnd = m_pEnd = pOldWrite;
            else
            {
                m_pEnd = pBlockEnd;
                m_pWrapEnd = nullptr;
            }
        }
        BASE_ASSERT_TEXT(m_pEnd - m_pWrite >= cbNeeded,
                         "m_pEnd - (char*) COutStream::Peek() >= cbSpaceNeeded");
        return true;
    }
    char* GetFront() override { BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Not supported")); }
    const char* GetFrontConst() const override { BASE_THROW(BASE_TRACE_CHANNEL, CError(u"Not supported")); }

    const TBlob<char>& GetBlock() const { return m_block; }
    const char* GetWrapEnd() const { return m_pWrapEnd; }
    bool HasWrapped() const { return m_pWrapEnd != nullptr; }
    // Bytes held: the wrap end (or the write position) minus the block's start.
    int GetLength() const { return int((m_pWrapEnd != nullptr ? m_pWrapEnd : m_pWrite) - m_block.GetData()); }
    // The older text (empty before a wrap) and the newer text, in time order.
    const char* GetOlderPart(int* pcb) const
    {
        *pcb = m_pWrapEnd != nullptr ? int(m_pWrapEnd - m_pWrite) : 0;
        return m_pWrite;
    }
    const char* GetNewerPart(int* pcb) const
    {
        *pcb = int(m_pWrite - m_block.GetData());
        return m_block.GetData();
    }

private:
    TBlob<char> m_block;
    char* m_pWrapEnd;
    bool m_bGrow;
    bool m_bOwnsBlock;
};

} // namespace Base
