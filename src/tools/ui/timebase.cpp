/*
 * Asks how block times are to be changed and with what interval, two independent choices read by
 * Method and Step. FormActivate resets only the method, to the one DefaultTimeMethod picks for the
 * document; the interval choice and the typed text stay as the user left them. The constructor
 * does not call it, so until then the method is row 0.
 */
#include "tools/ui/timebase.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <optional>
#include <string>

#include "document/numtext.h"
#include "platform/errors.h"
#include "platform/qt/dialogs.h"
#include "tools/ui/radiogroup.h"

TfrmTimeBase::TfrmTimeBase(const TDemoDocument& doc, QWidget* parent) : QDialog(parent), doc_(doc) {
    setWindowTitle("Modify time");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    RadioGroup1 = new TRadioGroup("Adjustment method",
                                  {"Standardize time", "Linearize Time", "Modify time for selected blocks"}, this);
    RadioGroup1->SetItemIndex(0);
    layout->addWidget(RadioGroup1);

    auto* base = new QGroupBox("Time base", this);
    auto* baseLayout = new QVBoxLayout(base);
    RadioButton1 = new QRadioButton("Internet (0.1)", base);
    RadioButton2 = new QRadioButton("LAN (0.05)", base);
    // This button sits in an inner layout but has the same parent as the other two, and the parent
    // is what makes the three exclusive.
    RadioButton3 = new QRadioButton("Other", base);
    Edit1 = new QLineEdit("0.05", base);
    Edit1->setEnabled(false);
    RadioButton1->setChecked(true);
    baseLayout->addWidget(RadioButton1);
    baseLayout->addWidget(RadioButton2);
    auto* other = new QHBoxLayout;
    other->addWidget(RadioButton3);
    other->addWidget(Edit1);
    baseLayout->addLayout(other);
    layout->addWidget(base);
    // Only "Other" takes a typed interval.
    for (QRadioButton* b : {RadioButton1, RadioButton2, RadioButton3})
        connect(b, &QRadioButton::clicked, this, [this] { Edit1->setEnabled(RadioButton3->isChecked()); });

    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Wide enough for its title.
    FitTitle(*this);
}

// The cast uses the enumerator's value as the row, so TTimeMethod must number its methods in the
// order of RadioGroup1's captions; Method maps the rows back by name.
void TfrmTimeBase::FormActivate() { RadioGroup1->SetItemIndex(int(DefaultTimeMethod(doc_))); }

TTimeMethod TfrmTimeBase::Method() const {
    const int i = RadioGroup1->ItemIndex();
    return i == 1 ? TTimeMethod::Linearize : i == 2 ? TTimeMethod::SelectedBlocks : TTimeMethod::Standardize;
}

float TfrmTimeBase::Step() const {
    // Edit1 is read only for Other, so bad text left in it cannot make the two fixed choices
    // throw.
    if (RadioButton2->isChecked()) return 0.05f;
    if (RadioButton3->isChecked()) {
        const std::string text = Edit1->text().toStdString();
        // Time runs forward: an interval of zero or less (or one a time
        // message cannot hold) is no interval at all.
        const std::optional<float> step = TimeStepOf(StrToFloat(text));
        // Typing 0 ends here, after OK has already closed the dialog, so the caller has to handle
        // the exception.
        if (!step)
            throw EConvertError("'" + text + "' is not a valid time interval: it must be a number of seconds above 0");
        return *step;
    }
    // Reached for Internet, the button checked at the start.
    return 0.1f;
}

void TfrmTimeBase::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
