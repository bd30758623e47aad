#pragma once
// The Edit Message window: the current block's header table and the
// current message's fields. The window holds the row of the block in its
// header and the block row and message index of the current message, as
// the Blocks and Messages windows announce them ("block shown", "message
// chosen"), and follows the document's notices: they move with insertions
// and removals before them, the tables show what the document holds after
// every change (edits of its own included), and they are forgotten (-1,
// tables emptied) when what they name goes.
#include <QDialog>
#include <functional>
#include <string>

#include "document/demo.h"
#include "editing/codec.h"
#include "platform/qt/mdiform.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;
struct TEditorContext;

// The value dialog shared by the field edits, the header edits and the
// precache prompts: a text box or an editable name box, one at a time.
class TfrmEditValue : public QDialog {
    Q_OBJECT
public:
    explicit TfrmEditValue(QWidget* parent = nullptr);
    // Shows the text box (true) or the name box (false).
    void UseTextBox(bool text);
    // The text of the visible box.
    QString Value() const;
    QLineEdit* Edit1;
    QComboBox* ComboBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;
};

// Insert's choice of message type.
class TfrmInsert : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInsert(QWidget* parent = nullptr);
    // OK and double-click: closes with OK for a type that has a default
    // message, says why not otherwise; with no row chosen, closes as
    // cancelled.
    void OKBtnClick();
    // The chosen type code after OK.
    int Code() const { return code_; }
    QListWidget* ListBox1;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // How the dialog says a type cannot be inserted (the main window's host).
    std::function<void(const std::string&)> Say;

private:
    int code_ = -1;
};

class TfrmEdit : public TMdiForm {
    Q_OBJECT
public:
    // Follows the Blocks window's "block shown" (the header) and the
    // Messages window's "message chosen" (the fields).
    explicit TfrmEdit(TEditorContext& context, QWidget* parent = nullptr);

    // The block shown in the header table (none when row is not there).
    // The current message of another block is forgotten: the field table
    // stays empty until a message of this block is chosen.
    void ShowHeader(int row);
    // The current message: message msg of the block at row (none when it
    // is not there).
    void SetCurrent(int row, int msg);
    // Shows the current message's fields. A list index with no row is
    // reported; the rows from it on stay empty and the table takes no edit
    // until a message is chosen again.
    void DecodeCurrent();

    void StringGrid1DblClick();
    void StringGrid2DblClick();

    // The current message's block row and index, -1 for none.
    int CurBlock() const { return curBlock_; }
    int CurMsg() const { return curMsg_; }
    // The row of the block in the header table, -1 for none.
    int HeaderBlock() const { return header_; }
    // The field rows as the table holds them.
    TFieldTable Fields() const;

    QTableWidget* StringGrid1;  // the fields
    QTableWidget* StringGrid2;  // the header
    TfrmEditValue* frmEditValue;

private:
    void Follow(const TChange& change);
    void Forget();
    void FillHeader();

    TEditorContext& context_;
    TDemoDocument& doc_;
    int header_ = -1;
    int curBlock_ = -1;
    int curMsg_ = -1;
    bool fillFailed_ = false;
    TSubscription subscription_;
};

// Writes rows into a three-column table (the heading stays in the header).
void FillTable(QTableWidget& table, const TFieldTable& rows);
