#include "platform/qt/dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>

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

QString Run(QFileDialog& d, const TFileFilter& filter) {
    const QStringList names = QtNameFilters(filter.Filter);
    d.setNameFilters(names);
    if (filter.Index >= 1 && filter.Index <= names.size()) d.selectNameFilter(names[filter.Index - 1]);
    if (d.exec() != QDialog::Accepted || d.selectedFiles().isEmpty()) return {};
    return d.selectedFiles().first();
}

}  // namespace

QString TQtDialogs::OpenFileName(const QString& initialDir, const TFileFilter& filter) {
    QFileDialog d(QApplication::activeWindow(), QString(), initialDir);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFile);
    return Run(d, filter);
}

QStringList TQtDialogs::OpenFileNames(const QString& initialDir, const TFileFilter& filter) {
    QFileDialog d(QApplication::activeWindow(), QString(), initialDir);
    d.setAcceptMode(QFileDialog::AcceptOpen);
    d.setFileMode(QFileDialog::ExistingFiles);
    const QStringList names = QtNameFilters(filter.Filter);
    d.setNameFilters(names);
    if (d.exec() != QDialog::Accepted) return {};
    return d.selectedFiles();
}

QString TQtDialogs::SaveFileName(const QString& initial, const TFileFilter& filter, const QString& defaultExt) {
    const QFileInfo info(initial);
    const bool file = !initial.isEmpty() && !info.isDir();
    QFileDialog d(QApplication::activeWindow(), QString(), file ? info.absolutePath() : initial);
    d.setAcceptMode(QFileDialog::AcceptSave);
    d.setFileMode(QFileDialog::AnyFile);
    d.setOption(QFileDialog::DontConfirmOverwrite, true);
    d.setDefaultSuffix(defaultExt);
    if (file) d.selectFile(info.fileName());
    return Run(d, filter);
}

int TQtDialogs::RunModal(QDialog& dialog) { return dialog.exec(); }

void AddOkCancel(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel,
                 const QString& okCaption, const QString& cancelCaption) {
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

