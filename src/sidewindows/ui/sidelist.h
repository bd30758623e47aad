#pragma once
// The Sounds, Models and Entities windows: one of the document's side
// lists each, following its notices row by row. A click reports the row in
// the status line.
#include <QStringList>

#include "document/demo.h"
#include "platform/qt/listbox.h"
#include "platform/qt/mdiform.h"

struct TEditorContext;

class TfrmSideList : public TMdiForm {
    Q_OBJECT
public:
    void ListBox1Click();
    TSideList List() const { return list_; }

    TListBox* ListBox1;
    TRowsModel* Rows;

protected:
    TfrmSideList(TEditorContext& context, const QString& caption, const QString& placementKey, const char* statusPrefix,
                 TSideList list, QWidget* parent);
    TEditorContext& context_;

private:
    void Follow(const TChange& change);
    std::string Text(int row) const;

    const char* prefix_;
    TSideList list_;
    TSubscription subscription_;
};

// A side list's rows for a dialog's name box, one byte one character.
QStringList SideListTexts(const TDemoDocument& doc, TSideList list);
