/*
 * Sets up the shared list window for entities, with callbacks that read the row count and text
 * from the document.
 */
#include "sidewindows/entities.h"

#include "app/mainform.h"

TfrmEntities::TfrmEntities(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Entities", "EntitiesWindow", "Entity #",
                   [&doc = main.Doc] { return int(doc.Entities.size()); },
                   [&doc = main.Doc](int row) { return doc.Entities[size_t(row)].Text; }, parent) {}
