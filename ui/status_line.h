#pragma once

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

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
    void paintEvent(QPaintEvent* event) override {
        QPainter(this).fillRect(event->rect(), palette().brush(backgroundRole()));
        QLabel::paintEvent(event);
    }
};
