#include "document/progressform.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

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
    adjustSize();
    setFixedSize(sizeHint());
}

void TfrmProgress::Start(int min, int max) {
    ProgressBar1->setRange(min, max);
    ProgressBar1->setValue(min);
    if (!isVisible()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->geometry().center() - rect().center());
        show();
        // A window that was just shown needs one pass of the event loop to
        // be mapped; user input stays queued until the operation ends.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    repaint();
}

void TfrmProgress::Step(int position, const QString& label) {
    ProgressBar1->setValue(position);
    Label1->setText(label);
    // Only the two controls change; painting them is enough.
    Label1->repaint();
    ProgressBar1->repaint();
}

void TfrmProgress::Finish() { hide(); }
