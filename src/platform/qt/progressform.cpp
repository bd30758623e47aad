#include "platform/qt/progressform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include "platform/qt/dialogs.h"

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setWindowTitle("Progress");
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    Label1 = new QLabel(this);
    Label1->setMinimumWidth(280);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    layout->addWidget(Label1);
    layout->addWidget(ProgressBar1);
    CancelBtn = new QPushButton("Cancel", this);
    CancelBtn->hide();
    layout->addWidget(CancelBtn, 0, Qt::AlignHCenter);
    connect(CancelBtn, &QPushButton::clicked, this, [this] { cancelled_ = true; });
    adjustSize();
    // Wide enough for its title.
    FitTitle(*this);
    setFixedSize(sizeHint());
}

void TfrmProgress::SetCancelable(bool on) {
    cancelable_ = on;
    cancelled_ = false;
    CancelBtn->setVisible(on);
    setWindowModality(on ? Qt::ApplicationModal : Qt::NonModal);
    setFixedSize(sizeHint());
}

void TfrmProgress::Start(int min, int max) {
    cancelled_ = false;
    ProgressBar1->setRange(min, max);
    ProgressBar1->setValue(min);
    paints_ = 0;
    lastPaint_.invalidate();
    started_.start();
    if (showAfterMs_ <= 0) Appear();
}

void TfrmProgress::Appear() {
    if (!isVisible()) {
        if (BeforeAppear) BeforeAppear();
        if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->geometry().center() - rect().center());
        show();
    }
    WaitForMap();
    repaint();
    lastPaint_.start();
}

namespace {
constexpr qint64 kFrameMs = 16;
}

void TfrmProgress::Step(int position, const std::string& label) {
    // A hidden dialog's label takes no text: setting one lays the label
    // out again, at every step.
    if (!isVisible()) {
        // An operation that ends within a moment shows no dialog at all.
        if (started_.isValid() && started_.hasExpired(showAfterMs_)) {
            Label1->setText(QString::fromStdString(label));
            ProgressBar1->setValue(position);
            Appear();
        }
        return;
    }
    Label1->setText(QString::fromStdString(label));
    // The bar takes its value only when it is painted: a progress bar
    // repaints itself at once on a change of value, which at every step of
    // a long load costs more than the step.
    if (lastPaint_.isValid() && !lastPaint_.hasExpired(kFrameMs)) return;
    ProgressBar1->setValue(position);
    // the dialog is modal then: the user's input reaches only its Cancel
    if (cancelable_) QCoreApplication::processEvents();
    WaitForMap();
    // Only the two controls change; painting them is enough.
    Label1->repaint();
    ProgressBar1->repaint();
    ++paints_;
    lastPaint_.start();
}

void TfrmProgress::WaitForMap() {
    // A window that was just shown takes no paint until the window system
    // has mapped it, which the event loop learns. User input stays queued
    // until the operation ends.
    if (isVisible() && !testAttribute(Qt::WA_Mapped))
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmProgress::Finish() {
    started_.invalidate();
    if (isVisible()) hide();
    if (cancelable_) SetCancelable(false);
}
