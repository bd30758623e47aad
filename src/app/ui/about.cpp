/*
 * Lays out a fixed-size, non-modal dialog on a grid, with the icon beside the name and version,
 * the licence below them and a centred OK button.
 */
#include "app/ui/about.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

#include "app/ui/icons.h"
#include "platform/qt/dialogs.h"
#include "platform/version.h"

TAboutBox::TAboutBox(const QString& version, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    setWindowTitle("About");
    setModal(false);
    auto* layout = new QGridLayout(this);
    ProgramIcon = new QLabel(this);
    ProgramIcon->setPixmap(AppIcon().pixmap(64, 64));
    ProductName = new QLabel("Brovanta", this);
    QFont big = ProductName->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    ProductName->setFont(big);
    Version = new QLabel(version, this);
    Licence = new QLabel("Free software under the GNU General Public License,\nversion 2 or later (" +
                             QString(kLicenceId) + "), with NO WARRANTY.",
                         this);
    OKButton = new QPushButton("OK", this);
    OKButton->setDefault(true);
    layout->addWidget(ProgramIcon, 0, 0, 2, 1);
    layout->addWidget(ProductName, 0, 1);
    layout->addWidget(Version, 1, 1);
    layout->addWidget(Licence, 2, 1);
    layout->addWidget(OKButton, 3, 0, 1, 2, Qt::AlignHCenter);
    // OK only hides the box, so the same object can be shown again.
    connect(OKButton, &QPushButton::clicked, this, &QDialog::hide);
    // Wide enough for its title.
    FitTitle(*this);
    // The size is fixed last, because sizeHint() counts what the layout holds at that moment.
    setFixedSize(sizeHint());
}
