#pragma once
#include "sidewindows/ui/sidelist.h"

// The Sounds window. A double-click plays the sound through the 3D view.
class TfrmSounds : public TfrmSideList {
    Q_OBJECT
public:
    explicit TfrmSounds(TMainForm& main, QWidget* parent = nullptr);
    void ListBox1DblClick();
};
