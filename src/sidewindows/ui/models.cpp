#include "sidewindows/ui/models.h"

TfrmModels::TfrmModels(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Models", "ModelsWindow", "Model #", TSideList::Models, parent) {}
