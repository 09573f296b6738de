/*
 * Checks how a byte stream is cut into messages: frames built with AppendFrame or by hand are fed
 * to a CFrameReader in chosen pieces, and what comes out is compared with what went in. A table
 * covers whole, oversized, zero-length and unfinished streams, and a second test checks that an
 * error is final. The reader is driven by Feed first, then Next until it stops returning FR_FRAME.
 */
#include "outside/Wirra/Frame.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

std::string Framed(const std::string& strMessage)
{
    std::string str;
    Wirra::AppendFrame(str, strMessage.data(), int(strMessage.size()));
    return str;
}

// Builds the four length bytes alone, lowest byte first, so a test can announce a length without
// the matching body: 5 becomes 05 00 00 00.
std::string LengthOnly(uint32_t cb)
{
    std::string str;
    for (int i = 0; i < 4; ++i)
        str.push_back(char((cb >> (8 * i)) & 0xFF));
    return str;
}

struct SFrameCase
{
    const char* pszName;
    std::vector<std::string> aReads; // what the socket hands over, read by read
    std::vector<std::string> aExpected;
    bool bBad;         // the reader reports bad data after the expected messages
    bool bInsideFrame; // an end of the stream now would be inside a frame
};

TEST(FrameTest, CutsStreamsIntoMessagesAndRefusesBadLengths)
{
    std::string strCap(Wirra::c_cbMaxFrame, 'c');
    // The literal is split because a hex escape swallows every hex digit after it, and a, b and c
    // are hex digits.
    std::string strOneFrame = Framed("\x22" "abc");
    std::vector<std::string> aSingleBytes;
    for (char ch : strOneFrame)
        aSingleBytes.push_back(std::string(1, ch));
    std::vector<SFrameCase> aCases = {
        {"one frame in single bytes", aSingleBytes, {"\x22" "abc"}, false, false},
        {"several frames in one read", {Framed("\x15" "1") + Framed("\x16" "22") + Framed("\x17")},
         {"\x15" "1", "\x16" "22", "\x17"}, false, false},
        {"a frame of exactly the cap", {Framed(strCap)}, {strCap}, false, false},
        {"one byte above the cap", {LengthOnly(Wirra::c_cbMaxFrame + 1) + "x"}, {}, true, true},
        {"a zero length after a good frame", {Framed("\x15") + LengthOnly(0)}, {"\x15"}, true, true},
        {"a stream that stops inside a frame", {Framed("\x15") + LengthOnly(5) + "ab"}, {"\x15"}, false, true},
        {"a stream that stops inside a length", {LengthOnly(5).substr(0, 2)}, {}, false, true},
    };
    for (const SFrameCase& c : aCases)
    {
        SCOPED_TRACE(c.pszName);
        Wirra::CFrameReader reader;
        std::vector<std::string> aGot;
        Wirra::CFrameReader::RESULT result = Wirra::CFrameReader::FR_NONE;
        for (const std::string& strRead : c.aReads)
        {
            reader.Feed(strRead.data(), strRead.size());
            std::string strMessage;
            // One read can complete several frames or none, so Next is drained after each Feed;
            // result keeps the answer that ended the drain.
            while ((result = reader.Next(strMessage)) == Wirra::CFrameReader::FR_FRAME)
                aGot.push_back(strMessage);
            if (result == Wirra::CFrameReader::FR_BAD)
                break;
        }
        EXPECT_EQ(aGot, c.aExpected);
        EXPECT_EQ(result == Wirra::CFrameReader::FR_BAD, c.bBad);
        EXPECT_EQ(reader.IsInsideFrame(), c.bInsideFrame);
    }
}

TEST(FrameTest, BadDataStaysBad)
{
    Wirra::CFrameReader reader;
    // A good frame follows the zero length, so the second Next would return FR_FRAME if the reader
    // skipped past the error.
    std::string strZero = LengthOnly(0) + Framed("\x15");
    reader.Feed(strZero.data(), strZero.size());
    std::string strMessage;
    EXPECT_EQ(reader.Next(strMessage), Wirra::CFrameReader::FR_BAD);
    EXPECT_EQ(reader.Next(strMessage), Wirra::CFrameReader::FR_BAD);
}

} // namespace
