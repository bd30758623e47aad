#pragma once
// The editor with every question and dialog answered by the test: a host
// that records the texts it would show and answers from a script, dialogs
// that hand back prepared paths, and a settings store in a temporary folder.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <functional>
#include <memory>

#include "app/ui/mainform.h"
#include "document/demobuilder.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/listbox.h"
#include "platform/qt/qthost.h"
#include "platform/settings.h"
#include "support/scripthost.h"

class TScriptHost : public TScriptHostOn<TQtHost, QStringList> {
public:
    std::function<void(int, const std::string&)> OnProgress;

    // Answers to the next Yes/No/Cancel questions; when empty they are
    // answered from Answers (Yes or No).
    std::deque<TAnswer> Choices;
    TAnswer AskYesNoCancel(const std::string& text) override {
        if (Choices.empty()) return AskYesNo(text) ? TAnswer::Yes : TAnswer::No;
        Questions << QString::fromStdString(text);
        const TAnswer a = Choices.front();
        Choices.pop_front();
        return a;
    }
    void ProgressUpdate(int position, const std::string& label) override {
        TQtHost::ProgressUpdate(position, label);
        if (OnProgress) OnProgress(position, label);
    }
    // Whether the progress dialog's Cancel has been pressed: asked of the
    // test when it sets this.
    std::function<bool()> OnCancelAsked;
    bool ProgressCancelled() override { return OnCancelAsked ? OnCancelAsked() : TQtHost::ProgressCancelled(); }
};

class TScriptDialogs : public IDialogs {
public:
    struct TCall {
        QString Dir;
        TFileFilter Filter;
        QString Ext;
    };
    std::deque<QString> OpenAnswers, SaveAnswers;  // empty string: Cancel
    QList<TCall> OpenCalls, SaveCalls;
    QList<QDialog*> Modals;
    std::function<int(QDialog&)> OnModal;

    QString OpenFileName(const QString& dir, const TFileFilter& f) override {
        OpenCalls << TCall{dir, f, QString()};
        return Next(OpenAnswers);
    }
    std::deque<QStringList> OpenManyAnswers;  // empty list: Cancel
    QStringList OpenFileNames(const QString& dir, const TFileFilter& f) override {
        OpenCalls << TCall{dir, f, QString()};
        if (OpenManyAnswers.empty()) return {};
        QStringList l = OpenManyAnswers.front();
        OpenManyAnswers.pop_front();
        return l;
    }
    QString SaveFileName(const QString& dir, const TFileFilter& f, const QString& ext) override {
        SaveCalls << TCall{dir, f, ext};
        return Next(SaveAnswers);
    }
    int RunModal(QDialog& d) override {
        Modals << &d;
        if (OnModal) return OnModal(d);
        d.show();
        d.hide();
        return QDialog::Accepted;
    }

private:
    static QString Next(std::deque<QString>& q) {
        if (q.empty()) return {};
        QString s = q.front();
        q.pop_front();
        return s;
    }
};

// One editor in a temporary settings location. Placement values go into the
// store before the window is built, so that tests see a usable layout.
struct TEditor {
    QTemporaryDir Dir;
    std::unique_ptr<TSettingsStore> Settings;
    TScriptHost Host;
    TScriptDialogs Dialogs;
    std::unique_ptr<TMainForm> Form;

    explicit TEditor(std::function<void(TSettingsStore&)> prepare = {}) {
        Settings = std::make_unique<TSettingsStore>(Dir.filePath("settings.reg").toStdString());
        Settings->WriteString("Config", "WorkDir", Dir.path().toStdString());
        Settings->WriteInteger("MainWindow", "Width", 1000);
        Settings->WriteInteger("MainWindow", "Height", 700);
        if (prepare) prepare(*Settings);
        // Any free port for the game server: tests run side by side.
        Form = std::make_unique<TMainForm>(Host, Dialogs, *Settings, 0);
        Form->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form.get()));
    }
    ~TEditor() { Form.reset(); }

    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Writes bytes into the temporary folder and returns the path.
    QString Write(const QString& name, const TByteVec& bytes) const {
        const QString p = Path(name);
        SaveBytes(p.toStdString(), bytes);
        return p;
    }
    // File > Open with the dialog answering path.
    void Open(const QString& path) {
        Dialogs.OpenAnswers.push_back(path);
        Form->FileOpenItem->trigger();
    }
};

// A real demo from the shared folder, or an empty string (the test skips).
// A mouse click on a row of a list, as the user makes it.
inline void ClickRow(TListBox* list, int row, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    const QModelIndex i = list->model()->index(row, 0);
    list->scrollTo(i);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, mods, list->visualRect(i).center());
}

// The texts a list model shows.
inline QStringList Rows(const QAbstractItemModel* model) {
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r) out << model->index(r, 0).data().toString();
    return out;
}
inline QStringList Rows(TListBox* list) { return Rows(list->model()); }

// The Messages rows that block row of the document should show.
inline QStringList Captions(const TDemoDocument& doc, int row) {
    QStringList out;
    const TMessageBlock& b = doc.Block(size_t(row));
    for (size_t i = 0; i < b.MsgCount(); ++i) out << RowText(b.Caption(i));
    return out;
}

inline QString RealDemo(const char* name) {
    const QByteArray dir = qgetenv("BRV_DEMO_DIR");
    if (dir.isEmpty()) return {};
    const QString p = QDir(QString::fromLocal8Bit(dir)).filePath(name);
    return QFile::exists(p) ? QDir::toNativeSeparators(p) : QString();
}

#define REQUIRE_DEMO(var, name)         \
    const QString var = RealDemo(name); \
    if (var.isEmpty()) QSKIP("real demo " name " not present")

inline QByteArray FileBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}
