// The real file dialogs: each kind is one dialog, run again at every call
// in the state a new one would have (the folder asked for, no name left
// from the last run, the filter asked for), and it answers as before; no
// window of it outlives a run (its name box's completions).
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <functional>

#include "platform/qt/dialogs.h"

namespace {

const TFileFilter kOpen{"All files (*.*)|*.*|Quake Demo Files (*.dem)|*.dem", 2};
const TFileFilter kSave{"Quake Demo Files (*.dem)|*.dem", 1};

// What the next file dialog shows, once it runs: the answer is the caller's.
void WhenShown(const std::function<void(QFileDialog&)>& answer) {
    QTimer::singleShot(0, [answer] {
        auto* d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!d) {
            // Not up yet: try again at the next pass.
            WhenShown(answer);
            return;
        }
        answer(*d);
    });
}

QString NameBox(QFileDialog& d) {
    auto* box = d.findChild<QLineEdit*>("fileNameEdit");
    return box ? box->text() : QString("(no name box)");
}

void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
}

}  // namespace

class TestDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void eachKindIsOneDialogRunAfresh();

private:
    QTemporaryDir config_;
};

void TestDialogs::initTestCase() {
    // What the file dialogs keep in Qt's own settings goes here, not to
    // the user's.
    qputenv("XDG_CONFIG_HOME", config_.path().toLocal8Bit());
}

void TestDialogs::eachKindIsOneDialogRunAfresh() {
    QTemporaryDir a, b;
    const QString first = QDir(a.path()).filePath("first.dem");
    Touch(first);
    Touch(QDir(b.path()).filePath("other.dem"));
    TQtDialogs dialogs;

    QPointer<QFileDialog> shown;  // the dialog of the last call, while it lives
    QString dir, name, filter, focus;
    bool marked = false;
    const auto look = [&](QFileDialog& d) {
        shown = &d;
        focus = d.focusWidget() ? d.focusWidget()->objectName() : QString();
        dir = QDir(d.directory()).canonicalPath();
        name = NameBox(d);
        filter = d.selectedNameFilter();
        marked = false;
        for (const char* view : {"listView", "treeView"})
            if (auto* v = d.findChild<QAbstractItemView*>(view)) marked |= v->selectionModel()->hasSelection();
    };

    // The name typed with its completions up, and taken with them up.
    bool completing = false;
    WhenShown([&](QFileDialog& d) {
        look(d);
        if (auto* box = d.findChild<QLineEdit*>("fileNameEdit"); box && box->completer()) {
            d.activateWindow();
            box->setFocus();
            QTest::keyClicks(box, "fir");
            // Its list of completions shown once the folder is read.
            QCompleter& c = *box->completer();
            if (QTest::qWaitFor([&c] { return c.completionCount() > 0; }, 5000)) c.complete();
            completing = c.popup()->isVisible();
            // The rest of the name, as typed (selectFile leaves a name box
            // with the focus as it is).
            box->setText(first);
            // and the list the last part used
            if (auto* list = d.findChild<QAbstractItemView*>("listView")) list->setFocus();
        }
        QMetaObject::invokeMethod(&d, "accept");
    });
    QCOMPARE(QDir::cleanPath(dialogs.OpenFileName(a.path(), kOpen)), QDir::cleanPath(first));
    // No popup of the dialog is left to swallow the next click.
    QVERIFY(completing);
    QVERIFY(!QApplication::activePopupWidget());
    // Still there after the call: made once, not for the call.
    const QPointer<QFileDialog> open = shown;
    QVERIFY(open);
    QCOMPARE(dir, QDir(a.path()).canonicalPath());
    QCOMPARE(filter, QString("Quake Demo Files (*.dem)"));
    const QString freshFocus = focus;

    // The same dialog, with no name or marked file from the run before, in
    // the same folder and in another.
    for (const QString& folder : {a.path(), b.path()}) {
        WhenShown([&](QFileDialog& d) {
            look(d);
            d.reject();
        });
        QVERIFY(dialogs.OpenFileName(folder, {kOpen.Filter, 1}).isEmpty());
        QVERIFY(open);
        QCOMPARE(shown.data(), open.data());
        QCOMPARE(dir, QDir(folder).canonicalPath());
        QCOMPARE(name, QString());
        QVERIFY(!marked);
        QCOMPARE(focus, freshFocus);
        QCOMPARE(filter, QString("All files (*)"));
    }

    // The save dialog is another, and offers the name it is given.
    for (const QString& offered : {QString("x.dem"), QString("y.dem")}) {
        WhenShown([&](QFileDialog& d) {
            look(d);
            QMetaObject::invokeMethod(&d, "accept");
        });
        const QString chosen = dialogs.SaveFileName(QDir(b.path()).filePath(offered), kSave, "dem");
        QVERIFY(shown && shown.data() != open.data());
        QCOMPARE(name, offered);
        QCOMPARE(QFileInfo(chosen).fileName(), offered);
        QCOMPARE(dir, QDir(b.path()).canonicalPath());
    }
    const QPointer<QFileDialog> save = shown;
    QVERIFY(save);

    // Several files at once: a third dialog; the other two are left as they were.
    WhenShown([&](QFileDialog& d) {
        look(d);
        d.reject();
    });
    QVERIFY(dialogs.OpenFileNames(a.path(), kOpen).isEmpty());
    QVERIFY(shown && shown.data() != open.data() && shown.data() != save.data());
    QCOMPARE(dir, QDir(a.path()).canonicalPath());
}

QTEST_MAIN(TestDialogs)
#include "tst_dialogs.moc"
