#include "document/catalogue.h"

#include <string>
#include <string_view>

#include "document/bytereader.h"
#include "document/measure.h"
#include "document/msgtypes.h"

// Loading: the lengths of messages and what they change in the document.

namespace {

// Grows the Entities list to hold the entity and gives its row the
// baseline's model name and position; the log notes it.
void SetBaseline(TLoadContext& ctx, const TBaseline& b, const std::string* name) {
    if (b.Entity < 0) return;
    auto& rows = ctx.Entities();
    if (rows.size() < size_t(b.Entity) + 1) rows.resize(size_t(b.Entity) + 1);
    TEntityRow& row = rows[size_t(b.Entity)];
    row.Text = name ? *name : std::string();
    row.Pos = std::make_unique<TPos>(TPos{b.Origin, b.Angles});
    ctx.Log.Events.push_back({b.Entity, true, row.Text, true, *row.Pos});
}

// The camera follows the view entity: its origin after this update, zero
// on the axes the update does not carry.
void FollowView(const TEntityUpdate& u, TMessageBlock& block) {
    TVec3& cam = block.CameraOrigin;
    for (size_t i = 0; i < 3; ++i) cam[i] = u.HasOrigin[i] ? u.Origin[i] : 0.0f;
}

}  // namespace

void LoadViewUpdate(const uint8_t* msg, uint32_t len, TLoadContext& ctx) {
    TEntityUpdate u;
    ParseEntityUpdate(ctx.Proto, msg, len, u);
    FollowView(u, *ctx.Block);
}

TCutResult LoadOtherMessage(const uint8_t* msg, size_t avail, TLoadContext& ctx, uint32_t& len) {
    const int type = msg[0];
    if (IsEntityUpdateIn(ctx.Proto, type)) {
        // protocols 666 and 999: measured by taking the update apart
        TEntityUpdate u;
        if (!ParseEntityUpdate(ctx.Proto, msg, avail, u)) return TCutResult::Truncated;
        len = u.Len;
        if (u.Entity == ctx.Doc.ViewEntity()) FollowView(u, *ctx.Block);
        return TCutResult::Ok;
    }

    const TMeasure m = MeasureMsg(ctx.Proto, msg, avail);
    if (m.Status == TMeasureStatus::Bad) return TCutResult::Bad;
    if (m.Status == TMeasureStatus::Truncated) return TCutResult::Truncated;
    len = m.Len;

    const TMsgType* t = FindMsgType(type);
    if (!t) return TCutResult::Ok;
    TDemoDocument& doc = ctx.Doc;
    ByteReader r(msg + 1, len - 1);
    switch (t->Load) {
    case TLoadEffect::None: break;
    case TLoadEffect::ViewEntity: ctx.SetViewEntity(r.i16()); break;
    case TLoadEffect::Time: {
        float time = 0;
        TimeMsgValue(msg, len, time);
        ctx.Block->Time = time;
        ctx.SetLastTime(time);
        break;
    }
    case TLoadEffect::PrintText: {
        std::string_view text = r.cstring();
        AppendPrintable(ctx.Block->PrintText, text.data(), text.size());
        break;
    }
    case TLoadEffect::LevelChange:
        if (r.cstring() == "reconnect\n") ctx.LevelChange = true;
        break;
    case TLoadEffect::ServerInfo: {
        TServerInfo info;
        if (!ParseServerInfo(msg, len, info)) return TCutResult::Truncated;
        // A protocol this program does not know cannot be cut further.
        if (!info.Protocol.Known()) return TCutResult::Bad;
        ctx.Log.Levels.push_back({uint32_t(ctx.Models().size()), uint32_t(ctx.Sounds().size())});
        for (auto name : info.Models) {
            ctx.Models().emplace_back(name);
            ctx.Log.Models.emplace_back(name);
        }
        for (auto name : info.Sounds) {
            ctx.Sounds().emplace_back(name);
            ctx.Log.Sounds.emplace_back(name);
        }
        ctx.BeginLevel(info.Level, info.Models.front(), info.Protocol);
        ctx.Proto = info.Protocol;
        break;
    }
    case TLoadEffect::PlayerName: {
        const int player = r.u8();
        std::string_view name = r.cstring();
        const size_t row = size_t(player) + 1;
        auto& rows = ctx.Entities();
        if (row < rows.size()) {
            rows[row].Text.assign(name);
            ctx.Log.Events.push_back({int32_t(row), false, rows[row].Text, false, {}});
        }
        break;
    }
    case TLoadEffect::Baseline: {
        TBaseline b;
        if (!ParseBaseline(ctx.Proto, msg, len, b)) return TCutResult::Truncated;
        // The model of the level's own list.
        const auto& models = doc.Models();
        const long long k = (long long)b.Model - 1;
        const size_t base = ctx.Log.CurrentLevel().Models;
        SetBaseline(ctx, b, k >= 0 && base + size_t(k) < models.size() ? &models[base + size_t(k)] : nullptr);
        break;
    }
    }
    return TCutResult::Ok;
}

TCutResult CutMessage(const uint8_t* msg, size_t avail, TLoadContext& ctx, std::string& caption, uint32_t& len,
                      bool debug) {
    // The caption first: its state points into the document's rows and
    // names, which loading the message may change.
    TCaptionState st = CaptionStateOf(ctx.Doc, ctx.Proto, debug);
    st.Models.Base = ctx.Log.CurrentLevel().Models;
    st.Sounds.Base = ctx.Log.CurrentLevel().Sounds;
    const TMeasure m = MeasureMsg(ctx.Proto, msg, avail);
    std::string text = m.Status == TMeasureStatus::Ok ? CaptionText(msg, m.Len, st) : std::string();
    const TCutResult r = LoadMessage(msg, avail, ctx, len);
    if (r == TCutResult::Ok) caption = std::move(text);
    return r;
}
