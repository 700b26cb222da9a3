#include "ui/status_line.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <cmath>

StatusLine::StatusLine(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Qt leaves out autoFillBackground's fill for an opaque widget: the fill is ours.
// The text is drawn as a plain label draws it, without the style's detour.
void StatusLine::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), palette().brush(backgroundRole()));
    painter.setPen(palette().color(foregroundRole()));
    const QRect room = contentsRect();
    const Qt::Alignment flags = QStyle::visualAlignment(layoutDirection(), alignment());
    if (!drawFromTable(painter, room, flags)) {
        painter.drawText(room, static_cast<int>(flags.toInt()), text());
    }
}

void StatusLine::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        m_glyphs.reset();
    }
    QLabel::changeEvent(event);
}

// A sample's text from the glyph table, where it lands as a plain label would put
// it: one line that fits, its top centred in the room on 1/64 of a pixel. A scaled
// painter (a high-density screen) shapes at the scaled size, which the table does not.
bool StatusLine::drawFromTable(QPainter& painter, const QRect& room, Qt::Alignment flags) {
    const Qt::Alignment placing = Qt::AlignLeft | Qt::AlignRight | Qt::AlignHCenter |
                                  Qt::AlignJustify | Qt::AlignVertical_Mask;
    if ((flags & placing) != (Qt::AlignLeft | Qt::AlignVCenter) ||
        painter.deviceTransform().type() > QTransform::TxTranslate) {
        return false;
    }
    if (!m_glyphs || m_glyphsDpi != logicalDpiY()) {
        m_glyphs.emplace(font(), this);
        m_glyphsDpi = logicalDpiY();
    }
    const std::optional<SampleGlyphs::Line> line = m_glyphs->layOut(text());
    const qreal height = m_glyphs->lineHeight();
    if (!line || line->advance > room.width() || height > room.height()) {
        return false;
    }
    const qreal top = std::trunc((room.y() + (room.height() - height) / 2) * 64) / 64;
    painter.drawGlyphRun(QPointF(room.x(), top), line->glyphs);
    return true;
}
