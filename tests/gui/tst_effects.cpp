// The effects driven from their menu commands, each through its dialog as a
// user fills it in.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <cstring>

#include "document/ui/blocks.h"
#include "document/ui/msgs.h"
#include "editing/ui/editform.h"
#include "scripted.h"
#include "support/docbytes.h"
#include "tools/effects.h"
#include "tools/ui/camera.h"
#include "tools/ui/fade.h"
#include "tools/ui/radiogroup.h"
#include "tools/ui/remove.h"
#include "tools/ui/timebase.h"

namespace {

// The player (1) at the origin and an ogre (2) 100 units along +x; blocks
// 1 to 8 hold the times 1 to 8, block 4 moves the ogre to 100 along +y.
TByteVec Demo() {
    TDemoBuilder b("-1");
    // Model numbers count from 1 in the list given to ServerInfo, so 2 is the player's model and 3
    // the ogre's. Positions are in eighths of a unit: 800 puts the ogre at x = 100.
    b.Block({msgs::ServerInfo("L", {"maps/a.bsp", "progs/player.mdl", "progs/ogre.mdl"}, {"a.wav"}),
             msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SpawnBaseline(2, 3, {800, 0, 0}), msgs::SetView(1)});
    // Each of these blocks gets a Time and a Nop, block 4 one message more. The tests on blocks 2
    // and 3 rely on this: a MsgCount() of 2 there means that Undo took the added messages out
    // again.
    for (int k = 1; k <= 8; ++k) {
        std::vector<TByteVec> m{msgs::Time(float(k)), msgs::Nop()};
        if (k == 4) {
            msgs::EntityUpdate u;
            u.entity = 2;
            // Both coordinates have to be sent. With y alone the ogre would keep x = 800 from its
            // baseline and stand at 45 degrees from the player, not at the 90 that the ReCamera
            // test expects.
            u.hasX = u.hasY = true;
            u.x = 0;
            u.y = 800;
            m.push_back(msgs::UpdateEntity(u));
        }
        b.Block(m);
    }
    return b.Bytes();
}

// A click on a radio button's mark, as the user makes it.
void ClickRadio(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(6, b->height() / 2)); }

// Selects the rows first to last as a user does: a plain click, then a Shift click that extends
// the selection. The last row clicked becomes the current block, which the Messages window
// follows. A single block needs no second click.
void SelectBlocks(TMainForm& f, int first, int last) {
    f.MdiArea->setActiveSubWindow(f.frmBlocks);
    f.frmBlocks->ListBox1->setFocus();
    ClickRow(f.frmBlocks->ListBox1, first);
    if (last != first) ClickRow(f.frmBlocks->ListBox1, last, Qt::ShiftModifier);
}

}  // namespace

// Each test builds its own TEditor, so none depends on another having run. A handler in
// Dialogs.OnModal plays the user: it gets the dialog in place of a modal loop, and its return
// value is the dialog's result. Host collects messages and errors until a test clears them, so
// later checks count the earlier ones too.
class TestEffects : public QObject {
    Q_OBJECT
private slots:
    void fixTimeThroughItsDialog();
    void fixTimeRefusesAnIntervalNotAboveZero_data();
    void fixTimeRefusesAnIntervalNotAboveZero();
    void reCameraThroughItsDialog();
    void fadeThroughItsDialog();
    void slowAndFastMo();
    void removeThroughItsDialog();
};

void TestEffects::fixTimeThroughItsDialog() {
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    SelectBlocks(f, 2, 3);
    // Cancel changes nothing; the dialog offers the selected blocks first
    int offered = -1;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& t = static_cast<TfrmTimeBase&>(d);
        offered = t.RadioGroup1->ItemIndex();
        return int(QDialog::Rejected);
    };
    f.FixTime1->trigger();
    QCOMPARE(offered, 2);
    QCOMPARE(TimeOf(f.Doc, 3), 3.0f);
    QVERIFY(e.Host.Messages.isEmpty());

    // "Other" enables Edit1; a text that is no number changes nothing
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& t = static_cast<TfrmTimeBase&>(d);
        // Shown first so that the controls have their final geometry, which ClickRadio needs to
        // hit the mark.
        t.show();
        // QVERIFY returns without a value, so it cannot stand in a lambda that returns int. A
        // wrong state rejects the dialog instead; then no error is recorded and the comparison
        // after the trigger fails.
        if (t.Edit1->isEnabled()) return int(QDialog::Rejected);
        ClickRadio(t.RadioButton3);
        if (!t.Edit1->isEnabled()) return int(QDialog::Rejected);
        t.Edit1->setText("abc");
        t.RadioGroup1->SetItemIndex(0);
        t.hide();
        return int(QDialog::Accepted);
    };
    f.FixTime1->trigger();
    QCOMPARE(e.Host.Errors, QStringList{"'abc' is not a valid floating point value"});
    QCOMPARE(TimeOf(f.Doc, 3), 3.0f);
    QVERIFY(!f.Doc.Modified());

    // LAN from the tool bar button; clicking it disables Edit1 again
    SelectBlocks(f, 2, 2);
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& t = static_cast<TfrmTimeBase&>(d);
        offered = t.RadioGroup1->ItemIndex();
        t.show();
        ClickRadio(t.RadioButton2);
        const bool disabled = !t.Edit1->isEnabled();
        t.hide();
        return int(disabled ? QDialog::Accepted : QDialog::Rejected);
    };
    f.FixTimeBtn->click();
    QCOMPARE(offered, 0);
    QCOMPARE(e.Host.Messages, QStringList{kFixedTimeText});
    // The times restart at 0 and grow by 0.05 a block: block 1 gets 0, block 2 gets 0.05, block 3
    // gets 0.1. Blocks 1 and 3 change although block 2 alone is selected, since row 0 of the group
    // was left as offered.
    QCOMPARE(TimeOf(f.Doc, 1), 0.0f);
    QCOMPARE(TimeOf(f.Doc, 3), 0.05f + 0.05f);
    // The block's own Time field must agree with the time read through TimeOf.
    QCOMPARE(f.Doc.Block(3).Time, 0.05f + 0.05f);
    QVERIFY(f.Doc.Modified());
    // the Messages window shows the current block's new caption
    QCOMPARE(Rows(f.frmMsgs->ListBox1).first(), QString("time 0.0500000007450581"));
    // One Undo restores the times of the whole run, and with them the unmodified state.
    f.Undo1->trigger();
    QCOMPARE(TimeOf(f.Doc, 3), 3.0f);
    QCOMPARE(Rows(f.frmMsgs->ListBox1).first(), QString("time 2"));
    QVERIFY(!f.Doc.Modified());
}

// The last three rows are the subtle ones. Negative zero compares equal to 0, so a test for "less
// than 0" would let it through. 1e39 is a fine double but lies above the largest float, about
// 3.4e38, and 1e-50 becomes 0 as a float. The interval therefore has to be judged as the float it
// ends up as.
void TestEffects::fixTimeRefusesAnIntervalNotAboveZero_data() {
    QTest::addColumn<QString>("interval");
    QTest::newRow("negative") << "-1";
    QTest::newRow("zero") << "0";
    QTest::newRow("negative zero") << "-0";
    QTest::newRow("beyond a float") << "1e39";
    QTest::newRow("below a float's least step") << "1e-50";
}

void TestEffects::fixTimeRefusesAnIntervalNotAboveZero() {
    QFETCH(QString, interval);
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    // Both rounds share one editor, so the error list grows: one entry after method 0, two after
    // method 1. A refused interval must also leave no step behind, hence the check that Undo stays
    // disabled.
    for (int method = 0; method < 2; ++method) {
        e.Dialogs.OnModal = [&](QDialog& d) {
            auto& t = static_cast<TfrmTimeBase&>(d);
            t.RadioGroup1->SetItemIndex(method);
            t.RadioButton3->setChecked(true);
            t.Edit1->setText(interval);
            return int(QDialog::Accepted);
        };
        f.FixTime1->trigger();
        QCOMPARE(e.Host.Errors.size(), method + 1);
        QCOMPARE(e.Host.Errors.last(),
                 "'" + interval + "' is not a valid time interval: it must be a number of seconds above 0");
        QVERIFY(e.Host.Messages.isEmpty());
        QCOMPARE(TimeOf(f.Doc, 3), 3.0f);
        QVERIFY(!f.Doc.Modified());
        QVERIFY(!f.Undo1->isEnabled());
    }
}

void TestEffects::reCameraThroughItsDialog() {
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    SelectBlocks(f, 3, 5);
    QStringList seen;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& c = static_cast<TfrmCamera&>(d);
        c.show();
        seen << c.Label4->text() << QString::number(c.CheckBox1->isChecked())
             << QString::number(c.ComboBox2->isEnabled()) << QString::number(c.ComboBox1->count());
        c.ComboBox1->setCurrentIndex(1);
        seen << c.Label4->text();
        ClickRadio(c.CheckBox1);
        seen << QString::number(c.ComboBox2->isEnabled());
        c.ComboBox2->setCurrentIndex(2);
        c.hide();
        return int(QDialog::Accepted);
    };
    f.ReCamera1->trigger();
    // In order: the camera's entity number, tracking off, target list disabled, three entities (0
    // to 2), then entity 1 after the choice, and the target list enabled by the check box.
    QCOMPARE(seen, (QStringList{"0", "0", "0", "3", "1", "1"}));
    QCOMPARE(e.Host.Messages, QStringList{kDoneText});
    QCOMPARE(f.Doc.Block(3).ViewAngles, (TVec3{0, 0, 0}));
    // The camera is the player at the origin, looking at the ogre. In block 3 the ogre is along
    // +x, yaw 0; block 4 moves it along +y, yaw 90, and it is still there in block 5. Block 6 is
    // outside the selection and keeps its 0.
    QCOMPARE(f.Doc.Block(4).ViewAngles[1], 90.0f);
    QCOMPARE(f.Doc.Block(5).ViewAngles[1], 90.0f);
    QCOMPARE(f.Doc.Block(6).ViewAngles[1], 0.0f);
    QCOMPARE(Captions(f.Doc, 3).last(), QString("setview progs/player.mdl (1)"));
    QVERIFY(f.Doc.Modified());
    // the dialog starts again from the first rows, tracking off
    seen.clear();
    // The same handler accepts again, so this run adds a second step; that is why two Undos
    // follow.
    f.ReCamera1->trigger();
    QCOMPARE(seen.mid(0, 3), (QStringList{"0", "0", "0"}));
    f.Undo1->trigger();
    f.Undo1->trigger();
    QCOMPARE(f.Doc.Block(4).ViewAngles[1], 0.0f);
    QCOMPARE(f.Doc.Block(3).MsgCount(), size_t(2));
    QVERIFY(!f.Doc.Modified());
}

void TestEffects::fadeThroughItsDialog() {
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    SelectBlocks(f, 3, 3);
    f.Fade1->trigger();
    QCOMPARE(e.Host.Messages, QStringList{kSelectGroupText});
    // The selection is checked before the dialog opens: with one block there is the message and no
    // dialog.
    QVERIFY(e.Dialogs.Modals.isEmpty());

    SelectBlocks(f, 3, 6);
    QStringList titles;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& fade = static_cast<TfrmFade&>(d);
        fade.show();
        titles << fade.RadioGroup2->title();
        ClickRadio(fade.RadioGroup1->Item(1));
        titles << fade.RadioGroup2->title();
        ClickRadio(fade.RadioGroup1->Item(0));
        titles << fade.RadioGroup2->title();
        fade.RadioGroup2->SetItemIndex(0);
        fade.hide();
        return int(QDialog::Accepted);
    };
    f.Fade1->trigger();
    QCOMPARE(titles, (QStringList{"From...", "To...", "From..."}));
    // The last number falls from 255 in the first selected block to 0 in the last, so the screen
    // starts covered and ends clear.
    QCOMPARE(LastText(f.Doc, 3), std::string("v_cshift 0 0 0 255\n"));
    QCOMPARE(LastText(f.Doc, 6), std::string("v_cshift 0 0 0 0\n"));
    QVERIFY(f.Doc.Modified());
    // the choices stay; Cancel changes nothing
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& fade = static_cast<TfrmFade&>(d);
        titles << QString::number(fade.RadioGroup2->ItemIndex());
        return int(QDialog::Rejected);
    };
    f.Fade1->trigger();
    QCOMPARE(titles.last(), QString("0"));
    f.Undo1->trigger();
    QCOMPARE(f.Doc.Block(3).MsgCount(), size_t(2));
    QVERIFY(!f.Doc.Modified());
}

void TestEffects::slowAndFastMo() {
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    SelectBlocks(f, 2, 2);
    f.SlowMo1->trigger();
    QCOMPARE(e.Host.Messages, QStringList{kSelectGroupText});
    // Cleared so that the check for no messages after the two good runs is not met by this first
    // one.
    e.Host.Messages.clear();
    // blocks 2 to 5: (6 - 2) / 4 = 1 a block
    SelectBlocks(f, 2, 5);
    f.SlowMo1->trigger();
    QCOMPARE(LastText(f.Doc, 2), std::string("host_framerate 0.5\n"));
    QCOMPARE(LastText(f.Doc, 5), std::string("host_framerate 0\n"));
    // Runs on the same blocks without an Undo between, so its commands come after those of Slow Mo
    // and LastText finds the newer one.
    f.FastMo1->trigger();
    QCOMPARE(LastText(f.Doc, 2), std::string("host_framerate 2\n"));
    QVERIFY(f.Doc.Modified());
    QVERIFY(e.Host.Messages.isEmpty());
    // the Messages window shows the new rows of the current block
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, f.frmBlocks->ListBox1->ItemIndex()));
    // a stretch that reaches the end has nothing to measure against
    SelectBlocks(f, 7, 8);
    f.SlowMo1->trigger();
    QCOMPARE(e.Host.Messages, QStringList{kNoTimeAfterText});
    // Two Undos are enough: the refused run on blocks 7 and 8 made no step.
    f.Undo1->trigger();
    f.Undo1->trigger();
    QCOMPARE(f.Doc.Block(2).MsgCount(), size_t(2));
    QVERIFY(!f.Doc.Modified());
}

void TestEffects::removeThroughItsDialog() {
    TEditor e;
    e.Open(e.Write("a.dem", Demo()));
    TMainForm& f = *e.Form;
    SelectBlocks(f, 3, 4);
    // the Edit Message window shows block 4's time message
    f.MdiArea->setActiveSubWindow(f.frmMsgs);
    ClickRow(f.frmMsgs->ListBox1, 0);
    QCOMPARE(f.frmEdit->CurMsg(), 0);
    QCOMPARE(f.frmEdit->CurBlock(), 4);

    QStringList seen;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& r = static_cast<TfrmRemove&>(d);
        r.show();
        seen << QString::number(r.ListBox1->count()) << r.ListBox1->item(34)->text()
             << QString::number(r.ComboBox1->isEnabled()) << QString::number(r.ComboBox1->count());
        r.ListBox1->setCurrentRow(34);
        seen << QString::number(r.ComboBox1->isEnabled());
        r.ComboBox1->setCurrentIndex(2);
        seen << r.Label2->text();
        // Picking Time does not drop UpdateEntity, which was picked before it. Both types are
        // removed, as the count below shows: two Time messages and one update.
        r.ListBox1->setCurrentRow(7);
        seen << r.ListBox1->currentItem()->text() << QString::number(r.ComboBox1->isEnabled());
        r.hide();
        return int(QDialog::Accepted);
    };
    const size_t msgs = f.Doc.MessageCount();
    f.Remove1->trigger();
    QCOMPARE(seen, (QStringList{"35", "UpdateEntity", "0", "3", "1", "2", "Time", "0"}));
    // the time messages of blocks 3 and 4, and the ogre's update in block 4
    QCOMPARE(f.Doc.MessageCount(), msgs - 3);
    QCOMPARE(f.Doc.Block(4).MsgCount(), size_t(1));
    QCOMPARE(f.Doc.Block(5).MsgType(0), int(mcTime));
    // The message shown in the Edit Message window was one of those removed, so the window must
    // let go of it rather than point at whatever moved into its place.
    QCOMPARE(f.frmEdit->CurMsg(), -1);
    QCOMPARE(Rows(f.frmMsgs->ListBox1), Captions(f.Doc, 4));
    QVERIFY(f.Doc.Modified());
    QVERIFY(e.Host.Messages.isEmpty());

    // the dialog starts again with no type and the first entity
    seen.clear();
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& r = static_cast<TfrmRemove&>(d);
        seen << QString::number(r.ListBox1->currentRow()) << QString::number(r.ComboBox1->currentIndex())
             << r.Label2->text();
        return int(QDialog::Rejected);
    };
    f.Remove1->trigger();
    QCOMPARE(seen, (QStringList{"-1", "0", "0"}));
    f.Undo1->trigger();
    QCOMPARE(f.Doc.MessageCount(), msgs);
    QVERIFY(!f.Doc.Modified());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestEffects)
#include "tst_effects.moc"
