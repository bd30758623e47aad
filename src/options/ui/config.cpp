/*
 * Loads the options from the settings store into the dialog's controls and lets the program read
 * them back from there. The controls are the only copy: FormCreate fills them once, from the
 * constructor, and the accessors read them live, so a typed change counts even before OK. OK
 * writes them to the store and closes the dialog whether or not that worked.
 */
#include "options/ui/config.h"

#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "platform/settings.h"

// A namespace-scope constant is local to its file by default; the extern declaration in the header
// makes this one visible elsewhere.
const char* const kBlankWorkDirText =
    "Your working directory is blank. You will probably want to go to File/Options and set it to your "
    "quake\\id1 directory";

// Only composes a path: whether the folder exists is not checked.
QString DefaultQuakeDir() {
#ifdef Q_OS_WIN
    return "c:\\quake";
#else
    return QDir::home().filePath("quake");
#endif
}

TfrmConfig::TfrmConfig(TSettingsStore& settings, QWidget* parent) : QDialog(parent), settings_(settings) {
    setWindowTitle("Configuration");
    // setWindowFlags replaces all the flags, so Qt::Dialog has to be given again with the hint.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(frame);
    Edit1 = new QLineEdit(frame);
    Edit2 = new QLineEdit(frame);
    Edit3 = new QLineEdit(frame);
    for (QLineEdit* e : {Edit1, Edit2, Edit3}) e->setMinimumWidth(280);
    SpinEdit1 = new QSpinBox(frame);
    // The range has to be set before FormCreate loads the value: a new QSpinBox stops at 99 and
    // would cut a stored 32497 down to that.
    SpinEdit1->setRange(kSplitSizeMin, kSplitSizeMax);
    // A typed value outside the range is pulled into it.
    SpinEdit1->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
    CheckBox1 = new QCheckBox("Debug mode", frame);
    CheckBox2 = new QCheckBox("Load demos of any length", frame);
    CheckBox2->setToolTip("Without it a demo stops loading at 32,501 blocks");
    form->addRow("Work directory", Edit1);
    form->addRow("Quake Directory", Edit2);
    form->addRow("Game Directory", Edit3);
    form->addRow("Split size", SpinEdit1);
    form->addRow(CheckBox1);
    form->addRow(CheckBox2);
    layout->addWidget(frame);
    AddOkCancel(*this, *layout, OKBtn, CancelBtn);
    // Ties the dialog to its layout's size, so the user cannot resize it and the minimum widths
    // above count.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(OKBtn, &QPushButton::clicked, this, &TfrmConfig::OKBtnClick);
    // Fills the controls, so all of them must exist by now.
    FormCreate();
    // Wide enough for its title.
    FitTitle(*this);
}

void TfrmConfig::FormCreate() {
    Edit1->setText(QString::fromStdString(settings_.ReadString("Config", "WorkDir", "")));
    Edit2->setText(QString::fromStdString(settings_.ReadString("Config", "Quake", DefaultQuakeDir().toStdString())));
    Edit3->setText(QString::fromStdString(settings_.ReadString("Config", "GameDir", "")));
    // A stored number outside the range is pulled in by the box: 2 becomes 4.
    SpinEdit1->setValue(settings_.ReadInteger("Config", "Splitsize", kSplitSizeMax));
    CheckBox1->setChecked(settings_.ReadBool("Config", "Debug", false));
    CheckBox2->setChecked(settings_.ReadBool("Config", "AnyLength", false));
}

void TfrmConfig::OKBtnClick() {
    // Enter does not take the focus from the box: what it shows is taken
    // as it would be on leaving it.
    SpinEdit1->interpretText();
    // The first write that throws skips the ones after it and the flush. Flush is inside the try
    // so that its failure is reported too.
    try {
        settings_.WriteString("Config", "WorkDir", Edit1->text().toStdString());
        settings_.WriteString("Config", "Quake", Edit2->text().toStdString());
        settings_.WriteString("Config", "GameDir", Edit3->text().toStdString());
        settings_.WriteInteger("Config", "SplitSize", SplitSize());
        settings_.WriteBool("Config", "Debug", Debug());
        settings_.WriteBool("Config", "AnyLength", AnyLength());
        settings_.Flush();
    } catch (const ESettingsError& e) {
        // The callback may be unset, and calling it then would throw out of this handler.
        if (SayError) SayError(e.what());
    }
    accept();
}

// The paths are given as typed: they may be blank, and nothing is trimmed or checked.
QString TfrmConfig::WorkDir() const { return Edit1->text(); }
QString TfrmConfig::QuakeDir() const { return Edit2->text(); }
QString TfrmConfig::GameDir() const { return Edit3->text(); }
// The box holds its value within its range.
int TfrmConfig::SplitSize() const { return SpinEdit1->value(); }
bool TfrmConfig::Debug() const { return CheckBox1->isChecked(); }
bool TfrmConfig::AnyLength() const { return CheckBox2->isChecked(); }

// Centred at every showing, so a place the user dragged it to is not kept.
void TfrmConfig::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    CentreOnScreen(*this);
}
