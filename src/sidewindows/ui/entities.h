/*
 * Declares the list window that is bound to TSideList::Entities.
 */
#pragma once
#include "sidewindows/ui/sidelist.h"

// The Entities window.
class TfrmEntities : public TfrmSideList {
    Q_OBJECT
public:
    explicit TfrmEntities(TEditorContext& context, QWidget* parent = nullptr);
};
