/*
 * Ties the shared list window to the document's entity rows.
 */
#include "sidewindows/ui/entities.h"

TfrmEntities::TfrmEntities(TEditorContext& context, QWidget* parent)
    : TfrmSideList(context, "Entities", "EntitiesWindow", "Entity #", TSideList::Entities, parent) {}
