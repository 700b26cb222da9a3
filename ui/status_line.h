#pragma once

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

/// A label that paints its own background: it repaints with every sample, and as
/// an opaque widget its repaint touches its own pixels only, not the window's
/// beneath it. It looks as a plain label does.
class StatusLine : public QLabel {
public:
    explicit StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }

protected:
    // Qt leaves out autoFillBackground's fill for an opaque widget: the fill is ours.
    // The text is drawn as a plain label draws it, without the style's detour.
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        painter.fillRect(event->rect(), palette().brush(backgroundRole()));
        painter.setPen(palette().color(foregroundRole()));
        const Qt::Alignment flags = QStyle::visualAlignment(layoutDirection(), alignment());
        painter.drawText(contentsRect(), static_cast<int>(flags.toInt()), text());
    }
};
