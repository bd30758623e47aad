#pragma once
// The file list dialog of Split and Splice: Splice collects its input files
// in it, Split shows the files it wrote.
#include <QDialog>
#include <QString>
#include <QStringList>

class IDialogs;
class QListWidget;
class QPushButton;

class TfrmSplitSplice : public QDialog {
    Q_OBJECT
public:
    TfrmSplitSplice(IDialogs& dialogs, QWidget* parent = nullptr);

    // "&Add...": the chosen files go to the end of the list, the last one
    // chosen first.
    void Button1Click();
    // "&Delete": removes the selected row.
    void Button2Click();
    // The list's paths, top to bottom.
    QStringList Files() const;
    // Shows (Splice) or hides (Split) "&Add..." and "&Delete".
    void ShowEditButtons(bool on);
    // Where "&Add..." starts.
    QString InitialDir;

    QListWidget* ListBox1;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    IDialogs& dialogs_;
};
