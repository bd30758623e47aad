/*
 * Keeps only the address of the block given, which must outlive its use here or be dropped with
 * Forget.
 */
#include "view3d/viewform.h"

#include <QWidget>

TfrmView::TfrmView(TSettingsStore& settings, QWidget* parent)
    : TMdiForm("3D View", "ViewWindow", settings, parent) {
    setWidget(new QWidget(this));
    RestorePlacement();
}

void TfrmView::RenderBlock(const TMessageBlock& block, bool draw) {
    (void)draw;
    block_ = &block;
}
