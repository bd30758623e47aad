#pragma once
// The Sounds, Models and Entities windows: one list of names each, read
// from the document's side lists. A click reports the row in the status line.
#include "app/listbox.h"
#include "app/mdiform.h"

class TMainForm;

class TfrmSideList : public TMdiForm {
    Q_OBJECT
public:
    void Refresh() { Rows->Reset(); }
    void ListBox1Click();

    TListBox* ListBox1;
    TRowsModel* Rows;

protected:
    TfrmSideList(TMainForm& main, const QString& caption, const QString& placementKey,
                 const char* statusPrefix, TRowsModel::CountFn count, TRowsModel::TextFn text,
                 QWidget* parent);
    TMainForm& main_;

private:
    const char* prefix_;
};
