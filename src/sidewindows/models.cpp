/*
 * Sets up the shared list window for models, with callbacks reading the document's rows as they
 * are asked for.
 */
#include "sidewindows/models.h"

#include "app/mainform.h"

TfrmModels::TfrmModels(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Models", "ModelsWindow", "Model #",
                   [&doc = main.Doc] { return int(doc.Models.size()); },
                   [&doc = main.Doc](int row) { return doc.Models[size_t(row)]; }, parent) {}
