#pragma once
// The Blocks window: the document's block list. Several rows may be
// selected; one of them is the current row. The selection is the
// document's: the view shows it and hands the user's changes to it.
// Moving the current row tells the other windows that the block is shown
// (the Messages window, the Edit Message window's header and the 3D view
// follow).
#include <QItemSelectionModel>

#include "document/demo.h"
#include "platform/qt/listbox.h"
#include "platform/qt/mdiform.h"

struct TEditorContext;

// The block list's selection model, a mirror of the document's Blocks
// selection: what the view asks of it (the user's clicks, drags and keys)
// is worked out as Qt does and handed to the document, which owns the
// selection; the document's notices bring the mirror up to date through
// Show. Changes of the model's rows move nothing in the document.
class TSelectionMirror : public QItemSelectionModel {
    Q_OBJECT
public:
    TSelectionMirror(QAbstractItemModel* model, TDemoDocument& doc, QObject* parent = nullptr);

    void select(const QItemSelection& selection, QItemSelectionModel::SelectionFlags command) override;
    using QItemSelectionModel::select;
    void setCurrentIndex(const QModelIndex& index, QItemSelectionModel::SelectionFlags command) override;
    // Shows the document's selection and current row.
    void Show();

private:
    TDemoDocument& doc_;
};

// The block list's list box: its current row and selection are read from
// the document's Blocks selection.
class TBlocksListBox : public TListBox {
    Q_OBJECT
public:
    TBlocksListBox(TDemoDocument& doc, QWidget* parent = nullptr);

    int ItemIndex() const override;
    // Selects only row (none when it is not there), without a Click.
    void SetItemIndex(int row) override;
    bool Selected(int row) const override;
    int SelCount() const override;

private:
    TDemoDocument& doc_;
};

class TfrmBlocks : public TMdiForm {
    Q_OBJECT
public:
    explicit TfrmBlocks(TEditorContext& context, QWidget* parent = nullptr);

    // The selection handler: the current row becomes the search position
    // and the other views show its block. Other commands run it to refresh
    // the views.
    void ListBox1Click();
    // Announces the current row's block as shown: the Messages window lists
    // it (no row chosen), the Edit Message window shows its header and the
    // 3D view draws it.
    void ShowCurrent();

    TBlocksListBox* ListBox1;
    TRowsModel* Rows;

private:
    void Follow(const TChange& change);

    TEditorContext& context_;
    TDemoDocument& doc_;
    TSelectionMirror* mirror_;
    TSubscription subscription_;
};
