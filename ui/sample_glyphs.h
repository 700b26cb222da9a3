#pragma once

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QString>

#include <array>
#include <optional>

class QPaintDevice;

/// Shaping a status text costs more than drawing it, and a sample's text changes
/// with every sample. The few characters a sample is written with are shaped once
/// per font; a text of those characters alone is then laid out from that table.
/// The table is used only when the font shapes each of those characters the same
/// whatever stands beside it (no kerning, no ligature among them), so the glyphs
/// and their places are those a text layout gives.
class SampleGlyphs {
public:
    SampleGlyphs(const QFont& font, const QPaintDevice* device);

    struct Line {
        QGlyphRun glyphs;  ///< placed with the line's left end at x 0, its top at y 0
        qreal advance;     ///< trailing blanks included
    };

    /// Nothing when the text holds a character outside the table, or the font
    /// shapes them otherwise.
    std::optional<Line> layOut(const QString& text) const;
    /// Height of the line, as a text layout gives it.
    qreal lineHeight() const { return m_lineHeight; }

private:
    static constexpr char kCharacters[] = " +-.0123456789Ee";
    static constexpr std::size_t kCount = sizeof kCharacters - 1;

    static int indexOf(QChar character);

    bool m_usable = false;
    QRawFont m_font;
    std::array<quint32, kCount> m_glyphs{};
    std::array<qreal, kCount> m_advances{};
    qreal m_baseline = 0;
    qreal m_lineHeight = 0;
};
