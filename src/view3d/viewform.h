#pragma once
// The 3D View window. It draws the current block once the renderer is
// bound; until then it only remembers which block it was asked to show.
#include "app/mdiform.h"

class TMessageBlock;

class TfrmView : public TMdiForm {
    Q_OBJECT
public:
    explicit TfrmView(TSettingsStore& settings, QWidget* parent = nullptr);

    void RenderBlock(const TMessageBlock& block, bool draw);
    void Forget() { block_ = nullptr; }
    const TMessageBlock* ShownBlock() const { return block_; }

private:
    const TMessageBlock* block_ = nullptr;
};
