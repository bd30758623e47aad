#include "platform/qt/listbox.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>

namespace {
const char* const kRowsMime = "application/x-brovanta-rows";
}

QString RowText(std::string_view caption) {
    QString out;
    out.reserve(int(caption.size()));
    for (const char ch : caption) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n') out += QChar(0x21B5);
        else if (c < 32) out += QChar(0x2400 + c);
        else if (c == 127) out += QChar(0x2421);
        else out += QChar(c);
    }
    return out;
}

TRowsModel::TRowsModel(CountFn count, TextFn text, QObject* parent)
    : QAbstractListModel(parent), count_(std::move(count)), text_(std::move(text)) {}

int TRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QModelIndex TRowsModel::index(int row, int column, const QModelIndex& parent) const {
    if (row < 0 || row >= rows_ || column != 0 || parent.isValid()) return {};
    return createIndex(row, 0);
}

QVariant TRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    // The document may hold fewer rows than the view was told while a load
    // refills it (its notice comes at the end).
    if (index.row() >= count_()) return {};
    return RowText(text_(index.row()));
}

Qt::ItemFlags TRowsModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractListModel::flags(index);
    if (draggable_ && index.isValid()) f |= Qt::ItemIsDragEnabled;
    return f;
}

QStringList TRowsModel::mimeTypes() const { return {kRowsMime}; }

QMimeData* TRowsModel::mimeData(const QModelIndexList&) const {
    // The drag carries nothing: dropping does nothing.
    auto* m = new QMimeData;
    m->setData(kRowsMime, QByteArray());
    return m;
}

void TRowsModel::Reset() {
    // An empty list that stays empty has nothing to show anew (a reset
    // would lay its view out again).
    if (rows_ == 0 && count_() == 0) return;
    beginResetModel();
    rows_ = count_();
    endResetModel();
}

void TRowsModel::Inserted(int first, int count) {
    if (count <= 0) return;
    if (first < 0 || first > rows_ || rows_ + count != count_()) {
        Reset();
        return;
    }
    beginInsertRows(QModelIndex(), first, first + count - 1);
    rows_ += count;
    endInsertRows();
}

void TRowsModel::Removed(int first, int count) {
    if (count <= 0) return;
    if (first < 0 || first + count > rows_ || rows_ - count != count_()) {
        Reset();
        return;
    }
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    rows_ -= count;
    endRemoveRows();
}

void TRowsModel::Changed(int first, int count) {
    const int last = std::min(first + count, rows_) - 1;
    first = std::max(first, 0);
    if (first > last) return;
    emit dataChanged(index(first), index(last), {Qt::DisplayRole});
}

TListBox::TListBox(QWidget* parent) : TRowsView(parent) {
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QAbstractItemView::clicked, this, [this] {
        if (!movedByMouse_) emit Click();
    });
}

int TListBox::ViewRow() const {
    const QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

int TListBox::ItemIndex() const { return ViewRow(); }

void TListBox::SetItemIndex(int row) {
    if (!model()) return;
    if (row < 0 || row >= model()->rowCount()) {
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(model()->index(row, 0));
}

bool TListBox::Selected(int row) const {
    return model() && selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
}

int TListBox::SelCount() const { return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0; }

void TListBox::keyPressEvent(QKeyEvent* event) {
    const int before = ViewRow();
    TRowsView::keyPressEvent(event);
    if (ViewRow() != before) emit Click();
}

void TListBox::mousePressEvent(QMouseEvent* event) {
    const int before = ViewRow();
    TRowsView::mousePressEvent(event);
    movedByMouse_ = ViewRow() != before;
    if (movedByMouse_) emit Click();
}

void TListBox::mouseMoveEvent(QMouseEvent* event) {
    const int before = ViewRow();
    TRowsView::mouseMoveEvent(event);
    if (ViewRow() != before) {
        movedByMouse_ = true;
        emit Click();
    }
}

void TListBox::mouseReleaseEvent(QMouseEvent* event) {
    // A click on a row emits clicked here; one that moved the current row
    // has had its Click already.
    TRowsView::mouseReleaseEvent(event);
    movedByMouse_ = false;
}

void TListBox::startDrag(Qt::DropActions supportedActions) {
    // The drag takes the mouse release: whatever it did to the current row
    // is handled here.
    const int before = ViewRow();
    TRowsView::startDrag(supportedActions);
    movedByMouse_ = false;
    if (ViewRow() != before) emit Click();
}

// A drag of rows is accepted over the list it came from and dropping does
// nothing; anything else passes on to the window below (file drops).
void TListBox::dragEnterEvent(QDragEnterEvent* event) {
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void TListBox::dragMoveEvent(QDragMoveEvent* event) {
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void TListBox::dropEvent(QDropEvent* event) {
    if (event->source() == this) event->acceptProposedAction();
    else event->ignore();
}
