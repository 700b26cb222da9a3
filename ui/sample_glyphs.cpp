/*
 * Lays out short numeric texts from a table of glyphs and advances instead of running a text
 * layout each time. The constructor shapes each character alone, then each ordered pair, and sets
 * m_usable only when all the results agree. layOut places glyphs by adding up the stored advances;
 * it gives nothing when the table is unusable, so the caller needs another way to draw. A table
 * holds for the font and device it was built with.
 */
#include "ui/sample_glyphs.h"

#include <QTextLayout>

#include <string_view>

namespace {

struct Shaped {
    QList<QGlyphRun> runs;
    qreal height = 0;
};

// One line laid out as a label lays out its text: no wrapping.
Shaped shape(const QString& text, const QFont& font, const QPaintDevice* device) {
    QTextLayout layout(text, font, device);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    // Far wider than the one or two characters shaped here, so the single line takes the whole
    // text.
    line.setLineWidth(0x01000000);
    line.setPosition(QPointF(0, 0));
    layout.endLayout();
    return {layout.glyphRuns(), line.height()};
}

QString characters(char first, char second = '\0') {
    QString text(QLatin1Char{first});
    if (second != '\0') {
        text += QLatin1Char{second};
    }
    return text;
}

}  // namespace

int SampleGlyphs::indexOf(QChar character) {
    const char16_t code = character.unicode();
    // The range check comes before the cast: U+0130 cut to eight bits would be 0x30 and pass for
    // the digit 0.
    const std::size_t at = code < 0x80 ? std::string_view(kCharacters).find(static_cast<char>(code))
                                       : std::string_view::npos;
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

SampleGlyphs::SampleGlyphs(const QFont& font, const QPaintDevice* device) {
    for (std::size_t i = 0; i < kCount; ++i) {
        const Shaped single = shape(characters(kCharacters[i]), font, device);
        // Leaving early keeps m_usable false, and layOut then refuses every text.
        if (single.runs.size() != 1 || single.runs[0].glyphIndexes().size() != 1) {
            return;
        }
        const QGlyphRun& run = single.runs[0];
        if (i == 0) {
            m_font = run.rawFont();
            m_baseline = run.positions()[0].y();
            m_lineHeight = single.height;
        } else if (run.rawFont() != m_font || single.height != m_lineHeight ||
                   run.positions()[0] != QPointF(0, m_baseline)) {
            return;
        }
        m_glyphs[i] = run.glyphIndexes()[0];
    }
    // Each character must advance by the same whatever follows, and keep its glyph.
    for (std::size_t a = 0; a < kCount; ++a) {
        // All 16 x 16 = 256 ordered pairs are tried, as kerning depends on which character comes
        // first.
        for (std::size_t b = 0; b < kCount; ++b) {
            const Shaped pair = shape(characters(kCharacters[a], kCharacters[b]), font, device);
            if (pair.runs.size() != 1 || pair.runs[0].rawFont() != m_font ||
                pair.runs[0].glyphIndexes() != QList<quint32>{m_glyphs[a], m_glyphs[b]}) {
                return;
            }
            const QList<QPointF> places = pair.runs[0].positions();
            // The first partner, the blank, sets the advance; the other 15 must then leave the
            // second glyph at the same x.
            if (b == 0) {
                m_advances[a] = places[1].x();
            }
            if (places !=
                QList<QPointF>{QPointF(0, m_baseline), QPointF(m_advances[a], m_baseline)}) {
                return;
            }
        }
    }
    m_usable = true;
}

std::optional<SampleGlyphs::Line> SampleGlyphs::layOut(const QString& text) const {
    if (!m_usable || text.isEmpty()) {
        return std::nullopt;
    }
    QList<quint32> glyphs(text.size());
    QList<QPointF> positions(text.size());
    qreal x = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int at = indexOf(text[i]);
        if (at < 0) {
            return std::nullopt;
        }
        glyphs[i] = m_glyphs[static_cast<std::size_t>(at)];
        positions[i] = QPointF(x, m_baseline);
        // In "-7" the 7 lands at the minus's advance, and x ends as the sum of both.
        x += m_advances[static_cast<std::size_t>(at)];
    }
    Line line{QGlyphRun(), x};
    line.glyphs.setRawFont(m_font);
    line.glyphs.setGlyphIndexes(glyphs);
    line.glyphs.setPositions(positions);
    return line;
}
