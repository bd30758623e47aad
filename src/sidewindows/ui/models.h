/*
 * Declares the list window that is bound to TSideList::Models.
 */
#pragma once
#include "sidewindows/ui/sidelist.h"

// The Models window.
class TfrmModels : public TfrmSideList {
    Q_OBJECT
public:
    explicit TfrmModels(TEditorContext& context, QWidget* parent = nullptr);
};
