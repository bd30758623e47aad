/*
 * Lays out a fixed-size dialog of labels and an OK button, and fills the labels from InfoLines.
 * The same fill runs on construction, on showing and on window activation, so the figures follow
 * the document.
 */
#include "sidewindows/ui/info.h"

#include <QEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"
#include "sidewindows/infolines.h"

TfrmInfo::TfrmInfo(const TDemoDocument& doc, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), doc_(doc) {
    setWindowTitle("Information");
    auto* layout = new QVBoxLayout(this);
    auto* frame = new QGroupBox(this);
    auto* lines = new QVBoxLayout(frame);
    for (QLabel*& l : Lines) {
        l = new QLabel(frame);
        l->setMinimumWidth(240);
        lines->addWidget(l);
    }
    layout->addWidget(frame);
    auto* buttons = new QHBoxLayout;
    OKBtn = new QPushButton("OK", this);
    OKBtn->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(OKBtn);
    buttons->addStretch();
    layout->addLayout(buttons);
    connect(OKBtn, &QPushButton::clicked, this, &QDialog::accept);
    // The labels need their texts before the size is taken, or sizeHint would measure empty lines.
    FormActivate();
    // Wide enough for its title.
    FitTitle(*this);
    setFixedSize(sizeHint());
}

void TfrmInfo::FormActivate() {
    const auto texts = InfoLines(doc_);
    for (size_t i = 0; i < Lines.size(); ++i) Lines[i]->setText(QString::fromStdString(texts[i]));
}

void TfrmInfo::showEvent(QShowEvent* event) {
    // Centres by the middle points: on a 1920 by 1080 screen at the origin, a 300 by 200 dialog
    // moves to 959 - 149 = 810, 539 - 99 = 440.
    if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
    FormActivate();
    QDialog::showEvent(event);
}

bool TfrmInfo::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) FormActivate();
    return QDialog::event(event);
}
