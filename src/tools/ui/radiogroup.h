#pragma once
// A titled group of exclusive choices with a row index, as the effects'
// dialogs use them: ItemIndex() is -1 while none is chosen.
#include <QButtonGroup>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>
#include <QVBoxLayout>

class TRadioGroup : public QGroupBox {
public:
    TRadioGroup(const QString& title, const QStringList& items, QWidget* parent = nullptr)
        : QGroupBox(title, parent), Buttons(new QButtonGroup(this)) {
        auto* layout = new QVBoxLayout(this);
        for (int i = 0; i < items.size(); ++i) {
            auto* b = new QRadioButton(items[i], this);
            Buttons->addButton(b, i);
            layout->addWidget(b);
        }
    }
    int ItemIndex() const { return Buttons->checkedId(); }
    void SetItemIndex(int index) {
        if (QAbstractButton* b = Buttons->button(index)) b->setChecked(true);
    }
    QRadioButton* Item(int index) const { return static_cast<QRadioButton*>(Buttons->button(index)); }

    QButtonGroup* Buttons;
};
