/*
 * Searches message captions forward and moves the document's search position with each press.
 * FindText only reads the document: it works out the first message to look at, then goes block by
 * block to the end without wrapping round. FindNext calls it and stores the outcome in the
 * document, where the next call picks it up.
 */
#include "search/find.h"

#include <algorithm>
#include <string>

#include "document/catalogue.h"
#include "platform/intconv.h"

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

}  // namespace

bool CaptionHas(std::string_view caption, std::string_view lowerNeedle) {
    const size_t n = lowerNeedle.size();
    if (n == 0 || caption.size() < n) return false;
    const char first = lowerNeedle[0], firstUpper = Upper(first);
    for (size_t i = 0; i + n <= caption.size(); ++i) {
        if (caption[i] != first && caption[i] != firstUpper) continue;
        size_t k = 1;
        while (k < n && AsciiLower(caption[i + k]) == lowerNeedle[k]) ++k;
        if (k == n) return true;
    }
    return false;
}

std::optional<TFindHit> FindText(const TDemoDocument& doc, std::string_view text) {
    if (text.empty() || doc.CurBlock() < 0) return std::nullopt;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), AsciiLower);
    const std::string_view needle = lower;
    size_t first;
    // A resume point from the last hit goes before CurMsg. Without one, CurMsg 0 starts at message
    // 0, but CurMsg 3 starts at 4.
    if (doc.FindResume() >= 0) first = size_t(doc.FindResume());
    else first = doc.CurMsg() <= 0 ? 0 : size_t(doc.CurMsg()) + 1;
    for (size_t a = size_t(doc.CurBlock()); a < doc.BlockCount(); ++a, first = 0) {
        const TMessageBlock& b = doc.Block(a);
        // After a hit on the last of 5 messages first is 5: this block is passed over and the next
        // starts at 0.
        if (first >= b.MsgCount()) continue;
        long hit = -1;
        ForEachCaption(b, [&](size_t i, std::string_view caption) {
            // The walk goes on after a hit, so the test of hit keeps the first one.
            if (hit < 0 && i >= first && CaptionHas(caption, needle)) hit = long(i);
        });
        if (hit >= 0) return TFindHit{int(a), int(hit)};
    }
    return std::nullopt;
}

std::optional<TFindHit> FindNext(TDemoDocument& doc, std::string_view text) {
    if (doc.Selection().Count() > 1) doc.ClearSelection();
    const std::optional<TFindHit> hit = FindText(doc, text);
    if (!hit) {
        doc.SetSearchPosition(0, 0, -1);
        return hit;
    }
    doc.Select(hit->Block, true);
    doc.SetCurrent(hit->Block);
    // As a click on the block would: a change of the document before the
    // next search sends it back to the block's first message.
    doc.SetSearchPosition(hit->Block, 0, hit->Msg + 1);
    return hit;
}
