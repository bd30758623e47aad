#include "document/demo.h"

#include <stdexcept>

int TMessageBlock::IndexOf(const TMsg* m) const {
    for (size_t i = 0; i < msgs_.size(); ++i)
        if (msgs_[i].get() == m) return int(i);
    return -1;
}

TMsg& TMessageBlock::InsertMsg(std::unique_ptr<TMsg> msg) {
    return InsertMsgAt(msgs_.size(), std::move(msg));
}

TMsg& TMessageBlock::InsertMsgAt(size_t index, std::unique_ptr<TMsg> msg) {
    if (!msg) throw std::invalid_argument("InsertMsgAt: no message");
    if (index > msgs_.size()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    BlockSize += msg->MsgLen;
    auto it = msgs_.insert(msgs_.begin() + std::ptrdiff_t(index), std::move(msg));
    return **it;
}

std::unique_ptr<TMsg> TMessageBlock::TakeMsg(size_t index) {
    if (index >= msgs_.size()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    std::unique_ptr<TMsg> m = std::move(msgs_[index]);
    msgs_.erase(msgs_.begin() + std::ptrdiff_t(index));
    BlockSize -= m->MsgLen;
    return m;
}

void TMessageBlock::SetMsgData(size_t index, TBytes data) {
    if (index >= msgs_.size()) throw std::out_of_range("List index out of bounds (" + std::to_string(index) + ")");
    TMsg& m = *msgs_[index];
    BlockSize -= m.MsgLen;
    m.Data = std::move(data);
    m.MsgLen = int32_t(m.Data.size());
    if (!m.Data.empty()) m.MsgType = m.Data[0];
    BlockSize += m.MsgLen;
}

std::unique_ptr<TMessageBlock> TMessageBlock::Clone() const {
    auto b = std::make_unique<TMessageBlock>();
    b->BlockSize = BlockSize;
    b->ViewAngles = ViewAngles;
    b->CameraOrigin = CameraOrigin;
    b->Time = Time;
    b->PrintText = PrintText;
    b->msgs_.reserve(msgs_.size());
    for (const auto& m : msgs_) b->msgs_.push_back(m->Clone());
    return b;
}

int64_t TMessageBlock::MessageBytes() const {
    int64_t n = 0;
    for (const auto& m : msgs_) n += m->MsgLen;
    return n;
}

void TDemoDocument::ClearSideLists() {
    Models.clear();
    Sounds.clear();
    Entities.clear();
}

size_t TDemoDocument::MessageCount() const {
    size_t n = 0;
    for (const auto& row : Blocks) n += row.Block->MsgCount();
    return n;
}

bool TDemoDocument::SizesConsistent() const {
    for (const auto& row : Blocks)
        if (row.Block->BlockSize != row.Block->MessageBytes()) return false;
    return true;
}
