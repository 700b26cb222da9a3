#pragma once

#include "ui/sample_glyphs.h"

#include <QLabel>

#include <optional>

/// A label that paints its own background: it repaints with every sample, and as
/// an opaque widget its repaint touches its own pixels only, not the window's
/// beneath it. It looks as a plain label does; a sample's text comes from a glyph
/// table instead of being shaped again each time.
class StatusLine : public QLabel {
public:
    explicit StatusLine(const QString& text, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    bool drawFromTable(QPainter& painter, const QRect& room, Qt::Alignment flags);

    std::optional<SampleGlyphs> m_glyphs;
    int m_glyphsDpi = 0;
};
