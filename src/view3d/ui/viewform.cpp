#include "view3d/ui/viewform.h"

#include <QWidget>

#include "document/follow.h"

TfrmView::TfrmView(TDemoDocument& doc, TSettingsStore& settings, QWidget* parent)
    : TMdiForm("3D View", "ViewWindow", settings, parent), doc_(doc) {
    setWidget(new QWidget(this));
    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    RestorePlacement();
}

void TfrmView::RenderBlock(int row, bool draw) {
    (void)draw;
    block_ = row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1;
}

void TfrmView::Follow(const TChange& change) { block_ = FollowBlock(block_, change); }
