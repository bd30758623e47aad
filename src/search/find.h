#pragma once
// Find: a forward search through the captions of the document's messages,
// without regard to the case of the letters A to Z, from the search
// position (CurBlock, CurMsg) or from just after the last hit.
#include <optional>
#include <string_view>

#include "document/demo.h"

struct TFindHit {
    int Block = 0;
    int Msg = 0;
};

// True when caption holds needle (already in lower case), comparing the
// letters A to Z as a to z.
bool CaptionHas(std::string_view caption, std::string_view lowerNeedle);

// The first message at or after the search position whose caption holds
// text. An empty text finds nothing.
std::optional<TFindHit> FindText(const TDemoDocument& doc, std::string_view text);

// One press of Find Next, selection included: when several blocks are
// selected they are deselected first; a hit's block is then selected and
// made current, CurBlock is the hit's block and CurMsg 0, and the next
// search goes on after the hit unless the document changes first. No hit
// puts the position back at the start of the demo.
std::optional<TFindHit> FindNext(TDemoDocument& doc, std::string_view text);
