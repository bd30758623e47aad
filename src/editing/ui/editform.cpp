/*
 * Shows one demo message's fields and one block's header in two tables, and turns double-clicks on
 * their rows into edits of the document. Decoded rows reach the tables through FillTable; an
 * accepted text goes back to the document as a command, whose change notice arrives in Follow and
 * refills what it touched. The header row is held apart from the message's block and index, and
 * choosing a message takes SetCurrent first, then DecodeCurrent. One value dialog serves both
 * tables, so its mode has to be set before each run. The insert dialog takes no part in this and
 * yields just a type code.
 */
#include "editing/ui/editform.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <string_view>

#include "document/catalogue.h"
#include "document/follow.h"
#include "document/numtext.h"
#include "editing/codec.h"
#include "editing/commands.h"
#include "platform/errors.h"
#include "platform/host.h"
#include "platform/qt/dialogs.h"
#include "sidewindows/lookups.h"
#include "sidewindows/ui/sidelist.h"
#include "ui/context.h"

const char* const kBlockSizeText = "Cannot edit block size. This is a computed value.";

namespace {

// The widths go to the columns from the left. The header sections are fixed for the user, but
// setColumnWidth still works on them.
QTableWidget* MakeGrid(QWidget* parent, std::initializer_list<int> widths) {
    auto* t = new QTableWidget(0, 3, parent);
    t->setHorizontalHeaderLabels({"Parameter", "Type", "Value"});
    t->verticalHeader()->hide();
    t->verticalHeader()->setDefaultSectionSize(18);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The last column takes whatever width is left, so the third width passed in gives way to the
    // window's.
    t->horizontalHeader()->setStretchLastSection(true);
    int c = 0;
    for (int w : widths) t->setColumnWidth(c++, w);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    // Cells cannot be typed into: a change has to come through the value dialog, where it can be
    // converted or refused.
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setShowGrid(true);
    return t;
}

// A cell that was never given an item reads as empty text, which the double-click handlers take as
// "no field here".
QString Cell(const QTableWidget& t, int row, int col) {
    const QTableWidgetItem* item = t.item(row, col);
    return item ? item->text() : QString();
}

// Message texts are Quake's bytes, 0x80 and up its coloured letters, not
// UTF-8: one byte is one character both ways.
QString Latin1(std::string_view bytes) { return QString::fromLatin1(bytes.data(), qsizetype(bytes.size())); }

// The way back from Latin1: byte 0xC1 is shown as U+00C1 and returns as 0xC1. A typed character
// above U+00FF has no such byte and does not survive.
std::string Bytes(const QString& text) { return text.toLatin1().toStdString(); }

}  // namespace

void FillTable(QTableWidget& table, const TFieldTable& rows) {
    // An empty table stays as it is (a clear would reset its model and lay
    // the view and its headers out again for nothing).
    if (rows.empty() && table.rowCount() == 0) return;
    // A refill of the same rows (after an edit) keeps the user's place.
    const int row = table.currentRow(), column = table.currentColumn();
    // Deletes the old items but leaves the headings. An item pointer taken before a refill is
    // dangling after it.
    table.clearContents();
    table.setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const TFieldRow& fields = rows[size_t(r)];
        const std::string* cells[3] = {&fields.Parameter, &fields.Type, &fields.Value};
        for (int c = 0; c < 3; ++c) table.setItem(r, c, new QTableWidgetItem(Latin1(*cells[c])));
    }
    // The old place may be gone: with row 7 current and a refill of 4 rows, nothing is restored.
    // Both indexes are -1 when there was no current cell.
    if (row >= 0 && row < table.rowCount() && column >= 0) table.setCurrentCell(row, column);
}

// ---- value dialog

TfrmEditValue::TfrmEditValue(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Edit ");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* inner = new QVBoxLayout(frame);
    Edit1 = new QLineEdit(frame);
    Edit1->setMinimumWidth(281);
    ComboBox1 = new QComboBox(frame);
    ComboBox1->setEditable(true);
    // Enter in the box must not add the typed text to the list of names.
    ComboBox1->setInsertPolicy(QComboBox::NoInsert);
    ComboBox1->hide();
    inner->addWidget(Edit1);
    inner->addWidget(ComboBox1);
    layout->addWidget(frame);
    // OKBtn has no value before this call, so the connection has to come after it.
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    // The text is accepted unchecked; the handler that ran the dialog converts it and reports a
    // failure.
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for its title.
    FitTitle(*this);
}

// Which box is visible is the dialog's only record of its mode: Value and showEvent both go by it.
void TfrmEditValue::UseTextBox(bool text) {
    Edit1->setVisible(text);
    ComboBox1->setVisible(!text);
}

// Asked relative to the dialog, because callers read the value after it has closed. By then
// isVisible would be false for both boxes, while isVisibleTo still tells which one was hidden on
// purpose.
QString TfrmEditValue::Value() const { return Edit1->isVisibleTo(this) ? Edit1->text() : ComboBox1->currentText(); }

// The dialog is reused, so focus is set at each showing. The old text is selected so that typing
// replaces it.
void TfrmEditValue::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (Edit1->isVisibleTo(this)) {
        Edit1->setFocus();
        Edit1->selectAll();
    } else {
        ComboBox1->setFocus();
    }
}

// ---- insert dialog

TfrmInsert::TfrmInsert(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Choose message to insert");
    auto* layout = new QVBoxLayout(this);
    ListBox1 = new QListWidget(this);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setMinimumSize(297, 161);
    // Added in code order, so a row's number is its type code, which OKBtnClick relies on. Sorting
    // or filtering this list would break that.
    for (int code = 0; code <= 34; ++code) ListBox1->addItem(EditListName(code));
    layout->addWidget(ListBox1);
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    connect(OKBtn, &QPushButton::clicked, this, &TfrmInsert::OKBtnClick);
    connect(ListBox1, &QListWidget::itemDoubleClicked, this, [this] { OKBtnClick(); });
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmInsert::OKBtnClick() {
    const int row = ListBox1->currentRow();
    // The current row can be one that is no longer selected, so both are checked. The code is
    // reset to keep an earlier choice from being read as this one.
    if (row < 0 || !ListBox1->item(row)->isSelected()) {
        code_ = -1;
        reject();
        return;
    }
    if (!DefaultInsertMsg(row)) {
        // The dialog stays open for another choice. Calling an empty std::function would throw,
        // hence the test.
        if (Say) Say(kCannotInsertText);
        return;
    }
    code_ = row;
    accept();
}

// ---- the window

TfrmEdit::TfrmEdit(TEditorContext& context, QWidget* parent)
    : TMdiForm("Edit Message", "EditWindow", context.Settings, parent), context_(context), doc_(context.Doc) {
    auto* body = new QWidget(this);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    StringGrid2 = MakeGrid(body, {120, 92, 152});
    StringGrid2->setFixedHeight(89 + 18);
    StringGrid1 = MakeGrid(body, {122, 90, 151});
    StringGrid1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(StringGrid2);
    // The stretch factor gives the field table all the extra height; the header table's is fixed.
    layout->addWidget(StringGrid1, 1);
    setWidget(body);
    frmEditValue = new TfrmEditValue(this);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid1DblClick(); });
    connect(StringGrid2, &QTableWidget::cellDoubleClicked, this, [this] { StringGrid2DblClick(); });
    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    // A negative row is ignored here, so the header goes on showing its block.
    connect(&context.Signals, &TEditorSignals::BlockShown, this, [this](int row) {
        if (row >= 0) ShowHeader(row);
    });
    connect(&context.Signals, &TEditorSignals::MessageChosen, this, [this](int row, int msg) {
        SetCurrent(row, msg);
        DecodeCurrent();
    });
    RestorePlacement();
}

// A row past the end counts as none: with 5 blocks, row 5 gives -1, which also lets go of any
// current message.
void TfrmEdit::ShowHeader(int row) {
    header_ = row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1;
    FillHeader();
    // The fields shown are those of a message of the block shown: another
    // block's message is let go, so that no edit can reach it from here.
    if (curBlock_ >= 0 && curBlock_ != header_) Forget();
}

void TfrmEdit::FillHeader() {
    if (header_ < 0) {
        FillTable(*StringGrid2, {});
        return;
    }
    const TMessageBlock& b = doc_.Block(size_t(header_));
    FillTable(*StringGrid2, DecodeHeader(b.BlockSize(), b.ViewAngles));
}

// Sets both indexes or neither, so testing curBlock_ alone tells whether there is a message. The
// row is checked before Block is called with it. The field table still shows the former message
// until DecodeCurrent runs.
void TfrmEdit::SetCurrent(int row, int msg) {
    const bool there =
        row >= 0 && size_t(row) < doc_.BlockCount() && msg >= 0 && size_t(msg) < doc_.Block(size_t(row)).MsgCount();
    curBlock_ = there ? row : -1;
    curMsg_ = there ? msg : -1;
}

void TfrmEdit::DecodeCurrent() {
    // Each new decode starts with editing allowed again; only a failure below blocks it.
    fillFailed_ = false;
    if (curBlock_ < 0) {
        FillTable(*StringGrid1, {});
        return;
    }
    // Declared outside the try so that the rows decoded before an exception can still be shown.
    TFieldTable rows;
    try {
        DecodeDocMsg(doc_, size_t(curBlock_), size_t(curMsg_), rows);
    } catch (const EListError& e) {
        // The rows before the failing one are shown; the rest stay empty.
        fillFailed_ = true;
        FillTable(*StringGrid1, rows);
        context_.Host.ShowError(e.what());
        return;
    }
    FillTable(*StringGrid1, rows);
}

// Reads back every row, not just an edited one, because the message is encoded from its whole
// field table.
TFieldTable TfrmEdit::Fields() const {
    TFieldTable rows;
    for (int r = 0; r < StringGrid1->rowCount(); ++r)
        rows.push_back(
            {Bytes(Cell(*StringGrid1, r, 0)), Bytes(Cell(*StringGrid1, r, 1)), Bytes(Cell(*StringGrid1, r, 2))});
    return rows;
}

// Edits one field by way of the table: the new text is put in its cell, then all rows are encoded
// into the document. Rows that cannot be edited are passed over silently.
void TfrmEdit::StringGrid1DblClick() {
    const int r = StringGrid1->currentRow();
    // After a failed decode the table holds only part of the message, and encoding it would take
    // that part for the whole.
    if (fillFailed_ || curBlock_ < 0 || r < 0 || Cell(*StringGrid1, r, 0).isEmpty()) return;
    const TMessageBlock& block = doc_.Block(size_t(curBlock_));
    const int type = block.MsgType(size_t(curMsg_));
    if (!IsEditableType(block.ProtocolAt(size_t(curMsg_)), type)) return;

    const TFieldKind kind = FieldKindAt(block.ProtocolAt(size_t(curMsg_)), type, size_t(r));
    const std::string value = Bytes(Cell(*StringGrid1, r, 2));
    TfrmEditValue& dlg = *frmEditValue;
    auto names = [&](const char* caption, const QStringList& rows, int selected) {
        dlg.setWindowTitle(caption);
        dlg.UseTextBox(false);
        dlg.ComboBox1->clear();
        dlg.ComboBox1->addItems(rows);
        // A value that is not among the names comes as a negative row. The box is then left empty,
        // since the first name would look like the message's own value.
        dlg.ComboBox1->setCurrentIndex(selected);
        if (selected < 0) dlg.ComboBox1->setEditText(QString());
    };
    // A model or sound of a later level is one of that level's own names.
    const TDocLists lists(doc_, size_t(curBlock_), size_t(curMsg_));
    // Converted byte for byte like the table's texts, so that a picked name gives its original
    // bytes back through Fields.
    auto texts = [](const std::vector<std::string>& rows) {
        QStringList out;
        out.reserve(qsizetype(rows.size()));
        for (const std::string& t : rows) out << QString::fromLatin1(t.data(), qsizetype(t.size()));
        return out;
    };
    if (kind == TFieldKind::Sound) {
        names("Edit Sound", texts(lists.Lists.Sounds), FirstRowOf(lists.Lists.Sounds, value));
    } else if (kind == TFieldKind::Model) {
        names("Edit Model", texts(lists.Lists.Models), FirstRowOf(lists.Lists.Models, value));
    } else if (kind == TFieldKind::Entity) {
        names("Edit Entity", SideListTexts(doc_, TSideList::Entities), IndexOfEntity(doc_, value));
    } else {
        dlg.setWindowTitle("Edit Value");
        dlg.UseTextBox(true);
        dlg.Edit1->setText(Latin1(value));
    }
    // Nothing has been written yet, so a cancel needs no undoing.
    if (context_.Dialogs.RunModal(dlg) != QDialog::Accepted) return;

    const QString entered = dlg.Value();
    // Has to come before the encoding, which takes the new text from the table through Fields.
    StringGrid1->item(r, 2)->setText(entered);
    const std::string name = std::string("edit ") + EditListName(type);
    try {
        // The field table, the Messages row and the header's block size
        // follow the notice: they show the message as the document now has it.
        EncodeDocMsg(doc_, context_.History, size_t(curBlock_), size_t(curMsg_), Fields(), name);
    } catch (const EConvertError& e) {
        // Nothing changed: the table shows the message as it is.
        DecodeCurrent();
        context_.Host.ShowError(e.what());
    }
}

// Changes one view angle in every selected block, not just the one whose header is shown. Row 0 is
// the block size and the angles follow, so row 2 is angle index 1.
void TfrmEdit::StringGrid2DblClick() {
    const int r = StringGrid2->currentRow();
    if (r < 0 || Cell(*StringGrid2, r, 0).isEmpty()) return;
    if (r == 0) {
        context_.Host.ShowMessage(kBlockSizeText);
        return;
    }
    TfrmEditValue& dlg = *frmEditValue;
    dlg.UseTextBox(true);
    dlg.Edit1->setText(Cell(*StringGrid2, r, 2));
    if (context_.Dialogs.RunModal(dlg) != QDialog::Accepted) return;
    const QString entered = dlg.Value();
    // The text is converted before any command runs, so one that is not a number leaves both
    // document and table untouched.
    float value = 0;
    try {
        // Stored as a 32-bit real, as the field table's reals are.
        value = Float32(StrToFloat(entered.toStdString()));
    } catch (const EConvertError& e) {
        context_.Host.ShowError(e.what());
        return;
    }
    // The header follows the notice.
    SetBlocksViewAngle(doc_, context_.History, doc_.Selection().Rows(), r - 1, value,
                       "edit " + Cell(*StringGrid2, r, 0).toStdString());
}

// Drops the message and lifts the block on editing; the header table is left alone.
void TfrmEdit::Forget() {
    curBlock_ = curMsg_ = -1;
    fillFailed_ = false;
    FillTable(*StringGrid1, {});
}

// Brings the held positions up to date after a change, then refills only the tables whose content
// it touched.
void TfrmEdit::Follow(const TChange& change) {
    // After a reset the old row numbers mean nothing, so they are dropped rather than followed.
    if (change.Kind == TChangeKind::Reset) {
        header_ = -1;
        FillHeader();
        Forget();
        return;
    }
    // These three kinds move no held position and refill neither table.
    if (change.Kind == TChangeKind::Selection || change.Kind == TChangeKind::Modified ||
        change.Kind == TChangeKind::Values)
        return;

    // The header: its block moves, goes, or changes (its angles, or its
    // messages and with them its size).
    const int header = FollowBlock(header_, change);
    // Worked out before header_ is overwritten, as a move shows only against the old row. The
    // range is half open: First 3 with Count 2 covers rows 3 and 4, not 5.
    const bool headerTouched =
        header != header_ || change.Block == header ||
        (change.Kind == TChangeKind::BlocksChanged && header >= change.First && header < change.First + change.Count);
    header_ = header;
    if (headerTouched) FillHeader();

    // Needs the old block row together with the old index, so both results are taken before either
    // member is set.
    const int msg = FollowMsg(curBlock_, curMsg_, change);
    const int row = FollowBlock(curBlock_, change);
    // A block changed in place may have fewer messages now.
    const bool there = row >= 0 && msg >= 0 && size_t(msg) < doc_.Block(size_t(row)).MsgCount();
    if (!there) {
        if (curBlock_ >= 0) Forget();
        return;
    }
    curBlock_ = row;
    curMsg_ = msg;
    // A message that merely moved keeps its table. It is decoded again only when the notice names
    // it: First 2 with Count 3 covers messages 2 to 4.
    const bool changed = change.Kind == TChangeKind::MsgsChanged && change.Block == curBlock_ &&
                         curMsg_ >= change.First && curMsg_ < change.First + change.Count;
    if (changed) DecodeCurrent();
}
