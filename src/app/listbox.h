#pragma once
// The list box of every document window: a list view over a model that
// reads its rows from the document on demand, with a Click signal that
// fires like a list box's click event (a mouse click on a row, or a change
// of the current row from the keyboard; never for changes made by code).
#include <QAbstractListModel>
#include <QListView>
#include <functional>
#include <string>

// How a caption from a demo is drawn on one row: line feeds as a visible
// return symbol, the other control characters as their control pictures,
// every other byte as the Latin-1 character of that code.
QString RowText(const std::string& caption);

// A list model of a fixed number of rows whose texts come from a function.
// Reset() takes the new row count; nothing is built per row in advance.
class TRowsModel : public QAbstractListModel {
    Q_OBJECT
public:
    using TextFn = std::function<std::string(int row)>;
    using CountFn = std::function<int()>;
    TRowsModel(CountFn count, TextFn text, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::CopyAction; }

    // Takes the current row count from the document.
    void Reset();
    void SetDraggable(bool on) { draggable_ = on; }

private:
    CountFn count_;
    TextFn text_;
    int rows_ = 0;
    bool draggable_ = false;
};

class TListBox : public QListView {
    Q_OBJECT
public:
    explicit TListBox(QWidget* parent = nullptr);

    // The current row, or -1.
    int ItemIndex() const;
    // Sets the current row (and selects only it) without a Click.
    void SetItemIndex(int row);
    bool Selected(int row) const;
    int SelCount() const;

signals:
    void Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};
