#pragma once
// The Configuration dialog (File > Options). Created once at start-up, it
// holds the six settings for the whole run: every part of the program
// reads the current value from its controls. OK stores them; Cancel keeps
// what was typed for this run only.
#include <QDialog>
#include <QString>
#include <functional>
#include <string>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TSettingsStore;

extern const char* const kBlankWorkDirText;

class TfrmConfig : public QDialog {
    Q_OBJECT
public:
    TfrmConfig(TSettingsStore& settings, QWidget* parent = nullptr);

    // Stores the six settings; the dialog then closes with OK (also when
    // the store refused them: the values stay for this run).
    void OKBtnClick();

    // The settings as the program uses them.
    QString WorkDir() const;
    QString QuakeDir() const;
    QString GameDir() const;
    // Always within 4 to 32497, whatever the box shows.
    int SplitSize() const;
    bool Debug() const;
    // "Load demos of any length": no block limit on Open.
    bool AnyLength() const;

    QLineEdit* Edit1;      // "Work directory"
    QLineEdit* Edit2;      // "Quake Directory"
    QLineEdit* Edit3;      // "Game Directory"
    QSpinBox* SpinEdit1;   // "Split size"
    QCheckBox* CheckBox1;  // "Debug mode"
    QCheckBox* CheckBox2;  // "Load demos of any length"
    QPushButton* OKBtn;
    QPushButton* CancelBtn;
    // How a store that refuses the settings is reported (the main window's host).
    std::function<void(const std::string&)> SayError;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    TSettingsStore& settings_;
};

// The Quake Directory when none is stored: "c:\quake" on Windows, the
// quake folder in the user's home elsewhere.
QString DefaultQuakeDir();
