#pragma once
// The Information dialog: seven summary lines of the loaded demo, filled
// anew every time the dialog becomes active.
#include <QDialog>
#include <array>

class QLabel;
class QPushButton;
class TDemoDocument;

class TfrmInfo : public QDialog {
    Q_OBJECT
public:
    explicit TfrmInfo(const TDemoDocument& doc, QWidget* parent = nullptr);

    // Fills the seven lines from the document.
    void FormActivate();

    std::array<QLabel*, 7> Lines{};
    QPushButton* OKBtn;

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    const TDemoDocument& doc_;
};
