#pragma once
// The Convert Protocol dialog: the protocol to rewrite the open demo in,
// and for 999 its flags. It opens on the protocol the demo speaks.
#include <QCheckBox>
#include <QDialog>
#include <vector>

#include "document/protocol.h"

class QPushButton;
class TRadioGroup;

class TfrmConvert : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConvert(QWidget* parent = nullptr);
    // Shows p: its protocol chosen and its flags ticked.
    void SetProtocol(const TProtocol& p);
    // The protocol chosen, with the ticked flags for 999.
    TProtocol Protocol() const;

    TRadioGroup* RadioGroup1;           // "Protocol": "15", "666", "999"
    std::vector<QCheckBox*> FlagBoxes;  // the 999 flags, in the order of kConvertFlags
    QPushButton* OKBtn;
    QPushButton* CancelBtn;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void EnableFlags();
};

// The protocol-999 flags the dialog offers, with their boxes' captions.
struct TConvertFlag {
    uint32_t Bit;
    const char* Caption;
};
inline constexpr TConvertFlag kConvertFlags[] = {
    {kPrflShortAngle, "Short angles"},       {kPrflFloatAngle, "Float angles"},
    {kPrfl24BitCoord, "24-bit coordinates"}, {kPrflFloatCoord, "Float coordinates"},
    {kPrflInt32Coord, "32-bit coordinates"}, {kPrflEdictScale, "Entity scale"},
};
