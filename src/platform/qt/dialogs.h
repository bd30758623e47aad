#pragma once
// The file dialogs and the program's own modal dialogs, behind one
// interface so that tests answer them instead of a user.
#include <QPointer>
#include <QString>
#include <QStringList>

class QBoxLayout;
class QDialog;
class QFileDialog;
class QPushButton;
class QWidget;

// A filter in the "Description|pattern|Description|pattern" form; index is
// 1-based, as the dialogs number their filter entries.
struct TFileFilter {
    QString Filter;
    int Index = 1;
};

class IDialogs {
public:
    virtual ~IDialogs() = default;
    // The chosen path, or an empty string when the user cancels. The name
    // is taken as typed: no extension is added.
    virtual QString OpenFileName(const QString& initialDir, const TFileFilter& filter) = 0;
    // Several existing files chosen at once, in the dialog's order; empty
    // when the user cancels.
    virtual QStringList OpenFileNames(const QString& initialDir, const TFileFilter& filter) = 0;
    // The chosen path, or an empty string when the user cancels. initial is
    // a folder, or a file path whose name the dialog offers. The dialog
    // does not ask about replacing a file; the caller does, through its host.
    virtual QString SaveFileName(const QString& initial, const TFileFilter& filter, const QString& defaultExt) = 0;
    // Runs one of the program's modal dialogs; QDialog::exec() result.
    virtual int RunModal(QDialog& dialog) = 0;
};

// The real dialogs. Each kind of file dialog is made once and run again
// at every call, as a form's dialog component is: a file dialog that goes
// writes its state to Qt's own settings and syncs them to the disk, which
// the user would wait for between the dialog's Open and the load (several
// milliseconds, more on a slow disk). They go with the window they belong
// to, or with this object.
class TQtDialogs : public IDialogs {
public:
    TQtDialogs();
    ~TQtDialogs() override;
    TQtDialogs(const TQtDialogs&) = delete;
    TQtDialogs& operator=(const TQtDialogs&) = delete;

    QString OpenFileName(const QString& initialDir, const TFileFilter& filter) override;
    QStringList OpenFileNames(const QString& initialDir, const TFileFilter& filter) override;
    QString SaveFileName(const QString& initial, const TFileFilter& filter, const QString& defaultExt) override;
    int RunModal(QDialog& dialog) override;

private:
    enum TKind { kOpenOne, kOpenMany, kSave, kKinds };
    // The dialog of a kind, over the active window, in the state a new
    // one has: in folder dir with no name chosen.
    QFileDialog& Prepare(TKind kind, const QString& dir);

    QPointer<QFileDialog> files_[kKinds];
};

// "All files (*.*)|*.*|Quake Demo Files (*.dem)|*.dem" as Qt name filters.
QStringList QtNameFilters(const QString& filter);

// The centred OK (default) and Cancel buttons at the end of a dialog's
// layout. Cancel rejects the dialog; what OK does is the caller's to connect.
void AddOkCancel(QDialog& dialog, QBoxLayout& layout, QPushButton*& ok, QPushButton*& cancel,
                 const QString& okCaption = "OK", const QString& cancelCaption = "Cancel");

// Moves a window to the middle of the primary screen's free area; the
// dialogs do this as they are shown.
void CentreOnScreen(QWidget& window);

// The width a window needs for its whole title to show on its title bar:
// the text (with room for a window manager's larger or bold title font),
// the window icon and the title bar's buttons.
int TitleWidth(const QWidget& window);
// Keeps dialog at least TitleWidth wide, whatever its title is now or is
// set to later, also when its layout fixes its size.
void FitTitle(QDialog& dialog);
