#include "platform/qt/dialogs.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QDialog>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpacerItem>
#include <QStyle>
#include <algorithm>

QStringList QtNameFilters(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList out;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString desc = parts[i];
        QString pattern = parts[i + 1];
        pattern.replace(';', ' ');
        // "*.*" means every file, also those without a dot in their name.
        if (pattern == "*.*") pattern = "*";
        if (!desc.contains('(')) desc += " (" + pattern + ")";
        else desc = desc.left(desc.indexOf('(')) + "(" + pattern + ")";
        out << desc;
    }
    return out;
}

namespace {

// The dialog's own name box, found by its name (none in a native dialog).
QLineEdit* NameBox(QFileDialog& d) { return d.findChild<QLineEdit*>("fileNameEdit"); }

// Runs a file dialog that stays for the next call. The name box's list of
// completions (a window of its own) can still be up when Enter took the
// name: it would outlive the dialog and swallow the next click in the
// editor, so it goes with the run.
int Exec(QFileDialog& d) {
    const int result = d.exec();
    if (QLineEdit* box = NameBox(d))
        if (QCompleter* c = box->completer(); c && c->popup()) c->popup()->hide();
    return result;
}

QString Run(QFileDialog& d, const TFileFilter& filter) {
    const QStringList names = QtNameFilters(filter.Filter);
    d.setNameFilters(names);
    if (filter.Index >= 1 && filter.Index <= names.size()) d.selectNameFilter(names[filter.Index - 1]);
    if (Exec(d) != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

}  // namespace

TQtDialogs::TQtDialogs() = default;

TQtDialogs::~TQtDialogs() {
    for (QPointer<QFileDialog>& d : files_) delete d.data();
}

QFileDialog& TQtDialogs::Prepare(TKind kind, const QString& dir) {
    QWidget* owner = QApplication::activeWindow();
    QPointer<QFileDialog>& d = files_[kind];
    if (!d) {
        d = new QFileDialog(owner, QString(), dir);
        d->setAcceptMode(kind == kSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        d->setFileMode(kind == kOpenOne    ? QFileDialog::ExistingFile
                       : kind == kOpenMany ? QFileDialog::ExistingFiles
                                           : QFileDialog::AnyFile);
        if (kind == kSave) d->setOption(QFileDialog::DontConfirmOverwrite, true);
        return *d;
    }
    // Over the window that is active now (a setParent takes a widget's
    // window flags away); a dialog just closed can still be the active one.
    if (owner == d || (owner && d->isAncestorOf(owner))) owner = d->parentWidget();
    if (d->parentWidget() != owner) d->setParent(owner, d->windowFlags());
    // A new dialog given no folder opens in the one last used, as this one
    // still shows.
    if (!dir.isEmpty()) d->setDirectory(dir);
    // No name of the last run is offered again, nor its file marked (the
    // dialog's own parts, found by their names).
    if (QLineEdit* box = NameBox(*d)) box->clear();
    for (const char* name : {"listView", "treeView"})
        if (auto* view = d->findChild<QAbstractItemView*>(name)) view->clearSelection();
    return *d;
}

QString TQtDialogs::OpenFileName(const QString& initialDir, const TFileFilter& filter) {
    return Run(Prepare(kOpenOne, initialDir), filter);
}

QStringList TQtDialogs::OpenFileNames(const QString& initialDir, const TFileFilter& filter) {
    QFileDialog& d = Prepare(kOpenMany, initialDir);
    const QStringList names = QtNameFilters(filter.Filter);
    d.setNameFilters(names);
    if (Exec(d) != QDialog::Accepted) return {};
    return d.selectedFiles();
}

QString TQtDialogs::SaveFileName(const QString& initial, const TFileFilter& filter, const QString& defaultExt) {
    const QFileInfo info(initial);
    const bool file = !initial.isEmpty() && !info.isDir();
    QFileDialog& d = Prepare(kSave, file ? info.absolutePath() : initial);
    d.setDefaultSuffix(defaultExt);
    if (file) d.selectFile(info.fileName());
    return Run(d, filter);
}

int TQtDialogs::RunModal(QDialog& dialog) { return dialog.exec(); }

void AddOkCancel(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel, const QString& okCaption,
                 const QString& cancelCaption) {
    auto* buttons = new QHBoxLayout;
    ok = new QPushButton(okCaption, &dialog);
    ok->setDefault(true);
    cancel = new QPushButton(cancelCaption, &dialog);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addStretch();
    layout.addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
}

void CentreOnScreen(QWidget& window) {
    if (QScreen* screen = QGuiApplication::primaryScreen())
        window.move(screen->availableGeometry().center() - window.rect().center());
}

int TitleWidth(const QWidget& window) {
    const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
    const int text = metrics.horizontalAdvance(window.windowTitle());
    const int bar = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    // icon, minimise, maximise and close: about a bar's height each
    return text + text / 4 + 4 * std::max(bar, 20) + 16;
}

namespace {

// A strut in the dialog's layout as wide as its title needs, kept so as
// the title changes.
class TTitleFit : public QObject {
public:
    TTitleFit(QDialog& dialog) : QObject(&dialog), dialog_(dialog) {
        dialog.installEventFilter(this);
        Fit();
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &dialog_ && (event->type() == QEvent::WindowTitleChange || event->type() == QEvent::Show)) Fit();
        return false;
    }

private:
    void Fit() {
        const int width = TitleWidth(dialog_);
        QLayout* layout = dialog_.layout();
        if (!layout) {
            dialog_.setMinimumWidth(width);
            return;
        }
        if (!strut_) {
            strut_ = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
            layout->addItem(strut_);
        }
        const QMargins m = layout->contentsMargins();
        const int inner = std::max(0, width - m.left() - m.right());
        if (strut_->sizeHint().width() == inner) return;
        strut_->changeSize(inner, 0, QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->invalidate();
        layout->activate();
    }

    QDialog& dialog_;
    QSpacerItem* strut_ = nullptr;  // owned by the layout
};

}  // namespace

void FitTitle(QDialog& dialog) { new TTitleFit(dialog); }
