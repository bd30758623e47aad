#pragma once
// The 3D View window. It draws the current block once the renderer is
// bound; until then it only remembers the row of the block it was asked to
// show, following the document's notices (-1 once that block goes).
#include "app/ui/mdiform.h"
#include "document/demo.h"

class TfrmView : public TMdiForm {
    Q_OBJECT
public:
    TfrmView(TDemoDocument& doc, TSettingsStore& settings, QWidget* parent = nullptr);

    // Shows the block at row (none when it is not there).
    void RenderBlock(int row, bool draw);
    // The row of the block shown, or -1.
    int ShownBlock() const { return block_; }

private:
    void Follow(const TChange& change);

    TDemoDocument& doc_;
    int block_ = -1;
    TSubscription subscription_;
};
