/*
 * Points g_pSink at an object whose inherited handlers do nothing until SetTethraSink installs
 * another.
 */
#include "Tethra/TethraSink.h"

namespace Tethra
{

namespace
{

class CStandbyTethraSink final : public ITethraSink
{
};

CStandbyTethraSink s_sinkStandby;

} // namespace

ITethraSink* g_pSink = &s_sinkStandby;

void SetTethraSink(ITethraSink* psink)
{
    g_pSink = psink ? psink : &s_sinkStandby;
}

} // namespace Tethra
