// What the front end reads when the player points at a map object: a status label with its
// explanation, information lines, and a progress bar.
#pragma once

#include "base/CString.h"

namespace Game
{

// The label (with its explanation) over the object; a kind sets the label only while it is empty.
struct SMouseOverLabel
{
    Base::CString strLabel;
    Base::CString strHelp;
    bool bWarning = false;
};

// One line of the information panel.
struct SStatusLine
{
    Base::CString strLabel;
    Base::CString strValue;
    float fNumber = 0.0f;
    float fProgress = -1.0f;
    int nInt = -1;
    Base::CString strHelp;
};

// The progress bar: its fraction (0 .. 1), a text, and what is being made (0 when nothing).
struct SProgressStatus
{
    float fProgress = 0.0f;
    Base::CString strText;
    int nKind = 0;
};

} // namespace Game
