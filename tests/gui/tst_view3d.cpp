// The 3D View window with a stand-in renderer library, a clock the test
// moves and a sound output that records what reaches it: the library's
// failures, playback in demo time and what ends it, its steering (speed,
// pause, steps, a pick on the timeline), the closed view, sounds fetched,
// played and given back before the library goes, and what the view shows
// when another demo is opened or the view is off.
#include <QLabel>
#include <QLibrary>
#include <QMdiArea>
#include <QMenu>
#include <QSignalSpy>
#include <QToolButton>
#include <deque>

#include "../boxmap.h"
#include "document/numtext.h"
#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/commands.h"
#include "fakerender.h"
#include "scripted.h"
#include "sidewindows/ui/sounds.h"
#include "timeline/ui/timelineform.h"
#include "view3d/ui/soundout.h"
#include "view3d/ui/viewform.h"

namespace {

// Demo time moves only when playback waits; then it stands Late ms past the
// tick waited for (a renderer that falls behind), or at most Slice ms on
// when that is set (a wait the user cuts into). OnWait runs once, inside
// the first wait, as a user's click would; Steps run one in each wait or
// hold after that, EachWait in every one. A hold (a pause) that nothing
// ends stops playback through Unstick.
class TFakeClock : public IPlayClock {
public:
    int64_t Now = 0;
    int64_t Late = 0;
    int64_t Slice = 0;
    std::vector<int64_t> Waits;
    int Depth = 0, MaxDepth = 0, Holds = 0;
    std::function<void()> OnWait, EachWait, Unstick;
    std::deque<std::function<void()>> Steps;

    int64_t Ticks() override { return Now; }
    void WaitUntil(int64_t tick) override {
        Waits.push_back(tick);
        MaxDepth = std::max(MaxDepth, ++Depth);
        Now = Slice > 0 ? std::min(tick, Now + Slice) : tick + Late;
        if (auto f = std::exchange(OnWait, nullptr)) f();
        else RunStep();
        --Depth;
    }
    void Hold() override {
        ++Holds;
        if (!RunStep() && Unstick) Unstick();
    }

private:
    bool RunStep() {
        bool ran = false;
        if (!Steps.empty()) {
            auto f = std::move(Steps.front());
            Steps.pop_front();
            f();
            ran = true;
        }
        if (EachWait) {
            EachWait();
            ran = true;
        }
        return ran;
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

// Block 0 signs on with map; blocks 1 to count are timed 1.0 s, 1.1 s and
// on, 100 ms apart. Without a map the demo has no sign-on.
TByteVec StepDemo(int count, const std::string& map = "maps/box.bsp") {
    TDemoBuilder b;
    if (!map.empty()) b.Block({msgs::ServerInfo("box", {map}, {"a.wav"}), msgs::SetView(1)});
    else b.Block({msgs::SetView(1)});
    for (int i = 0; i < count; ++i) b.Block({msgs::Time(float(1.0 + 0.1 * i))});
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
        Clock->Unstick = [this] { V->StopPlayback(); };
    }
    // Every row playback reaches, in turn.
    std::vector<int> Played;
    void RecordPlayed() {
        QObject::connect(&F.Context().Signals, &TEditorSignals::BlockPlayed, V,
                         [this](int row) { Played.push_back(row); });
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
    void speedsAdvanceTheirShareOfBlocks_data();
    void speedsAdvanceTheirShareOfBlocks();
    void speedChangeKeepsTheCurrentBlock();
    void pauseHoldsAndStepsMoveOneBlock();
    void timelineClickWhilePlayingMovesPlayback();
    void steeringHasShortcutsInTheMenu();
    void openingAnotherDemoShowsItsLevel_data();
    void openingAnotherDemoShowsItsLevel();
    void offViewShowsItsBackgroundOnly();
    void timeFollowsTheShownBlock();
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
    // the menu says so, and no picture of an earlier start stays
    QVERIFY(t.F.Off1->isChecked());
    QVERIFY(!t.V->PictureShown());
    // nothing was started, so nothing is shut down; a click draws nothing
    ClickRow(t.F.frmBlocks->ListBox1, 2);
    QCOMPARE(t.Calls->Camera, 0);
    t.F.Off1->trigger();
    QCOMPARE(t.Calls->Shutdown, 0);
    // a second try goes to the library again, and with a good one it works,
    // in a view brought back from its icon
    t.Calls->InitResult = 1;
    t.V->LibraryPath = FAKE_RENDERER;
    t.V->showMinimized();
    t.F.Wireframe1->trigger();
    QVERIFY(t.V->Ready());
    QVERIFY(!t.V->isMinimized());
    QVERIFY(t.V->PictureShown());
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
    QVERIFY(t.V->CaptionText().isEmpty());          // 3.5 s later it has gone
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
    QTest::addColumn<bool>("paused");  // the action comes while paused at block 2
    for (bool paused : {false, true}) {
        const QString when = paused ? " while paused" : "";
        for (const char* a : {"Stop", "Off", "close the view", "Delete", "Open", "Exit"})
            QTest::newRow(qPrintable(a + when)) << QString(a) << true << paused;
        QTest::newRow(qPrintable("Play again" + when)) << QStringLiteral("Play again") << false << paused;
    }
}

void TestView3D::whatEndsPlayback() {
    QFETCH(QString, action);
    QFETCH(bool, ends);
    QFETCH(bool, paused);
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    const int drawn = t.Calls->Clear;
    const QString other = t.E.Write("other.dem", PlayDemo());
    if (paused) {
        t.Clock->OnWait = [&] { t.V->PauseItem->trigger(); };
        t.Clock->Steps = {[&] {
            QVERIFY(t.V->Paused());
            const QList<QLabel*> labels = t.V->widget()->findChildren<QLabel*>();
            QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* l) {
                return l->isVisibleTo(l->parentWidget()) && l->text().endsWith("paused");
            }));
        }};
    }
    auto act = [&] {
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
    if (paused) t.Clock->Steps.push_back(act);
    else t.Clock->OnWait = act;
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

void TestView3D::speedsAdvanceTheirShareOfBlocks_data() {
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("drawn");  // blocks drawn in the first second, the first one included
    const int drawn[kPlaySpeedCount] = {3, 6, 11, 21, 41};
    for (int i = 0; i < kPlaySpeedCount; ++i)
        QTest::newRow(qPrintable(QString::number(kPlaySpeeds[i]) + "x")) << i << drawn[i];
}

void TestView3D::speedsAdvanceTheirShareOfBlocks() {
    QFETCH(int, speed);
    QFETCH(int, drawn);
    TViewFixture t;
    t.E.Open(t.E.Write("steps.dem", StepDemo(50)));
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    t.V->SpeedItems[speed]->trigger();
    QCOMPARE(t.V->SpeedIndex(), speed);
    const int before = t.Calls->Clear;
    t.Clock->EachWait = [&] {
        if (t.Clock->Now > 1000) t.V->StopBtn->click();
    };
    t.V->PlayBtn->click();
    QCOMPARE(t.Calls->Clear - before - 1, drawn);        // and the stop's block once more
    QCOMPARE(t.F.Doc.Selection().Current(), drawn + 1);  // stopped waiting for the next
    QCOMPARE(t.Clock->Waits.front(), int64_t(std::llround(100 / kPlaySpeeds[speed])));
    // a speed holds for the next playback too
    QCOMPARE(t.V->SpeedIndex(), speed);
    QVERIFY(t.V->SpeedItems[speed]->isChecked());
}

void TestView3D::speedChangeKeepsTheCurrentBlock() {
    TViewFixture t;
    t.E.Open(t.E.Write("steps.dem", StepDemo(10)));
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    t.RecordPlayed();
    t.Clock->Slice = 50;
    // at 150 ms, halfway to block 3 (due at 200), 2x: its 50 ms of demo
    // time left take 25
    t.Clock->Steps = {[] {}, [] {},
                      [&] {
                          QCOMPARE(t.F.Doc.Selection().Current(), 3);
                          t.V->SpeedItems[3]->trigger();
                          QCOMPARE(t.F.Doc.Selection().Current(), 3);
                      }};
    t.Clock->EachWait = [&] {
        if (t.Clock->Waits.size() >= 6) t.V->StopPlayback();
    };
    t.V->PlayBtn->click();
    QCOMPARE(t.Clock->Waits, (std::vector<int64_t>{100, 100, 200, 175, 225, 275}));
    QCOMPARE(t.Played, (std::vector<int>{1, 2, 3, 4, 5}));
}

void TestView3D::pauseHoldsAndStepsMoveOneBlock() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    t.RecordPlayed();
    QVERIFY(!t.V->PauseItem->isEnabled());
    int shownWhilePaused = -1;
    t.Clock->OnWait = [&] {
        // playing: a step does nothing
        QVERIFY(t.V->PauseItem->isEnabled());
        QVERIFY(!t.V->StepForwardItem->isEnabled());
        t.V->StepForwardItem->trigger();
        t.V->PauseItem->trigger();
    };
    const int drawn = t.Calls->Clear;
    t.Clock->Steps = {
        [&] {
            // paused at the block waited for: it is drawn and stays
            QVERIFY(t.V->Paused());
            QVERIFY(t.V->PauseBtn->isChecked());
            QCOMPARE(t.F.Doc.Selection().Current(), 2);
            QCOMPARE(t.V->ShownBlock(), 2);
            QCOMPARE(t.Calls->Clear, drawn + 2);  // block 1, then 2
            t.V->StepForwardItem->trigger();
        },
        [&] {
            QCOMPARE(t.V->ShownBlock(), 3);
            QCOMPARE(t.Calls->Clear, drawn + 3);
            t.V->StepForwardItem->trigger();
        },
        [&] { t.V->StepBackItem->trigger(); },
        [&] {
            shownWhilePaused = t.V->ShownBlock();
            t.V->PlayBtn->click();  // Play goes on from the pause
        },
    };
    t.V->PlayBtn->click();
    QCOMPARE(t.Clock->Holds, 4);
    QCOMPARE(shownWhilePaused, 3);
    QCOMPARE(t.Played, (std::vector<int>{1, 2, 3, 4, 3, 4, 5, 6}));
    // the clock stood while paused: the blocks after it keep their spacing
    // from the block resumed at (2.0 s, at 500 ms)
    QCOMPARE(t.Clock->Waits, (std::vector<int64_t>{500, 1000, 1500, 3500}));
    QVERIFY(!t.V->Paused());
    QVERIFY(!t.V->PauseItem->isChecked());
}

void TestView3D::timelineClickWhilePlayingMovesPlayback() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    t.F.frmTimeline->showNormal();
    TTimelineView& tl = *t.F.frmTimeline->View;
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    t.RecordPlayed();
    t.Clock->OnWait = [&] {
        const QPoint at((tl.FirstXOfBlock(5) + tl.LastXOfBlock(5)) / 2, tl.PlotRect().center().y());
        QCOMPARE(tl.BlockAtX(at.x()), 5);
        QTest::mouseClick(&tl, Qt::LeftButton, Qt::NoModifier, at);
    };
    t.V->PlayBtn->click();
    // on from block 5 at once (3.0 s at 500 ms), block 6 two seconds later
    QCOMPARE(t.Played, (std::vector<int>{1, 2, 5, 6}));
    QCOMPARE(t.Clock->Waits, (std::vector<int64_t>{500, 2500}));
    QCOMPARE(t.F.Doc.Selection().Current(), 6);
    QVERIFY(t.MessagesFollowCurrent());
}

void TestView3D::steeringHasShortcutsInTheMenu() {
    TViewFixture t;
    QMenu* playback = nullptr;
    for (QAction* a : t.F.ViewMenu->actions())
        if (a->menu() && a->text() == "&Playback") playback = a->menu();
    QVERIFY(playback);
    QStringList keys, menuKeys;
    for (QAction* a : t.V->PlaybackActions()) {
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
        QVERIFY(playback->actions().contains(a));
        keys << a->shortcut().toString();
    }
    QCOMPARE(keys, QStringList({"F5", "F6", "Shift+F5", "Ctrl+Left", "Ctrl+Right", "Ctrl+1", "Ctrl+2", "Ctrl+3",
                                "Ctrl+4", "Ctrl+5"}));
    // none is taken by another item of the main window
    for (QAction* a : t.F.findChildren<QAction*>())
        if (!t.V->PlaybackActions().contains(a))
            for (const QKeySequence& k : a->shortcuts()) QVERIFY2(!keys.contains(k.toString()), qPrintable(a->text()));
    QCOMPARE(t.V->PlayBtn->toolTip(), QString("Play (F5)"));
    QCOMPARE(t.V->StopBtn->toolTip(), QString("Stop (Shift+F5)"));
    QCOMPARE(t.V->PauseBtn->toolTip(), QString("Pause (F6)"));
    // a key press steers: Ctrl+4 is 2x
    t.F.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&t.F));
    QTest::keyClick(&t.F, Qt::Key_4, Qt::ControlModifier);
    QCOMPARE(t.V->SpeedIndex(), 3);
}

void TestView3D::openingAnotherDemoShowsItsLevel_data() {
    QTest::addColumn<QString>("map");
    QTest::addColumn<int>("initResult");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("message");
    QTest::newRow("its level loads") << QStringLiteral("maps/other.bsp") << 1 << true << QString();
    QTest::newRow("its level does not load")
        << QStringLiteral("maps/other.bsp") << 0 << false
        << QStringLiteral("Unable to load maps/other.bsp. Make sure your quake directory is set in File/Options");
    QTest::newRow("it has no level") << QString() << 1 << false << QString();
}

void TestView3D::openingAnotherDemoShowsItsLevel() {
    QFETCH(QString, map);
    QFETCH(int, initResult);
    QFETCH(bool, shown);
    QFETCH(QString, message);
    TViewFixture t;
    t.F.Solid1->trigger();
    QVERIFY(t.V->Ready());
    ClickRow(t.F.frmBlocks->ListBox1, 2);
    t.Calls->InitResult = initResult;
    const QString other = t.E.Write("other.dem", StepDemo(5, map.toStdString()));
    t.E.Open(other);
    // the old level went at once
    QCOMPARE(t.Calls->Shutdown, 1);
    QCOMPARE(t.Calls->Camera > 0, true);
    const int camera = t.Calls->Camera;
    QTRY_VERIFY(t.V->Ready() == shown && t.E.Host.Messages.size() == (message.isEmpty() ? 0 : 1));
    QCoreApplication::processEvents();
    QCOMPARE(t.V->PictureShown(), shown);
    if (!message.isEmpty()) QCOMPARE(t.E.Host.Messages, QStringList{message});
    if (shown) {
        // the new level, in the mode the view ran in, from the new demo's block
        QCOMPARE(t.Calls->Init, 2);
        QCOMPARE(QString::fromStdString(t.Calls->LastMap), map);
        QCOMPARE(t.Calls->LastMode, 2);
        QVERIFY(t.F.Solid1->isChecked());
        ClickRow(t.F.frmBlocks->ListBox1, 3);
        QVERIFY(t.Calls->Camera > camera);
    } else {
        QVERIFY(t.F.Off1->isChecked());
        QCOMPARE(t.V->Mode(), 0);
        ClickRow(t.F.frmBlocks->ListBox1, 3);
        QCOMPARE(t.Calls->Camera, camera);
    }
}

void TestView3D::offViewShowsItsBackgroundOnly() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 3);
    QVERIFY(t.V->PictureShown());
    QVERIFY(!t.V->TimeText().isEmpty());
    t.F.Off1->trigger();
    QVERIFY(!t.V->PictureShown());
    QVERIFY(t.V->TimeText().isEmpty());
    // the window paints a plain background of its own, no time text on it
    QWidget* pane = t.V->widget();
    QVERIFY(pane->autoFillBackground());
    const QImage picture = pane->grab().toImage();
    const QRect above(0, 0, picture.width(), picture.height() - 20);  // over the buttons
    const QRgb background = picture.pixel(0, 0);
    QCOMPARE(qAlpha(background), 255);
    for (int y = above.top(); y <= above.bottom(); ++y)
        for (int x = above.left(); x <= above.right(); ++x)
            if (picture.pixel(x, y) != background) QFAIL(qPrintable(QString("pixel %1, %2").arg(x).arg(y)));
    for (QLabel* l : pane->findChildren<QLabel*>()) QVERIFY(l->isHidden());
}

void TestView3D::timeFollowsTheShownBlock() {
    TViewFixture t;
    t.F.Wireframe1->trigger();
    ClickRow(t.F.frmBlocks->ListBox1, 1);
    QCOMPARE(t.V->TimeText(), QString::fromStdString(FormatReal(1.0)));
    // The time can be read: its box shows the text in another colour than
    // the box's own.
    QLabel* time = nullptr;
    for (QLabel* l : t.V->widget()->findChildren<QLabel*>())
        if (l->isVisible() && l->text() == t.V->TimeText()) time = l;
    QVERIFY(time);
    const QImage box = time->grab().toImage();
    const QRgb ground = box.pixel(0, 0);
    int inked = 0;
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) inked += qGray(box.pixel(x, y)) < qGray(ground) - 100;
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
    t.V->PlayBtn->click();
    QCOMPARE(t.V->TimeText(), QString::fromStdString(FormatReal(5.0)));
    ClickRow(t.F.frmBlocks->ListBox1, 3);
    QCOMPARE(t.V->TimeText(), QString::fromStdString(FormatReal(2.0)));
    QVERIFY(t.V->CaptionText().isEmpty());
}

QTEST_MAIN(TestView3D)
#include "tst_view3d.moc"
