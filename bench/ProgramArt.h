// The program's own art folder, as the build leaves it beside the program: the data's artwork and
// the brush pictures the build makes, so that a benchmark plays the maps the program plays.
#pragma once

#include <string>

inline std::u16string ProgramArtFolder()
{
    const std::string str = GRUNK_ART_DIR;
    return std::u16string(str.begin(), str.end());
}
