#include <gtest/gtest.h>

#include "document/demo.h"
#include "sidewindows/infolines.h"
#include "sidewindows/lookups.h"

namespace {
std::unique_ptr<TMsg> MakeMsg(int type, int len) {
    auto m = std::make_unique<TMsg>();
    m->MsgType = type;
    m->MsgLen = len;
    m->Data.resize(size_t(len));
    m->Data[0] = uint8_t(type);
    return m;
}
}  // namespace

TEST(Block, InsertKeepsSizeAndOrder) {
    TMessageBlock b;
    TMsg& first = InsertMsg(b, MakeMsg(7, 7));
    EXPECT_EQ(b.FirstMsg(), &first);
    EXPECT_EQ(b.BlockSize, 7);

    TMessageBlock c;
    for (int len : {10, 20, 10}) c.InsertMsg(MakeMsg(1, len));
    TMsg* third = c.Msg(2);
    TMsg& added = c.InsertMsg(MakeMsg(8, 5));
    EXPECT_EQ(c.BlockSize, 45);
    EXPECT_EQ(c.Msg(2), third);
    EXPECT_EQ(c.Msg(3), &added);
}

TEST(Block, RemoveInsertAtAndResize) {
    TMessageBlock b;
    for (int len : {3, 4, 5}) b.InsertMsg(MakeMsg(1, len));
    auto taken = b.TakeMsg(1);
    EXPECT_EQ(taken->MsgLen, 4);
    EXPECT_EQ(b.BlockSize, 8);
    b.InsertMsgAt(0, std::move(taken));
    EXPECT_EQ(b.Msg(0)->MsgLen, 4);
    EXPECT_EQ(b.BlockSize, 12);
    b.SetMsgData(2, TBytes(std::vector<uint8_t>(30, 9).data(), 30));
    EXPECT_EQ(b.Msg(2)->MsgLen, 30);
    EXPECT_EQ(b.Msg(2)->MsgType, 9);
    EXPECT_EQ(b.BlockSize, 4 + 3 + 30);
    EXPECT_EQ(b.BlockSize, b.MessageBytes());
    EXPECT_THROW(b.TakeMsg(3), std::out_of_range);
    EXPECT_THROW(b.InsertMsgAt(5, MakeMsg(1, 1)), std::out_of_range);
}

TEST(Block, CloneIsDeep) {
    TMessageBlock b;
    b.InsertMsg(MakeMsg(8, 40));  // longer than the inline buffer
    b.ViewAngles = {1, 2, 3};
    auto copy = b.Clone();
    ASSERT_EQ(copy->MsgCount(), 1u);
    EXPECT_NE(copy->Msg(0), b.Msg(0));
    EXPECT_EQ(copy->Msg(0)->Data, b.Msg(0)->Data);
    copy->Msg(0)->Data[1] = 42;
    EXPECT_EQ(b.Msg(0)->Data[1], 0);
    EXPECT_EQ(copy->ViewAngles, b.ViewAngles);
}

TEST(Bytes, InlineAndHeapCopiesStayIndependent) {
    for (size_t n : {size_t(0), size_t(5), TBytes::kInline, TBytes::kInline + 1, size_t(300)}) {
        std::vector<uint8_t> src(n);
        for (size_t i = 0; i < n; ++i) src[i] = uint8_t(i * 7);
        TBytes a(src.data(), n);
        TBytes b = a;
        TBytes c = std::move(b);
        EXPECT_EQ(c, a);
        a.resize(n + 3);
        EXPECT_EQ(a[n], 0);
        if (n) EXPECT_EQ(a[n - 1], src[n - 1]);
        TBytes d;
        d = c;
        EXPECT_EQ(d.size(), n);
    }
}

TEST(Document, ClearBlocksKeepsSideLists) {
    TDemoDocument doc;
    for (int i = 0; i < 1000; ++i) {
        auto b = std::make_unique<TMessageBlock>();
        b->InsertMsg(MakeMsg(1, 1));
        doc.Blocks.push_back({i, std::move(b)});
    }
    doc.Models = {"maps/e1m1.bsp"};
    doc.Sounds = {"a.wav"};
    doc.Entities.resize(3);
    EXPECT_EQ(doc.MessageCount(), 1000u);
    doc.ClearBlocks();
    EXPECT_TRUE(doc.Blocks.empty());
    EXPECT_EQ(doc.Models.size(), 1u);
    EXPECT_EQ(doc.Sounds.size(), 1u);
    EXPECT_EQ(doc.Entities.size(), 3u);
}

TEST(Lookups, ExactFirstMatch) {
    TDemoDocument doc;
    doc.Sounds = {"misc/talk.wav", "a.wav", "a.wav"};
    doc.Models = {"maps/e1m1.bsp", "progs/player.mdl"};
    doc.Entities.resize(3);
    doc.Entities[1].Text = "player";
    doc.Entities[2].Text = "player";
    EXPECT_EQ(IndexOfSound(doc, "misc/talk.wav"), 1);
    EXPECT_EQ(IndexOfSound(doc, "a.wav"), 2);
    EXPECT_EQ(IndexOfSound(doc, "MISC/TALK.WAV"), -1);
    EXPECT_EQ(IndexOfModel(doc, "maps/e1m1.bsp"), 0);
    EXPECT_EQ(IndexOfModel(doc, "Maps/e1m1.bsp"), -1);
    EXPECT_EQ(IndexOfEntity(doc, "player"), 1);
    EXPECT_EQ(IndexOfEntity(doc, ""), 0);
    EXPECT_EQ(IndexOfEntity(doc, "x"), -1);
}

TEST(Information, EmptyDocument) {
    TDemoDocument doc;
    auto lines = InfoLines(doc);
    EXPECT_EQ(lines[0], "Number of blocks: 0");
    EXPECT_EQ(lines[1], "Number of messages: 0");
    EXPECT_EQ(lines[2], "Map: ");
    EXPECT_EQ(lines[3], "Length (est): 0");
    EXPECT_EQ(lines[4], "Models: 0");
    EXPECT_EQ(lines[5], "Sounds: 0");
    EXPECT_EQ(lines[6], "Entities: 0");
    doc.LastTime = 61.3f;
    EXPECT_EQ(InfoLines(doc)[3], "Length (est): 61.2999992370605");
}

TEST(Text, InlineAndHeapCaptions) {
    for (size_t n : {size_t(0), size_t(15), TText::kInline, TText::kInline + 1, size_t(500)}) {
        const std::string s(n, 'c');
        TText a(s);
        EXPECT_EQ(a.size(), n);
        EXPECT_EQ(a, s);
        EXPECT_EQ(a.c_str()[n], '\0');
        TText b = a;
        TText c = std::move(b);
        EXPECT_EQ(c, s);
        EXPECT_TRUE(b.empty());
        c = "short";
        EXPECT_EQ(c, "short");
        c = a;
        EXPECT_EQ(c.str(), s);
        // a part of its own text
        c.assign(c.view().substr(n / 2));
        EXPECT_EQ(c, s.substr(n / 2));
    }
    TText t("updateentity 12");
    EXPECT_TRUE(t.starts_with("updateentity"));
    EXPECT_EQ("caption: " + t, "caption: updateentity 12");
}
