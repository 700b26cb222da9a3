/*
 * Checks that SampleGlyphs lays out a sample's text exactly as Qt's own text layout would, and
 * declines what it cannot. Six fixed texts and 200 drawn at random go through both paths, and the
 * glyph runs must agree in font, glyph indexes and positions. Fonts that the table can't serve,
 * and texts with other characters, must come back without a line.
 */
#include "ui/sample_glyphs.h"
#include "ui/vesk_form.h"

#include <QRandomGenerator>
#include <QTextLayout>
#include <QtTest>

namespace {

QFont sized(const QString& family, qreal points) {
    QFont font(family);
    font.setPointSizeF(points);
    return font;
}

// The one run a text layout gives the text on a line of its own.
QGlyphRun laidOutByQt(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::ManualWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(0x01000000);
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    // No run, or several, gives an empty run, which then fails the comparison with the table's
    // line.
    return runs.size() == 1 ? runs[0] : QGlyphRun();
}

QStringList textsOfSampleCharacters() {
    QStringList texts{QStringLiteral("-96.5"),
                      QStringLiteral(" 2.41545893719807"),
                      QStringLiteral("-1.23456789012345e+15"),
                      QStringLiteral(" 1E-07"),
                      QStringLiteral("  11 "),
                      QStringLiteral("7")};
    // The fixed seed draws the same texts in every run, so a failure can be repeated.
    QRandomGenerator random(7);
    const QString characters = QStringLiteral(" +-.0123456789Ee");
    for (int i = 0; i < 200; ++i) {
        QString text;
        // bounded(24) yields 0 to 23, so a text has 1 to 24 characters.
        for (int length = 1 + random.bounded(24); length > 0; --length) {
            text += characters[random.bounded(characters.size())];
        }
        texts << text;
    }
    return texts;
}

}  // namespace

class SampleGlyphsTest : public QObject {
    Q_OBJECT

private slots:
    void laysOutAsTheTextLayoutDoes_data() {
        QTest::addColumn<QFont>("font");
        QTest::addColumn<bool>("usable");
        QTest::newRow("the window's") << VeskForm().font() << true;
        QTest::newRow("sans, large") << sized(QStringLiteral("Liberation Sans"), 20) << true;
        QTest::newRow("fixed pitch") << sized(QStringLiteral("Liberation Mono"), 9) << true;
        // Serif faces kern among these characters.
        QTest::newRow("serif") << sized(QStringLiteral("Liberation Serif"), 9) << false;
    }

    // Where the table lays a text out, it is glyph for glyph what a text layout gives.
    void laysOutAsTheTextLayoutDoes() {
        QFETCH(QFont, font);
        QFETCH(bool, usable);
        const SampleGlyphs table(font, nullptr);
        for (const QString& text : textsOfSampleCharacters()) {
            const std::optional<SampleGlyphs::Line> line = table.layOut(text);
            // A declined text is passed over here; the check on "-96.5" after the loop keeps a
            // usable font from passing with nothing compared.
            if (line) {
                const QGlyphRun expected = laidOutByQt(text, font);
                QVERIFY2(line->glyphs.rawFont() == expected.rawFont(), qPrintable(text));
                QVERIFY2(line->glyphs.glyphIndexes() == expected.glyphIndexes(), qPrintable(text));
                QVERIFY2(line->glyphs.positions() == expected.positions(), qPrintable(text));
            }
        }
        QCOMPARE(table.layOut(QStringLiteral("-96.5")).has_value(), usable);
    }

    // One foreign character declines the whole text, wherever it stands: a unit or line break at
    // the end, a comma inside, U+2212 in place of the hyphen in front. The empty text is declined
    // too.
    void otherCharactersAreLeftToTheTextLayout() {
        const SampleGlyphs table(VeskForm().font(), nullptr);
        for (const QString& text :
             {QStringLiteral("-96.5 dBm"), QStringLiteral("1,5"), QStringLiteral("-96.5\n"),
              QStringLiteral("\u2212"
                             "96.5"),
              QString()}) {
            QVERIFY2(!table.layOut(text), qPrintable(text));
        }
    }
};

QTEST_MAIN(SampleGlyphsTest)
#include "sample_glyphs_test.moc"
