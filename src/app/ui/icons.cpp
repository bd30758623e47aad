/*
 * Draws the program's icons with QPainter instead of loading image files. Tool pictures use a 16 x
 * 16 grid and the program icon a 64 x 64 one, and a scale on the painter fits either grid to the
 * pixmap asked for. AppIcon and ToolIcon draw the picture anew for each size and collect the
 * results in one QIcon.
 */
#include "app/ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

// Tool pictures are drawn on a 16 x 16 grid and scaled to the pixmap size.
QPixmap Canvas(int size) {
    // A new pixmap has undefined content, so it is filled before anything is drawn.
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    return pm;
}

// Outlines a sheet with its top right corner cut off, then adds two lines for the folded flap. The
// outline uses the pen the caller has set, while the brush is replaced by fill and stays so
// afterwards.
void Page(QPainter& p, QRectF r, QColor fill) {
    QPainterPath path;
    // In grid units. For a sheet from (1.5, 1.5) with width 8 the right edge is 9.5, so the cut
    // runs from (6.5, 1.5) to (9.5, 4.5).
    const qreal fold = 3;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// Expects a painter already scaled to the 16 x 16 grid. Later shapes cover earlier ones, so the
// order inside a case matters. A picture without a case here would come out fully transparent.
void Draw(QPainter& p, TToolPicture picture) {
    const QColor ink(40, 40, 48);
    p.setPen(QPen(ink, 1));
    switch (picture) {
    case TToolPicture::Open: {
        p.setBrush(QColor(222, 178, 72));
        QPainterPath back;
        back.moveTo(1.5, 3.5);
        back.lineTo(6, 3.5);
        back.lineTo(7.5, 5);
        back.lineTo(13.5, 5);
        back.lineTo(13.5, 13.5);
        back.lineTo(1.5, 13.5);
        back.closeSubpath();
        p.drawPath(back);
        p.setBrush(QColor(246, 212, 110));
        QPainterPath front;
        front.moveTo(1.5, 13.5);
        front.lineTo(4, 7.5);
        front.lineTo(15.5, 7.5);
        front.lineTo(13.5, 13.5);
        front.closeSubpath();
        p.drawPath(front);
        break;
    }
    case TToolPicture::Save:
        p.setBrush(QColor(60, 90, 170));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1, 1);
        p.setBrush(QColor(235, 235, 240));
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(3.5, 9.5, 9, 5));
        // fillRect draws no outline, unlike the drawRect calls before it.
        p.fillRect(QRectF(9, 2.5, 1.5, 3), ink);
        break;
    case TToolPicture::Cut:
        p.setPen(QPen(ink, 1.3));
        p.drawLine(QPointF(4, 1.5), QPointF(10.5, 10));
        p.drawLine(QPointF(12, 1.5), QPointF(5.5, 10));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(190, 30, 30), 1.5));
        p.drawEllipse(QPointF(4.5, 12), 2.3, 2.3);
        p.drawEllipse(QPointF(11.5, 12), 2.3, 2.3);
        break;
    case TToolPicture::Copy:
        // The rear sheet comes first, so that the front one hides its lower right part.
        Page(p, QRectF(1.5, 1.5, 8, 10), QColor(250, 250, 250));
        Page(p, QRectF(6.5, 4.5, 8, 10), QColor(250, 250, 250));
        // Gives text lines at y = 8, 10 and 12, all above the front sheet's bottom edge at 14.5.
        for (qreal y = 8; y < 14; y += 2) p.drawLine(QPointF(8, y), QPointF(13, y));
        break;
    case TToolPicture::Paste:
        p.setBrush(QColor(170, 120, 70));
        p.drawRoundedRect(QRectF(1.5, 2.5, 10, 12), 1, 1);
        p.setBrush(QColor(200, 200, 210));
        p.drawRect(QRectF(4, 1.5, 5, 2.5));
        Page(p, QRectF(7.5, 6.5, 7, 8), QColor(250, 250, 250));
        break;
    case TToolPicture::Insert:
        Page(p, QRectF(1.5, 1.5, 10, 13), QColor(250, 250, 250));
        p.setPen(QPen(QColor(30, 140, 50), 2.2));
        p.drawLine(QPointF(11.5, 7), QPointF(11.5, 15));
        p.drawLine(QPointF(7.5, 11), QPointF(15.5, 11));
        break;
    case TToolPicture::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case TToolPicture::FixTime:
        p.setBrush(QColor(250, 250, 235));
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(QPen(ink, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 8), QPointF(8, 3.8));
        p.drawLine(QPointF(8, 8), QPointF(11, 9.5));
        break;
    case TToolPicture::Exit:
        p.setBrush(QColor(150, 100, 60));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.fillRect(QRectF(7, 7.5, 1.2, 1.2), QColor(250, 220, 90));
        p.setPen(QPen(QColor(30, 140, 50), 1.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(9, 8), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 5.5), QPointF(15, 8));
        p.drawLine(QPointF(12.5, 10.5), QPointF(15, 8));
        break;
    }
}

QPixmap ToolPixmap(TToolPicture picture, int size) {
    QPixmap pm = Canvas(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The factor is 1 at size 16 and 2 at size 32, and pen widths grow with it. At size 16 a
    // coordinate such as 1.5 puts a pen of width 1 exactly over one pixel column, which keeps
    // straight edges sharp.
    p.scale(size / 16.0, size / 16.0);
    Draw(p, picture);
    return pm;
}

QPixmap AppPixmap(int size) {
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 64.0, size / 64.0);
    // A dark tile holding a strip of recorded frames and a play mark.
    QLinearGradient g(0, 0, 0, 64);
    g.setColorAt(0, QColor(120, 72, 40));
    g.setColorAt(1, QColor(60, 34, 20));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(2, 2, 60, 60), 10, 10);
    p.setBrush(QColor(235, 190, 110));
    // The four frames start at y = 10, 22, 34 and 46. Each is 8 high, so the last ends at 54,
    // inside the tile that ends at 62.
    for (int i = 0; i < 4; ++i) p.drawRoundedRect(QRectF(9, 10 + i * 12, 22, 8), 2, 2);
    QPainterPath play;
    play.moveTo(36, 18);
    play.lineTo(56, 32);
    play.lineTo(36, 46);
    play.closeSubpath();
    p.setBrush(QColor(250, 240, 220));
    p.drawPath(play);
    return pm;
}

}  // namespace

QIcon AppIcon() {
    QIcon icon;
    // Each size is drawn from the shapes, so small icons are not shrunk copies of large ones.
    for (int s : {16, 24, 32, 48, 64, 128}) icon.addPixmap(AppPixmap(s));
    return icon;
}

QIcon ToolIcon(TToolPicture picture) {
    QIcon icon;
    for (int s : {16, 32}) icon.addPixmap(ToolPixmap(picture, s));
    return icon;
}
