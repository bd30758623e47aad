// File > Split, Splice and Compress through their dialogs, answered by the test.
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "document/reader.h"
#include "options/ui/config.h"
#include "scripted.h"
#include "tools/filetools.h"
#include "tools/ui/compress.h"
#include "tools/ui/spltsplc.h"

namespace {

// Builds a demo of two levels, 17 blocks in all. Each level has three sign-on blocks and then five
// blocks with the times 3 to 7. The first level also ends with a reconnect block, so it holds 9
// blocks and the second 8. The split test relies on these counts.
TByteVec TwoLevels() {
    TDemoBuilder b("-1");
    for (const char* map : {"maps/a.bsp", "maps/b.bsp"}) {
        b.Block({msgs::ServerInfo("L", {map, "progs/player.mdl"}, {"a.wav"}), msgs::SignOn(1)});
        b.Block({msgs::SpawnBaseline(1, 2, {0, 0, 0}), msgs::SignOn(2)});
        b.Block({msgs::SetView(1), msgs::SignOn(3)});
        for (int k = 3; k < 8; ++k) b.Block({msgs::Time(float(k))});
        // The comparison goes through std::string because map is a plain char pointer, and == on
        // two pointers would compare addresses, not text.
        if (std::string(map) == "maps/a.bsp") b.Block({msgs::StuffText("reconnect\n")});
    }
    return b.Bytes();
}

// Reads the file from disk into a document and host of its own, so the count neither touches the
// editor's document nor adds to the questions and messages the tests compare.
int BlockCount(const QString& path) {
    TDemoDocument doc;
    TScriptHost host;
    ReadDemo(doc, path.toStdString(), host);
    return int(doc.BlockCount());
}

}  // namespace

// Each test makes its own TEditor and queues the answers and the OnModal handler before it
// triggers the menu item, because the dialogs ask for them while trigger() is still running.
class TestTools : public QObject {
    Q_OBJECT
private slots:
    void splitShowsTheFilesWritten();
    void spliceCollectsItsFiles();
    void compressSettings();
    void checkTellsWhereThePlayStops();
};

void TestTools::splitShowsTheFilesWritten() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QString in = e.Write("two.dem", TwoLevels());
    // With 4 here the second level's 8 blocks are cut after its first five. The other three go to
    // the next file behind a repeat of the three sign-on blocks, hence 5 and 3 + 3 below.
    f.frmConfig->SpinEdit1->setValue(4);
    e.Dialogs.OpenAnswers = {in};
    e.Dialogs.SaveAnswers = {e.Path("second.dem")};
    e.Host.Answers = {true};
    QStringList shown;
    // Starts as true so that the check below fails if the handler never runs.
    bool editButtons = true;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& list = dynamic_cast<TfrmSplitSplice&>(d);
        // The cast by reference throws if a dialog of another class comes up, so an unexpected
        // dialog can't pass unnoticed.
        shown = list.Files();
        // isVisibleTo tells whether a button would show once the dialog is shown, so it answers
        // even while the dialog itself is not on screen.
        editButtons = list.Button1->isVisibleTo(&list) || list.Button2->isVisibleTo(&list);
        return int(d.windowTitle() == "These files were created" ? QDialog::Accepted : QDialog::Rejected);
    };
    f.FileSplitItem->trigger();
    QCOMPARE(e.Host.Questions, QStringList({kLevelQuestionText}));
    QCOMPARE(e.Dialogs.OpenCalls.first().Dir, e.Dir.path());
    // The first level's parts are named after the input, the second's after the name given in the
    // save dialog.
    QCOMPARE(shown, QStringList({e.Path("two.0"), e.Path("two.1"), e.Path("second.0"), e.Path("second.1")}));
    QVERIFY(!editButtons);
    QCOMPARE(BlockCount(e.Path("second.0")), 5);
    QCOMPARE(BlockCount(e.Path("second.1")), 3 + 3);
    QVERIFY(e.Host.Errors.isEmpty());
    // The open document was left alone.
    QCOMPARE(f.Doc.BlockCount(), size_t(0));
}

void TestTools::spliceCollectsItsFiles() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QString a = e.Write("a.dem", MakeSampleDemo({40, 2}));
    const QString b = e.Write("b.dem", MakeSampleDemo({30, 2}));
    // Too few files: nothing asked after the list.
    e.Dialogs.OpenManyAnswers = {{a}};
    e.Dialogs.OnModal = [](QDialog& d) {
        static_cast<TfrmSplitSplice&>(d).Button1Click();
        return int(QDialog::Accepted);
    };
    f.FileSpliceItem->trigger();
    QCOMPARE(e.Host.Messages, QStringList({"You must select 2 or more files to splice"}));
    QVERIFY(e.Dialogs.SaveCalls.isEmpty());

    e.Host.Messages.clear();
    // b is chosen twice, and the list keeps both: it holds b, a, b until row 2 is removed, which
    // leaves b, a.
    e.Dialogs.OpenManyAnswers = {{b, a, b}};
    QStringList listed;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& list = static_cast<TfrmSplitSplice&>(d);
        // The list must open empty, without the row left from the run before. A rejection here
        // leaves listed empty, so the comparison after the run fails.
        if (d.windowTitle() != "Select files to splice" || !list.Button1->isVisibleTo(&list) || list.ListBox1->count())
            return int(QDialog::Rejected);
        list.Button1Click();  // the last chosen comes first
        list.ListBox1->setCurrentRow(2);
        list.ListBox1->item(2)->setSelected(true);
        list.Button2Click();
        listed = list.Files();
        return int(QDialog::Accepted);
    };
    e.Dialogs.SaveAnswers = {e.Path("joined")};
    f.FileSpliceItem->trigger();
    QCOMPARE(listed, QStringList({b, a}));
    QCOMPARE(e.Host.Messages, QStringList({"Successfully spliced"}));
    // The name given as "joined" gets the extension .dem. The result has three blocks fewer than
    // its inputs together: 30 + 40 - 3 = 67.
    QCOMPARE(BlockCount(e.Path("joined.dem")), 30 + 40 - 3);

    // The output may not be one of the inputs.
    e.Host.Messages.clear();
    e.Dialogs.OpenManyAnswers = {{b, a}};
    e.Dialogs.SaveAnswers = {a};
    e.Host.Answers = {true};  // replace it? yes
    e.Dialogs.OnModal = [](QDialog& d) {
        static_cast<TfrmSplitSplice&>(d).Button1Click();
        return int(QDialog::Accepted);
    };
    // Taken before the run, since agreeing to the replacement must still leave the input's bytes
    // as they were.
    const QByteArray before = FileBytes(a);
    f.FileSpliceItem->trigger();
    QCOMPARE(e.Host.Errors.size(), 1);
    QVERIFY(e.Host.Messages.isEmpty());
    QCOMPARE(FileBytes(a), before);
}

void TestTools::compressSettings() {
    TEditor e;
    TMainForm& f = *e.Form;
    const QString in = e.Write("s.dem", MakeSampleDemo({400, 3}));
    // A time that is no number: the converter's words, no file dialog.
    e.Dialogs.OnModal = [](QDialog& d) {
        static_cast<TfrmCompress&>(d).Edit1->setText("six");
        return int(QDialog::Accepted);
    };
    f.FileCompressItem->trigger();
    QCOMPARE(e.Host.Errors, QStringList({"'six' is not a valid integer value"}));
    // The number is checked before any file is asked for, so a bad setting stops the command
    // early.
    QVERIFY(e.Dialogs.OpenCalls.isEmpty());

    e.Host.Errors.clear();
    bool defaults = false;
    e.Dialogs.OnModal = [&](QDialog& d) {
        auto& c = static_cast<TfrmCompress&>(d);
        c.Edit1->setText("6");  // the box keeps what was typed before
        // The defaults are read before Lan is checked below; the other way round, the test would
        // see its own change.
        defaults = d.windowTitle() == "Demo Compression settings" && c.Internet->isChecked() &&
                   c.Edit2->text() == "3" && c.CheckBox[0]->isChecked() && c.CheckBox[3]->isChecked() &&
                   !c.CheckBox[4]->isChecked() && c.CheckBox[5]->text() == "Stufftext";
        c.Lan->setChecked(true);
        return int(QDialog::Accepted);
    };
    e.Dialogs.OpenAnswers = {in};
    e.Dialogs.SaveAnswers = {e.Path("short.dem")};
    f.FileCompressItem->trigger();
    QVERIFY(defaults);
    QVERIFY2(e.Host.Errors.isEmpty(), qPrintable(e.Host.Errors.join('\n')));
    QCOMPARE(e.Host.Messages, QStringList({"Successfully compressed"}));
    const int kept = BlockCount(e.Path("short.dem"));
    QVERIFY(kept > 3 && kept <= 400);
    QVERIFY(f.frmCompress->Lan->isChecked());  // the settings stay for the run

    // A block with a negative length: the run ends there and says so, and
    // does not claim success.
    TByteVec damaged = MakeSampleDemo({60, 3});
    // Read as a little-endian 32-bit integer, these four bytes are -10. They follow the 60 whole
    // blocks, so the converter has good blocks to keep before it meets the damage.
    TByteVec neg = {0xF6, 0xFF, 0xFF, 0xFF};
    neg.resize(16, 0);
    damaged.insert(damaged.end(), neg.begin(), neg.end());
    damaged.insert(damaged.end(), 40, 0);
    e.Host.Messages.clear();
    // Accepts the dialog as it stands, with the 6 and Lan left from the run before.
    e.Dialogs.OnModal = [](QDialog&) { return int(QDialog::Accepted); };
    e.Dialogs.OpenAnswers = {e.Write("neg.dem", damaged)};
    e.Dialogs.SaveAnswers = {e.Path("neg-short.dem")};
    // The partial result replaces the file only on Yes to the question,
    // which names the damage.
    e.Write("neg-short.dem", MakeSampleDemo({10, 1}));
    // The file must exist already, or there would be no question about replacing it and the first
    // answer would go to the wrong question.
    const int before = BlockCount(e.Path("neg-short.dem"));
    e.Host.Questions.clear();
    e.Host.Answers = {true, false};  // replace the file; then keep nothing
    f.FileCompressItem->trigger();
    QCOMPARE(e.Host.Questions.size(), 2);
    QVERIFY2(e.Host.Questions.last().contains("negative length"), qPrintable(e.Host.Questions.last()));
    QVERIFY(e.Host.Questions.last().endsWith(kKeepPartialText));
    QCOMPARE(e.Host.Messages.size(), 2);
    QVERIFY2(e.Host.Messages.first().contains("negative length"), qPrintable(e.Host.Messages.first()));
    QVERIFY(e.Host.Messages.last().startsWith("Nothing was written to "));
    QVERIFY(!e.Host.Messages.contains("Successfully compressed"));
    QCOMPARE(BlockCount(e.Path("neg-short.dem")), before);
    e.Host.Messages.clear();
    e.Host.Answers = {true, true};
    e.Dialogs.OpenAnswers = {e.Path("neg.dem")};
    e.Dialogs.SaveAnswers = {e.Path("neg-short.dem")};
    f.FileCompressItem->trigger();
    // When the partial result is kept, the one message left is not the claim of success.
    QCOMPARE(e.Host.Messages.size(), 1);
    QVERIFY(!e.Host.Messages.contains("Successfully compressed"));
    QVERIFY(BlockCount(e.Path("neg-short.dem")) > 3);
}

void TestTools::checkTellsWhereThePlayStops() {
    TEditor e;
    TMainForm& f = *e.Form;
    // A disconnect in block 100 of 400: the play ends there.
    TByteVec bytes = MakeSampleDemo({400, 3});
    const QString whole = e.Write("whole.dem", bytes);
    TDemoBuilder b("-1");
    {
        auto src = TDemoSource::Memory(bytes.data(), bytes.size());
        // The header has to be read first, so that Next starts at block 0.
        src->ReadHeader();
        TRawBlock r;
        for (int k = 0; src->Next(r); ++k) {
            // A copy, so that the disconnect byte can be added to block 100 and the length written
            // below counts it.
            TByteVec data(r.Data, r.Data + r.Present);
            if (k == 100) data.push_back(2);
            b.RawBlock(int32_t(data.size()), data);
        }
    }
    const QString cut = e.Write("cut.dem", b.Bytes());
    // Each run takes one path, so the third finds none left and acts as a cancelled dialog.
    e.Dialogs.OpenAnswers = {whole, cut};
    f.FileCheckItem->trigger();
    f.FileCheckItem->trigger();
    QCOMPARE(e.Host.Messages.size(), 2);
    QCOMPARE(e.Host.Messages[0], whole + ": plays to the end");
    // The report for the cut file is a single message: it opens with the file and block number and
    // ends with the summary.
    QVERIFY2(e.Host.Messages[1].startsWith(cut + ":100:"), qPrintable(e.Host.Messages[1]));
    QVERIFY(e.Host.Messages[1].contains("error: a disconnect"));
    QVERIFY(e.Host.Messages[1].endsWith(cut + ": plays to block 100 of 400"));
    // No file chosen: nothing is said.
    f.FileCheckItem->trigger();
    QCOMPARE(e.Host.Messages.size(), 2);
}

// Supplies main() with the application object that widgets need. The moc file is included after it
// because the Q_OBJECT class is declared in this source file, not in a header.
QTEST_MAIN(TestTools)
#include "tst_tools.moc"
