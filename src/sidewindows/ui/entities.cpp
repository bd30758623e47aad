#include "sidewindows/ui/entities.h"

TfrmEntities::TfrmEntities(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Entities", "EntitiesWindow", "Entity #", TSideList::Entities, parent) {}
