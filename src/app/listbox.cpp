/*
 * Draws rows whose number and texts come from two callbacks, so no text is stored in the model.
 * Reset takes a snapshot of the row count, and the view works from that number until the next
 * Reset. The list box adds a Click signal for mouse clicks and for keys that move the current row.
 * Drags are accepted only over the list they began in.
 */
#include "app/listbox.h"

#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>

namespace {
const char* const kRowsMime = "application/x-brovanta-rows";
}

QString RowText(const std::string& caption) {
    QString out;
    out.reserve(int(caption.size()));
    // The unsigned type keeps bytes from 128 up out of the c < 32 branch. Byte 7 becomes U+2407,
    // while byte 0xE9 becomes U+00E9.
    for (unsigned char c : caption) {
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

QVariant TRowsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rows_) return {};
    // The document may have fewer rows than the view was told, for the
    // short moment between a change and the next Reset.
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
    beginResetModel();
    // The count changes between the begin and end calls, so attached views drop their old indexes,
    // current row and selection together with it.
    rows_ = count_();
    endResetModel();
}

TListBox::TListBox(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
    setLayoutMode(QListView::SinglePass);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(this, &QAbstractItemView::clicked, this, [this] { emit Click(); });
}

int TListBox::ItemIndex() const {
    QModelIndex i = currentIndex();
    return i.isValid() ? i.row() : -1;
}

void TListBox::SetItemIndex(int row) {
    if (!model()) return;
    if (row < 0 || row >= model()->rowCount()) {
        // An invalid index clears the current row, and ItemIndex then gives -1.
        setCurrentIndex(QModelIndex());
        return;
    }
    setCurrentIndex(model()->index(row, 0));
}

bool TListBox::Selected(int row) const {
    return model() && selectionModel() && selectionModel()->isRowSelected(row, QModelIndex());
}

int TListBox::SelCount() const {
    return selectionModel() ? int(selectionModel()->selectedRows().size()) : 0;
}

void TListBox::keyPressEvent(QKeyEvent* event) {
    // The base class moves the current row, so comparing before and after gives a Click only for a
    // real move. Down on the last row stays silent.
    const int before = ItemIndex();
    QListView::keyPressEvent(event);
    if (ItemIndex() != before) emit Click();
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
