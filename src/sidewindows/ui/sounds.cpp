#include "sidewindows/ui/sounds.h"

#include "app/ui/mainform.h"
#include "view3d/ui/viewform.h"

TfrmSounds::TfrmSounds(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Sounds", "SoundWindow", "Sound #", TSideList::Sounds, parent) {
    connect(ListBox1, &QAbstractItemView::doubleClicked, this, [this] { ListBox1DblClick(); });
}

void TfrmSounds::ListBox1DblClick() {
    const int row = ListBox1->ItemIndex();
    if (row < 0 || size_t(row) >= main_.Doc.Sounds().size()) return;
    main_.frmView->PlaySample(main_.Doc.Sounds()[size_t(row)]);
}
