#pragma once
#include "sidewindows/ui/sidelist.h"

// The Sounds window. A double-click asks for the sound to be played
// ("play sample"; the 3D view plays it).
class TfrmSounds : public TfrmSideList {
    Q_OBJECT
public:
    explicit TfrmSounds(TEditorContext& context, QWidget* parent = nullptr);
    void ListBox1DblClick();
};
