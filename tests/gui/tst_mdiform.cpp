// A document window paints the same pixels for a part of itself as for the
// whole: a part under its widget alone (where the title bar and frame do
// not reach) and parts across the frame and the title bar.
#include <QApplication>
#include <QImage>
#include <QListView>
#include <QMdiArea>
#include <QPainter>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTest>

#include "platform/qt/mdiform.h"
#include "platform/settings.h"

class TestMdiForm : public QObject {
    Q_OBJECT
private slots:
    void aPartPaintsAsTheWhole();
};

void TestMdiForm::aPartPaintsAsTheWhole() {
    QTemporaryDir dir;
    TSettingsStore settings(dir.filePath("settings.reg").toStdString());
    QMdiArea area;
    area.resize(400, 300);
    auto* form = new TMdiForm("Rows", "RowsWindow", settings);
    QStringListModel rows({"row 0", "row 1", "row 2", "a long row that runs on past the edge of the window", "row 4"});
    auto* list = new QListView;
    list->setModel(&rows);
    form->setWidget(list);
    area.addSubWindow(form);
    area.show();
    form->setGeometry(10, 10, 180, 140);
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    for (int i = 0; i < 3; ++i) QApplication::processEvents();

    const auto picture = [&](const QRegion& part) {
        QImage image(form->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::magenta);
        // the part drawn where it lies in the whole
        form->render(&image, part.boundingRect().topLeft(), part);
        return image;
    };
    // As placed, and maximised (no title bar of its own then).
    for (bool maximised : {false, true}) {
        if (maximised) form->showMaximized();
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
        const QImage whole = picture(QRegion(form->rect()));
        const QRect inside = list->geometry();
        const QRect title(0, 0, form->width(), inside.top());
        for (const QRect& r : {inside, inside.adjusted(inside.width() - 14, 0, 0, 0), title,
                               QRect(0, inside.bottom() - 4, form->width(), form->height() - inside.bottom() + 4),
                               QRect(inside.left() - 2, inside.top() + 5, 8, 8)}) {
            const QImage part = picture(QRegion(r));
            const QRect shown = r.intersected(form->rect());
            QVERIFY2(part.copy(shown) == whole.copy(shown), maximised ? "maximised" : "placed");
        }
    }
}

QTEST_MAIN(TestMdiForm)
#include "tst_mdiform.moc"
