/*
 * Ties the shared list window to the document's model rows.
 */
#include "sidewindows/ui/models.h"

TfrmModels::TfrmModels(TEditorContext& context, QWidget* parent)
    : TfrmSideList(context, "Models", "ModelsWindow", "Model #", TSideList::Models, parent) {}
