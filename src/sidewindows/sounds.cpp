/*
 * Sets up the shared list window for sounds, with callbacks reading the document's rows as they
 * are asked for.
 */
#include "sidewindows/sounds.h"

#include "app/mainform.h"

TfrmSounds::TfrmSounds(TMainForm& main, QWidget* parent)
    : TfrmSideList(main, "Sounds", "SoundWindow", "Sound #",
                   [&doc = main.Doc] { return int(doc.Sounds.size()); },
                   [&doc = main.Doc](int row) { return doc.Sounds[size_t(row)]; }, parent) {}
