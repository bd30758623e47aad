#pragma once
// The Remove dialog ("Select message to remove"): a message type and, for
// entity updates, the entity.
#include <QDialog>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class TDemoDocument;

class TfrmRemove : public QDialog {
    Q_OBJECT
public:
    TfrmRemove(const TDemoDocument& doc, QWidget* parent = nullptr);
    // What the dialog does on every activation: the type list and the
    // entity list refilled, no type chosen, the first entity.
    void FormActivate();
    // The chosen type row (-1 for none) and entity row (-1 for none).
    int TypeRow() const;
    int EntityRow() const;

    QListWidget* ListBox1;
    QComboBox* ComboBox1;  // "Entity"
    QLabel* Label2;        // the entity row's number
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ListBox1Click();
    const TDemoDocument& doc_;
};
