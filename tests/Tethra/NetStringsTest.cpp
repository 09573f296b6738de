// Server texts by id, their parameters, and the machine's performance figure.
#include "Tethra/NetStrings.h"
#include "Tethra/Client.h"
#include "base/Stream.h"
#include "outside/Wirra/NetString.h"

#include <gtest/gtest.h>

namespace
{

// Every text check in this group resolves its id through the same server-to-client sink, so an
// expectation covers both the sink's table and the filling-in of parameters.
Base::CString Text(const Wirra::CNetString& ns)
{
    return Wirra::BuildStringText(&Tethra::CGameServerToClientNetStringSink::Get(), ns);
}

TEST(NetStrings, ServerTextsTakeTheirParametersInOrder)
{
    struct SCase
    {
        Wirra::CNetString ns;
        const char16_t* pszExpected;
    };
    // The constructor's 1500 is parameter one and the appended 12.5 is parameter two. The sentence
    // shows 12.50, so the last zero does not come from the parameter.
    Wirra::CNetString nsRating(45, 1500);
    nsRating.AppendParam(u"12.5");
    Wirra::CNetString nsPause(92);
    // The number goes in as 3 and must come out spelled as "three".
    nsPause.AppendParam_WordForm(3);
    const SCase aCases[] = {
        {Wirra::CNetString(26), u"failed."},
        {Wirra::CNetString(93, u"Bob"), u"Bob joined the game"},
        {Wirra::CNetString(82, u"Bob", u"two minutes"),
         u"Game will not be rated because Bob left the game before two minutes of game time had elapsed."},
        {nsRating, u"This game has a rating requirement of 1500.  Your rating is 12.50"},
        {nsPause, u"Pause can't be overridden for another three seconds."},
        {Wirra::CNetString(106), u"These players reported victory, but they weren't all on the same team:"},
        {Wirra::CNetString(0, u"Must have two or more teams."), u"Must have two or more teams."},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Text(c.ns), Base::CString(c.pszExpected)) << c.ns.GetId();
    // Two different ids may share one text, so a text does not identify its id.
    EXPECT_EQ(Text(Wirra::CNetString(52)), Text(Wirra::CNetString(53)));
}

TEST(NetStrings, IdsOutsideTheTableFallThroughToTheLibrary)
{
    Base::CString str;
    // 25 and 107 sit directly beside 26 and 106, which do have texts, so a table that grows at
    // either end has to move these numbers.
    for (int id : {25, 107, 500})
        EXPECT_FALSE(Tethra::CGameServerToClientNetStringSink::Get().GetFormatText(str, uint16_t(id),
                                                                                   Wirra::CNetString(id)))
            << id;
}

TEST(NetStrings, StreamFormRoundTripsAndRefusesOversizedParameters)
{
    Base::COutBuffer out(64);
    Wirra::CNetString(95, u"Ann", u"x").Save(out);
    Base::CInBuffer in(out);
    Wirra::CNetString got(in);
    EXPECT_FALSE(in.HasError());
    EXPECT_EQ(got.GetId(), 95);
    ASSERT_EQ(got.CountParams(), 2);
    EXPECT_EQ(got.GetParam(0), Base::CString(u"Ann"));

    // A parameter length beyond the bytes that follow.
    const char abBad[] = {95, 0, 1, char(200)};
    // The four bytes are id 95 with its low byte first, one parameter, and a length of 200 with
    // nothing behind it. Loading must raise the stream's error flag, since the constructor returns
    // no result.
    Base::CInBuffer inBad(abBad, int(sizeof(abBad)));
    Wirra::CNetString bad(inBad);
    EXPECT_TRUE(inBad.HasError());
}

TEST(CpuPerf, MemoryBoundsDiscountThePower)
{
    struct SCase
    {
        double dPower;
        uint32_t cbMemory;
        int nExpected;
    };
    // Each bound is tested one byte apart: a power of 1000 gives 300 at 33490431 bytes and 400 at
    // 33490432, then 900 and 1000 around 267923456. More memory than that adds nothing, and zero
    // power stays 0 whatever the memory.
    const SCase aCases[] = {
        {1000.0, 33490431u, 300},   {1000.0, 33490432u, 400},    {1000.0, 267923455u, 900},
        {1000.0, 267923456u, 1000}, {1000.0, 4000000000u, 1000}, {0.0, 1000u, 0},
        {0.0, 4000000000u, 0},      {1.25, 40u * 1048576u, 1},
    };
    for (const SCase& c : aCases)
        EXPECT_EQ(Tethra::CalcCpuPerf(c.dPower, c.cbMemory), c.nExpected) << c.dPower << " " << c.cbMemory;
}

} // namespace
