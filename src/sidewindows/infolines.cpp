/*
 * Builds the summary texts by asking the document for each figure when called, so nothing is kept
 * between calls.
 */
#include "sidewindows/infolines.h"

#include "document/numtext.h"

// The order matters: TfrmInfo puts text i in label i.
std::array<std::string, 7> InfoLines(const TDemoDocument& doc) {
    return {
        "Number of blocks: " + std::to_string(doc.BlockCount()),
        "Number of messages: " + std::to_string(doc.MessageCount()),
        "Map: " + doc.MapName(),
        "Length (est): " + FormatReal(doc.LastTime()),
        "Models: " + std::to_string(doc.Models().size()),
        "Sounds: " + std::to_string(doc.Sounds().size()),
        "Entities: " + std::to_string(doc.Entities().size()),
    };
}
