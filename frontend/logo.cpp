/*
 * Paints the logo from back to front on a transparent pixmap: plate, bars, bracket, then
 * lettering. Positions and main sizes are fractions of the given width and height, so the picture
 * scales, while corner radii and pen width stay fixed in pixels. Painter state carries over from
 * one step to the next, so the order of pen and brush changes matters.
 */
#include "logo.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// A dark-blue plate with a stack of three records being squeezed by a
// bracket, and the word ZOLT below.
QPixmap draw_zolt_logo(int width, int height)
{
    QPixmap pixmap(width, height);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient plate(0, 0, 0, height);
    plate.setColorAt(0.0, QColor(24, 64, 128));
    plate.setColorAt(1.0, QColor(8, 28, 64));
    painter.setPen(Qt::NoPen);
    painter.setBrush(plate);
    painter.drawRoundedRect(QRectF(0.5, 0.5, width - 1.0, height - 1.0), 6, 6);

    // Records: three bars growing shorter, as if compressed to the right.
    const double barLeft = width * 0.12;
    const double barTop = height * 0.12;
    const double barHeight = height * 0.09;
    const double gap = height * 0.05;
    const QColor barColours[] = {QColor(250, 200, 60), QColor(240, 160, 40), QColor(225, 110, 30)};
    for (int i = 0; i < 3; ++i) {
        // The lengths are 0.76, 0.60 and 0.44 of the width, all from the same left edge.
        const double length = width * (0.76 - i * 0.16);
        painter.setBrush(barColours[i]);
        painter.drawRoundedRect(QRectF(barLeft, barTop + i * (barHeight + gap), length, barHeight), 2, 2);
    }
    // The bracket that squeezes them.
    QPainterPath bracket;
    const double bx = width * 0.92;
    // For a height of 100: 12 + 27 + 10 = 49.
    const double stackBottom = barTop + 3 * barHeight + 2 * gap;
    bracket.moveTo(bx - width * 0.05, barTop);
    bracket.lineTo(bx, barTop);
    bracket.lineTo(bx, stackBottom);
    bracket.lineTo(bx - width * 0.05, stackBottom);
    painter.setPen(QPen(QColor(230, 235, 245), 2.0));
    // Without this the last bar's brush would fill the bracket's open path.
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(bracket);

    QFont font("DejaVu Sans");
    font.setBold(true);
    font.setPixelSize(static_cast<int>(height * 0.36));
    font.setLetterSpacing(QFont::PercentageSpacing, 115);
    painter.setFont(font);
    painter.setPen(QColor(245, 245, 250));
    // For a height of 100 the box runs from 51 to 98.
    const QRectF textBox(0, stackBottom + height * 0.02, width, height - stackBottom - height * 0.04);
    painter.drawText(textBox, Qt::AlignCenter, "ZOLT");
    return pixmap;
}
