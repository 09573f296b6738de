// The stage-data and worker-record fuzz corpora that the game tests feed.
#pragma once

#include "base/Stream.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace GameTest
{

// With GRUNK_STAGE_CORPUS_OUT set, a stage is also written as a stage-data fuzz input (the dual
// buffer's own stream form) into that folder.
inline void WriteCorpusFile(const Base::CDualOutBuffer& stage, const char* pszName)
{
    const char* pszFolder = std::getenv("GRUNK_STAGE_CORPUS_OUT");
    if (!pszFolder)
        return;
    Base::COutBuffer out(1024);
    stage.Save(out);
    std::ofstream file(std::string(pszFolder) + "/" + pszName, std::ios::binary);
    file.write(out.GetFrontConst(), out.GetWrittenSize());
}

// With GRUNK_WORKER_CORPUS_OUT set, a saved worker record is also written as a worker-load fuzz
// input into that folder.
inline void WriteWorkerCorpusFile(const Base::CDualOutBuffer& record, const char* pszName)
{
    const char* pszFolder = std::getenv("GRUNK_WORKER_CORPUS_OUT");
    if (!pszFolder)
        return;
    Base::COutBuffer out(256);
    record.Save(out);
    std::ofstream file(std::string(pszFolder) + "/" + pszName, std::ios::binary);
    file.write(out.GetFrontConst(), out.GetWrittenSize());
}

} // namespace GameTest
