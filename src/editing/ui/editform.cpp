#include "editing/ui/editform.h"

#include <QWidget>

#include "document/follow.h"

TfrmEdit::TfrmEdit(TDemoDocument& doc, TSettingsStore& settings, QWidget* parent)
    : TMdiForm("Edit Message", "EditWindow", settings, parent), doc_(doc) {
    setWidget(new QWidget(this));
    subscription_ = doc_.Subscribe([this](const TChange& c) { Follow(c); });
    RestorePlacement();
}

void TfrmEdit::ShowHeader(int row) { header_ = row >= 0 && size_t(row) < doc_.BlockCount() ? row : -1; }

void TfrmEdit::SetCurrent(int row, int msg) {
    const bool there = row >= 0 && size_t(row) < doc_.BlockCount() && msg >= 0 &&
                       size_t(msg) < doc_.Block(size_t(row)).MsgCount();
    curBlock_ = there ? row : -1;
    curMsg_ = there ? msg : -1;
}

void TfrmEdit::DecodeCurrent() {}

void TfrmEdit::Follow(const TChange& change) {
    header_ = FollowBlock(header_, change);
    const int msg = FollowMsg(curBlock_, curMsg_, change);
    const int row = FollowBlock(curBlock_, change);
    // A block changed in place may have fewer messages now.
    const bool there = row >= 0 && msg >= 0 && size_t(msg) < doc_.Block(size_t(row)).MsgCount();
    curBlock_ = there ? row : -1;
    curMsg_ = there ? msg : -1;
    if (!there) return;
    const bool changed =
        (change.Kind == TChangeKind::MsgsChanged && change.Block == curBlock_ && curMsg_ >= change.First &&
         curMsg_ < change.First + change.Count) ||
        (change.Kind == TChangeKind::BlocksChanged && curBlock_ >= change.First &&
         curBlock_ < change.First + change.Count);
    if (changed) DecodeCurrent();
}
