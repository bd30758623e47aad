// The 3D View window with a stand-in renderer library, a clock the test
// moves and a sound output that records what reaches it: the library's
// failures, playback in demo time and what ends it, the closed view, and
// sounds fetched, played and given back before the library goes.
#include <QLibrary>
#include <QMdiArea>
#include <QToolButton>

#include "../boxmap.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "document/numtext.h"
#include "editing/commands.h"
#include "fakerender.h"
#include "scripted.h"
#include "sidewindows/ui/sounds.h"
#include "view3d/ui/soundout.h"
#include "view3d/ui/viewform.h"

namespace {

// Demo time moves only when playback waits; then it stands Late ms past the
// tick waited for (a renderer that falls behind). OnWait runs once, inside
// the first wait, as a user's click would.
class TFakeClock : public IPlayClock {
public:
    int64_t Now = 0;
    int64_t Late = 0;
    std::vector<int64_t> Waits;
    int Depth = 0, MaxDepth = 0;
    std::function<void()> OnWait;

    int64_t Ticks() override { return Now; }
    void WaitUntil(int64_t tick) override {
        Waits.push_back(tick);
        MaxDepth = std::max(MaxDepth, ++Depth);
        Now = tick + Late;
        if (auto f = std::exchange(OnWait, nullptr)) f();
        --Depth;
    }
};

class TFakeSound : public ISoundOut {
public:
    int Plays = 0, Stops = 0;
    size_t Samples = 0;
    std::function<void()> Finish;

    bool Play(const TWave& wave, std::function<void()> finished) override {
        ++Plays;
        Samples = wave.Samples.size();
        Finish = std::move(finished);
        return true;
    }
    void Stop() override {
        ++Stops;
        Finish = nullptr;
    }
    // The sound has played out.
    void End() {
        if (auto f = std::exchange(Finish, nullptr)) f();
    }
};

// Block 0 signs on; blocks 1 to 6 are timed 1, 1.5, 2, 2.5, 3 and 5 s, and
// block 2 prints a line.
TByteVec PlayDemo() {
    TDemoBuilder b;
    b.Block({msgs::ServerInfo("box", {"maps/box.bsp"}, {"a.wav", "b.wav"}), msgs::SetView(1)});
    const float times[] = {1.0f, 1.5f, 2.0f, 2.5f, 3.0f, 5.0f};
    for (int i = 0; i < 6; ++i) {
        std::vector<TByteVec> m{msgs::Time(times[i])};
        if (i == 1) m.push_back(msgs::Print("hello\n"));
        b.Block(m);
    }
    return b.Bytes();
}

// The stand-in's record, found by the test object when it starts. The
// library is loaded never to be unmapped, so that the view's own loads and
// unloads leave the record where the test reads it.
TFakeCalls* gCalls = nullptr;
TFakeCalls* FakeRecord() { return gCalls; }

// One editor with the demo open, the view using the stand-in library.
struct TViewFixture {
    TEditor E;
    TMainForm& F;
    TfrmView* V;
    TFakeClock* Clock;
    TFakeSound* Sound;
    TFakeCalls* Calls = nullptr;

    TViewFixture() : F(*E.Form), V(F.frmView) {
        Calls = FakeRecord();
        if (Calls) *Calls = TFakeCalls{};
        E.Open(E.Write("play.dem", PlayDemo()));
        V->LibraryPath = FAKE_RENDERER;
        auto clock = std::make_unique<TFakeClock>();
        Clock = clock.get();
        V->SetClock(std::move(clock));
        auto sound = std::make_unique<TFakeSound>();
        Sound = sound.get();
        V->SetSoundOut(std::move(sound));
        V->showNormal();
    }
    // The Messages window shows what the Blocks selection handler put there
    // for the current row.
    bool MessagesFollowCurrent() const {
        const int row = F.Doc.Selection().Current();
        return row >= 0 && F.Doc.CurBlock() == row && Rows(F.frmMsgs->ListBox1) == Captions(F.Doc, row);
    }
    void DoubleClickSound(int row) {
        F.frmSounds->ListBox1->SetItemIndex(row);
        F.frmSounds->ListBox1DblClick();
    }
};

}  // namespace

class TestView3D : public QObject {
    Q_OBJECT
    QLibrary fake_{FAKE_RENDERER};
private slots:
    void initTestCase() {
        fake_.setLoadHints(QLibrary::PreventUnloadHint);
        QVERIFY2(fake_.load(), qPrintable(fake_.errorString()));
        auto f = reinterpret_cast<TFakeCallsFn>(fake_.resolve("FakeCalls"));
        QVERIFY(f);
        gCalls = f();
    }
    void libraryFailures_data();
    void libraryFailures();
    void playbackWaitsForEachBlock();
    void lateBlocksAreAppliedNotDrawn();
    void whatEndsPlayback_data();
    void whatEndsPlayback();
    void closedViewDrawsNothingUntilSwitchedOffAndOn();
    void soundsPlayAndAreGivenBack();
    void aChangeOfTheShownBlockIsDrawnOnce();
};

void TestView3D::libraryFailures_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<int>("initResult");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << QStringLiteral("/nonexistent/libbrovanta.so") << 1
                             << QStringLiteral("Unable to find BROVANTA.DLL or OPENGL32.DLL");
    QTest::newRow("lacking _FreeFile@4") << QStringLiteral(FAKE_RENDERER_INCOMPLETE) << 1
                                         << QStringLiteral("Error loading BROVANTA.DLL");
    QTest::newRow("map not loaded")
        << QStringLiteral(FAKE_RENDERER) << 0
        << QStringLiteral("Unable to load maps/box.bsp. Make sure your quake directory is set in File/Options");
}

void TestView3D::libraryFailures() {
    QFETCH(QString, library);
    QFETCH(int, initResult);
    QFETCH(QString, message);
    TViewFixture t;
    QVERIFY(t.Calls);
    t.Calls->InitResult = initResult;
    t.V->LibraryPath = library;
    t.F.Wireframe1->trigger();
    QCOMPARE(t.E.Host.Messages, QStringList{message});
    QVERIFY(!t.V->Ready());
    // nothing was started, so nothing is shut down; a click draws nothing
    ClickRow(t.F.frmBlocks->ListBox1, 2);
    QCOMPARE(t.Calls->Camera, 0);
    t.F.Off1->trigger();
    QCOMPARE(t.Calls->Shutdown, 0);
    // a second try goes to the library again, and with a good one it works
    t.Calls->InitResult = 1;
    t.V->LibraryPath = FAKE_RENDERER;
    t.F.Wireframe1->trigger();
    QVERIFY(t.V->Ready());
    QCOMPARE(t.E.Host.Messages.size(), 1);
}

void TestView3D::playbackWaitsForEachBlock() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    QVERIFY(t.V->Ready());
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    const int drawnBefore = t.Calls->Clear;
    QStringList captions;
    t.Clock->OnWait = [&] { captions << t.V->CaptionText(); };
    t.V->PlayBtn->click();
    // each block waits until its demo time has passed on the clock
    QCOMPARE(t.Clock->Waits, (std::vector<int64_t>{500, 1000, 1500, 2000, 4000}));
    QCOMPARE(t.Calls->Clear - drawnBefore, 6 + 1);  // and again by the selection handler
    QVERIFY(captions.first().startsWith("hello"));  // block 2's line, while waiting for it
    QVERIFY(t.V->CaptionText().isEmpty());            // 3.5 s later it has gone
    QCOMPARE(t.V->TimeText(), QString::fromStdString(FormatReal(5.0)));
    // at the end the other windows show the last block
    QVERIFY(!t.V->Playing());
    QCOMPARE(t.F.Doc.Selection().Current(), 6);
    QVERIFY(t.MessagesFollowCurrent());
    QCOMPARE(t.V->ShownBlock(), 6);
}

// The view follows the document: a command that changes the block it shows
// (here its camera, over several blocks in one step) has it drawn again,
// once, when the command is over; a change elsewhere draws nothing.
void TestView3D::aChangeOfTheShownBlockIsDrawnOnce() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    QVERIFY(t.V->Ready());
    ClickRow(t.F.frmBlocks->ListBox1, 3);
    QCOMPARE(t.V->ShownBlock(), 3);
    const int camera = t.Calls->Camera, drawn = t.Calls->Clear;
    SetBlocksViewAngle(t.F.Doc, t.F.History, {2, 3, 4}, 1, 90, "edit Camera Y");
    QCOMPARE(t.Calls->Clear, drawn);  // not while the command runs
    QCoreApplication::processEvents();
    QCOMPARE(t.Calls->Camera - camera, 1);
    QCOMPARE(t.Calls->Clear - drawn, 1);
    SetBlocksViewAngle(t.F.Doc, t.F.History, {5}, 1, 90, "edit Camera Y");
    t.F.Undo1->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(t.Calls->Clear - drawn, 1);
    t.F.Undo1->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(t.Calls->Clear - drawn, 2);
    QCOMPARE(t.V->ShownBlock(), 3);
}

void TestView3D::lateBlocksAreAppliedNotDrawn() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    const int camera = t.Calls->Camera, drawn = t.Calls->Clear;
    t.Clock->Late = 600;
    t.V->PlayBtn->click();
    // blocks 2 and 4 are overtaken by the ones after them while waiting
    QCOMPARE(t.Clock->Waits, (std::vector<int64_t>{500, 1500, 4000}));
    QCOMPARE(t.Calls->Camera - camera, 6 + 1);  // the last one again by the selection handler
    QCOMPARE(t.Calls->Clear - drawn, 4 + 1);
}

void TestView3D::whatEndsPlayback_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("ends");
    for (const char* a : {"Stop", "Off", "close the view", "Delete", "Open", "Exit"}) QTest::newRow(a) << QString(a) << true;
    QTest::newRow("Play again") << QStringLiteral("Play again") << false;
}

void TestView3D::whatEndsPlayback() {
    QFETCH(QString, action);
    QFETCH(bool, ends);
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    const int drawn = t.Calls->Clear;
    const QString other = t.E.Write("other.dem", PlayDemo());
    t.Clock->OnWait = [&] {
        if (action == "Stop") t.V->StopBtn->click();
        else if (action == "Off") t.F.Off1->trigger();
        else if (action == "close the view") t.V->close();
        else if (action == "Delete") {
            t.F.MdiArea->setActiveSubWindow(t.F.frmBlocks);
            t.F.Delete1->trigger();
        } else if (action == "Open") t.E.Open(other);
        else if (action == "Exit") t.F.FileExitItem->trigger();
        else t.V->PlayBtn->click();
    };
    t.V->PlayBtn->click();
    QVERIFY(!t.V->Playing());
    QCOMPARE(t.Clock->MaxDepth, 1);  // never a second loop inside the first
    if (!ends) {
        QCOMPARE(t.Calls->Clear - drawn, 6 + 1);
        return;
    }
    // the wait for block 2 was the last thing playback did, and the other
    // windows show where it stopped
    QCOMPARE(t.Clock->Waits.size(), size_t(1));
    const int current = t.F.Doc.Selection().Current();
    QVERIFY(current < int(t.F.Doc.BlockCount()));
    if (current >= 0) QVERIFY(t.MessagesFollowCurrent());
    if (action == "Delete") QCOMPARE(t.F.Doc.BlockCount(), size_t(6));
    else if (action != "Open") QCOMPARE(current, 2);
}

void TestView3D::closedViewDrawsNothingUntilSwitchedOffAndOn() {
    TViewFixture t;
    t.Calls->File = testdata::MakeWave(11025, 8, 50, 50);
    t.F.Wireframe1->trigger();
    t.DoubleClickSound(0);
    QCOMPARE(t.Sound->Plays, 1);
    t.V->close();
    QVERIFY(t.V->ShutDown());
    // the sound was stopped and given back before the library shut down
    QCOMPARE(QString::fromStdString(t.Calls->Log), QStringLiteral("init load free shutdown"));
    QCOMPARE(t.Calls->Outstanding, 0);
    const int camera = t.Calls->Camera, render = t.Calls->Render;
    t.V->showNormal();
    ClickRow(t.F.frmBlocks->ListBox1, 3);
    t.V->RenderBlock(2, true);
    t.F.Solid1->trigger();
    QCoreApplication::processEvents();
    QCOMPARE(t.Calls->Camera, camera);
    QCOMPARE(t.Calls->Render, render);
    // Off does not shut it down a second time; on again draws
    t.F.Off1->trigger();
    t.F.Off1->trigger();
    QCOMPARE(t.Calls->Shutdown, 1);
    t.F.Wireframe1->trigger();
    QCOMPARE(t.Calls->Init, 2);
    ClickRow(t.F.frmBlocks->ListBox1, 4);
    QCOMPARE(t.Calls->Camera, camera + 1);
}

void TestView3D::soundsPlayAndAreGivenBack() {
    TViewFixture t;
    t.DoubleClickSound(0);
    QCOMPARE(t.E.Host.Messages, QStringList{"You must have the 3d View on to listen to sounds"});
    QCOMPARE(t.Calls->Load, 0);

    // a sound file cut short: 100 frames there, 1000 declared
    t.Calls->File = testdata::MakeWave(11025, 8, 100, 1000);
    t.F.Wireframe1->trigger();
    t.DoubleClickSound(1);
    QCOMPARE(QString::fromStdString(t.Calls->LastFile), QStringLiteral("sound/b.wav"));
    QCOMPARE(t.Sound->Plays, 1);
    QCOMPARE(t.Sound->Samples, size_t(100));
    QVERIFY(t.V->SoundBusy());
    // while it plays another is not fetched
    t.DoubleClickSound(0);
    QCOMPARE(t.Calls->Load, 1);
    // once it has played out it is given back, and the next one plays
    t.Sound->End();
    QVERIFY(!t.V->SoundBusy());
    QCOMPARE(t.Calls->Outstanding, 0);
    t.DoubleClickSound(0);
    QCOMPARE(t.Sound->Plays, 2);
    QCOMPARE(QString::fromStdString(t.Calls->LastFile), QStringLiteral("sound/a.wav"));

    // Off stops it and gives it back before shutting down, once
    t.F.Off1->trigger();
    QCOMPARE(t.Sound->Stops > 0, true);
    QCOMPARE(QString::fromStdString(t.Calls->Log), QStringLiteral("init load free load free shutdown"));
    QCOMPARE(t.Calls->Outstanding, 0);
    t.Sound->End();  // a device reporting late changes nothing
    QCOMPARE(t.Calls->Free, 2);

    // a file that is not a sound is given back at once
    t.Calls->File = {1, 2, 3};
    t.F.Wireframe1->trigger();
    t.DoubleClickSound(0);
    QCOMPARE(t.Sound->Plays, 2);
    QVERIFY(!t.V->SoundBusy());
    QCOMPARE(t.Calls->Outstanding, 0);
}

QTEST_MAIN(TestView3D)
#include "tst_view3d.moc"
