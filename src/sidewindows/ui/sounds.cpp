/*
 * Adds to the shared list window a double-click that sends the current row's sound name out
 * through the PlaySample signal.
 */
#include "sidewindows/ui/sounds.h"

#include "ui/context.h"

TfrmSounds::TfrmSounds(TEditorContext& context, QWidget* parent)
    : TfrmSideList(context, "Sounds", "SoundWindow", "Sound #", TSideList::Sounds, parent) {
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, [this] { ListBox1DblClick(); });
}

void TfrmSounds::ListBox1DblClick() {
    const int row = ListBox1->ItemIndex();
    // ItemIndex may be negative, which would wrap in the cast.
    if (row < 0 || size_t(row) >= context_.Doc.Sounds().size()) return;
    emit context_.Signals.PlaySample(context_.Doc.Sounds()[size_t(row)]);
}
