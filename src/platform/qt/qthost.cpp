/*
 * Answers the host calls with modal message boxes, a status callback and the progress dialog;
 * calls whose callback or dialog is not set do nothing. SetBlocksEnabled(false) mostly just
 * records the wish in blocksOff_, and ShowBlocksState carries it out once, right before a box or
 * the dialog comes up. blocksShown_ remembers that this was done, so enabling calls back only if
 * disabling did.
 */
#include "platform/qt/qthost.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/qt/progressform.h"

namespace {

QString Text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

void TQtHost::ShowMessage(const std::string& text) {
    ShowBlocksState();
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title), Text(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

bool TQtHost::AskYesNo(const std::string& text) {
    ShowBlocksState();
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title), Text(text), QMessageBox::Yes | QMessageBox::No,
                    QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    // Escape picks No here, the only button with a reject or no role, so it gives false.
    return box.exec() == QMessageBox::Yes;
}

TAnswer TQtHost::AskYesNoCancel(const std::string& text) {
    ShowBlocksState();
    QMessageBox box(QMessageBox::NoIcon, QString::fromStdString(Title), Text(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QApplication::activeWindow());
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    default: return TAnswer::Cancel;
    }
}

void TQtHost::ShowError(const std::string& text) {
    ShowBlocksState();
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(Title), Text(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
}

void TQtHost::SetStatus(const std::string& text) {
    if (OnStatus) OnStatus(text);
}

void TQtHost::ProgressShow(int min, int max) {
    if (!Progress) return;
    // Must be set before Start, which can make the dialog appear within the call when its delay is
    // 0.
    Progress->BeforeAppear = [this] { ShowBlocksState(); };
    Progress->Start(min, max);
}

void TQtHost::ProgressUpdate(int position, const std::string& label) {
    if (Progress) Progress->Step(position, label);
}

void TQtHost::ProgressHide() {
    if (Progress) Progress->Finish();
}

void TQtHost::ProgressCancelable(bool on) {
    if (Progress) Progress->SetCancelable(on);
}

bool TQtHost::ProgressCancelled() { return Progress && Progress->Cancelled(); }

void TQtHost::SetBlocksEnabled(bool enabled) {
    blocksOff_ = !enabled;
    if (enabled) {
        // A load that ended before anything was shown gets no callback at all, neither off nor on.
        if (blocksShown_ && OnBlocksEnabled) OnBlocksEnabled(true);
        blocksShown_ = false;
    } else if (Progress && Progress->isVisible()) {
        // A dialog already on screen will not run BeforeAppear again, so the list is turned off
        // now.
        ShowBlocksState();
    }
}

void TQtHost::ShowBlocksState() {
    if (!blocksOff_ || blocksShown_) return;
    if (OnBlocksEnabled) OnBlocksEnabled(false);
    blocksShown_ = true;
}
