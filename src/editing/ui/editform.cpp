#include "editing/editform.h"

#include <QWidget>

TfrmEdit::TfrmEdit(TSettingsStore& settings, QWidget* parent)
    : TMdiForm("Edit Message", "EditWindow", settings, parent) {
    setWidget(new QWidget(this));
    RestorePlacement();
}

void TfrmEdit::ShowHeader(const TMessageBlock& block) { header_ = &block; }

void TfrmEdit::SetCurrent(TMessageBlock* block, TMsg* msg) {
    curBlock_ = block;
    curMsg_ = msg;
}

void TfrmEdit::DecodeCurrent() {}

void TfrmEdit::Forget() {
    header_ = nullptr;
    curBlock_ = nullptr;
    curMsg_ = nullptr;
}
