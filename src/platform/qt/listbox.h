#pragma once
// The list box of every document window: a view of rows over a model that
// reads its rows from the document on demand, with a Click signal that
// fires like a list box's click event: whenever the user moves the current
// row (mouse press, drag over the rows, keyboard) and for a click on a row
// that was current already; never for changes made by code.
#include <QAbstractListModel>
#include <functional>
#include <string>
#include <string_view>

#include "platform/qt/rowsview.h"

// How a caption from a demo is drawn on one row: line feeds as a visible
// return symbol, the other control characters as their control pictures,
// every other byte as the Latin-1 character of that code.
QString RowText(std::string_view caption);

// A list model whose row count and texts come from functions over the
// document. It keeps the row count the view was last told and follows the
// document's change notices row by row; nothing is built per row in
// advance.
class TRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using TextFn = std::function<std::string(int row)>;
    using CountFn = std::function<int()>;
    TRowsModel(CountFn count, TextFn text, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    // The index of a row the view knows, without the base's virtual calls
    // (a layout asks for each row).
    QModelIndex index(int row, int column = 0, const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // Takes the whole row count from the document anew.
    void Reset();
    // count rows were inserted at first, or removed from first (rows as they
    // were before), or changed in place. A change that does not fit the
    // rows the view knows and the document's count resets the model.
    void Inserted(int first, int count);
    void Removed(int first, int count);
    void Changed(int first, int count);
    void SetDraggable(bool on) { draggable_ = on; }

private:
    CountFn count_;
    TextFn text_;
    int rows_ = 0;
    bool draggable_ = false;
};

class TListBox : public TRowsView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // The current row, or -1.
    virtual int ItemIndex() const;
    // Sets the current row (and selects only it) without a Click.
    virtual void SetItemIndex(int row);
    virtual bool Selected(int row) const;
    virtual int SelCount() const;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    int ViewRow() const;
    // The current row moved during the mouse gesture under way: its
    // release is no second Click.
    bool movedByMouse_ = false;
};
