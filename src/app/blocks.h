#pragma once
// The Blocks window: the document's block list. Several rows may be
// selected; one of them is the current row. Choosing a row fills the
// Messages window, the Edit Message window's header and the 3D view.
#include "app/listbox.h"
#include "app/mdiform.h"

class TMainForm;
class TMessageBlock;

class TfrmBlocks : public TMdiForm {
    Q_OBJECT
public:
    TfrmBlocks(TMainForm& main, QWidget* parent = nullptr);

    // The selection handler; other commands run it to refresh the views.
    void ListBox1Click();
    // The list follows the document's block list again.
    void Refresh();
    // The block of row i.
    TMessageBlock* Block(int row) const;

    TListBox* ListBox1;
    TRowsModel* Rows;

private:
    TMainForm& main_;
};
