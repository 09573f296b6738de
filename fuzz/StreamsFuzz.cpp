// Reads outside bytes through every stream reader: the first byte of each step picks the reader.
#include "FuzzSupport.h"
#include "base/Stack.h"
#include "base/Stream.h"
#include "outside/Base/Assert.h"

#include <cstddef>
#include <cstdint>

namespace
{

// Drives the Base readers over one shared stream, so each step starts where the last one stopped.
// The fuzzer entry takes one byte per step, and its value modulo 9 chooses the reader here: byte
// 20 gives case 2. A thrown CError ends its step but not the run; the loop stops after 64 steps,
// on an empty stream or once the stream reports an error.
void ReadOneStep(Base::CInStream& in, int nReader)
{
    switch (nReader % 9)
    {
    case 0:
        in.GetCompressedInt();
        break;
    case 1:
        in.GetAnsiString();
        break;
    case 2:
        // The length comes from the input too, so it need not match the bytes that are left.
        in.GetAnsiString(in.GetCompressedInt());
        break;
    case 3:
    {
        Base::TStack<int> stack;
        stack.Load(in, 10000);
        break;
    }
    case 4:
    {
        Base::TStack<uint16_t> stack(3);
        stack.Add(1);
        stack.Load(in, 100);
        break;
    }
    case 5:
    {
        Base::TBlob<int16_t> blob(4);
        blob.Load(in);
        break;
    }
    case 6:
    {
        Base::CDualInBuffer dual;
        dual.Load(in);
        while (dual.GetBytesLeft() > 0 && !dual.HasError())
            dual.GetCompressedInt();
        dual.GetBits().GetBits(7);
        break;
    }
    case 7:
    {
        Base::CString line;
        in.GetAnsiStringAsTextLine(line, true);
        break;
    }
    default:
    {
        Base::CString line;
        in.GetWideStrAsUnicodeTextLine(line);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t cb)
{
    FuzzSupport::SetUp();
    Base::CInBuffer in(pData, int(cb));
    for (int cSteps = 0; cSteps < 64 && !in.HasError() && in.GetBytesLeft() > 0; ++cSteps)
    {
        int nReader = in.GetUChar();
        try
        {
            ReadOneStep(in, nReader);
        }
        catch (const Base::CError&)
        {
            // Refused input: the reader said so, nothing else to check.
        }
    }
    return 0;
}
