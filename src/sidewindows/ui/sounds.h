#pragma once
#include "sidewindows/ui/sidelist.h"

// The Sounds window.
class TfrmSounds : public TfrmSideList {
    Q_OBJECT
public:
    explicit TfrmSounds(TMainForm& main, QWidget* parent = nullptr);
};
