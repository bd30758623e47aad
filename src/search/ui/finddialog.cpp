/*
 * Lays out a text field with two buttons and reports a press of Find Next through the Find signal.
 * It does no searching itself: a receiver of the signal gets the text from FindText.
 */
#include "search/ui/finddialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"

TFindDialog::TFindDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Find");
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    auto* label = new QLabel("Fi&nd what:", this);
    Edit1 = new QLineEdit(this);
    Edit1->setMinimumWidth(200);
    label->setBuddy(Edit1);
    layout->addWidget(label);
    layout->addWidget(Edit1, 1);
    auto* buttons = new QVBoxLayout;
    FindNextBtn = new QPushButton("&Find Next", this);
    // As the default button it also answers the Enter key in the text field.
    FindNextBtn->setDefault(true);
    CancelBtn = new QPushButton("Cancel", this);
    buttons->addWidget(FindNextBtn);
    buttons->addWidget(CancelBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(FindNextBtn, &QPushButton::clicked, this, &TFindDialog::Find);
    // Hiding keeps the dialog and its text for the next Execute.
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::hide);
    // Wide enough for its title.
    FitTitle(*this);
}

QString TFindDialog::FindText() const { return Edit1->text(); }

void TFindDialog::Execute() {
    show();
    raise();
    activateWindow();
    Edit1->setFocus();
    // Typing then replaces the old text at once.
    Edit1->selectAll();
}
