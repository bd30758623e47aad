#include "sidewindows/ui/sounds.h"

TfrmSounds::TfrmSounds(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Sounds", "SoundWindow", "Sound #", TSideList::Sounds, parent) {}
