#include "core/settings_store_ini.h"

#include "core/store_place.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QMap>
#include <QStringDecoder>
#include <QStringEncoder>

#include <optional>
#include <utility>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c) {
    return c == '\n' || c == '\r';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

bool isHexDigit(char16_t c) {
    return c < 0x80 && hexValue(static_cast<char>(c)) >= 0;
}

// Escapes by name, as QSettings' INI format writes them; reading takes \? and \' too.
constexpr std::pair<char, char> kNamedEscapes[] = {
    {'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'},
    {'t', '\t'}, {'v', '\v'}, {'"', '"'},  {'\\', '\\'},
};

// The name of the character's escape, or 0 when it has none.
char namedEscapeOf(char16_t c) {
    for (const auto& [name, meaning] : kNamedEscapes) {
        if (c == static_cast<unsigned char>(meaning)) {
            return name;
        }
    }
    return 0;
}

struct Line {
    QByteArrayView text;
    qsizetype equals = -1;  // the first '=' outside quotes
};

// The next line from `pos`, as QSettings' INI format splits them: blank lines and
// comments (from a ';' to the line's end) are skipped; a line end inside quotes or
// after a backslash goes on with the line, and a ';' outside quotes ends it.
std::optional<Line> nextLine(QByteArrayView data, qsizetype& pos) {
    for (;;) {
        while (pos < data.size() && (isBlank(data[pos]) || isLineEnd(data[pos]))) {
            ++pos;
        }
        if (pos == data.size()) {
            return std::nullopt;
        }
        if (data[pos] != ';') {
            break;
        }
        while (pos < data.size() && !isLineEnd(data[pos])) {
            ++pos;
        }
    }
    const qsizetype start = pos;
    Line line;
    bool quoted = false;
    for (; pos < data.size(); ++pos) {
        const char c = data[pos];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '=' && !quoted && line.equals < 0) {
            line.equals = pos - start;
        } else if (c == '\\' && pos + 1 < data.size()) {
            // The byte after it is taken whole, a line end with its partner too.
            ++pos;
            if (pos + 1 < data.size() && isLineEnd(data[pos]) && isLineEnd(data[pos + 1]) &&
                data[pos] != data[pos + 1]) {
                ++pos;
            }
        } else if ((isLineEnd(c) || c == ';') && !quoted) {
            break;
        }
    }
    line.text = data.sliced(start, pos - start);
    return line;
}

QString keyFrom(QByteArrayView escaped) {
    const QString decoded = QString::fromUtf8(escaped);
    QString key;
    key.reserve(decoded.size());
    qsizetype i = 0;
    while (i < decoded.size()) {
        const QChar c = decoded[i];
        if (c == u'\\') {
            key += u'/';
            ++i;
            continue;
        }
        if (c == u'%' && i + 1 < decoded.size()) {
            const bool wide = decoded[i + 1] == u'U';
            const qsizetype first = i + (wide ? 2 : 1);
            const qsizetype digits = wide ? 4 : 2;
            if (first + digits <= decoded.size()) {
                bool taken = false;
                const ushort code = QStringView(decoded).sliced(first, digits).toUShort(&taken, 16);
                if (taken) {
                    key += QChar(code);
                    i = first + digits;
                    continue;
                }
            }
        }
        key += c;
        ++i;
    }
    return key;
}

void appendKey(const QString& key, QByteArray& out) {
    for (const QChar c : key) {
        const char16_t code = c.unicode();
        if (code == u'/') {
            out += '\\';
        } else if ((code < 0x80 && QChar::isLetterOrNumber(code)) || code == u'_' || code == u'-' ||
                   code == u'.') {
            out += static_cast<char>(code);
        } else if (code <= 0xFF) {
            out += '%' + QByteArray::number(code, 16).toUpper().rightJustified(2, '0');
        } else {
            out += "%U" + QByteArray::number(code, 16).toUpper().rightJustified(4, '0');
        }
    }
}

// The escape after a backslash at `i`, which moves past it. Digits give one UTF-16
// unit, wrapping as QSettings' INI format does; an escaped line end goes on with the
// text; an escape of no meaning gives nothing.
void appendEscape(QByteArrayView value, qsizetype& i, QString& text) {
    const char c = value[i++];
    for (const auto& [name, meaning] : kNamedEscapes) {
        if (c == name) {
            text += QLatin1Char(meaning);
            return;
        }
    }
    if (c == '?' || c == '\'') {
        text += QLatin1Char(c);
        return;
    }
    const bool hex = c == 'x';
    const int base = hex ? 16 : 8;
    auto digit = [&](qsizetype at) {
        const int found = at < value.size() ? hexValue(value[at]) : -1;
        return found < base ? found : -1;
    };
    if (hex || digit(i - 1) >= 0) {
        char16_t code = hex ? 0 : static_cast<char16_t>(digit(i - 1));
        if (hex && digit(i) < 0) {
            return;
        }
        for (; digit(i) >= 0; ++i) {
            code = static_cast<char16_t>(code * base + digit(i));
        }
        text += QChar(code);
    } else if (isLineEnd(c) && i < value.size() && isLineEnd(value[i]) && value[i] != c) {
        ++i;
    }
}

// A value's text: quotes and escapes are undone and the blanks around an unquoted
// value dropped. A comma is a character like any other, so a hand-written 3,000
// reads as written.
QString textFrom(QByteArrayView value) {
    QString text;
    text.reserve(value.size());
    QStringDecoder fromUtf8(QStringDecoder::Utf8);
    bool inQuotes = false;
    bool quoted = false;
    qsizetype kept = 0;  // blanks at the end from here on are dropped, if never quoted
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < value.size() && isBlank(value[i])) {
            ++i;
        }
    };
    skipBlanks();
    while (i < value.size()) {
        const char c = value[i];
        if (c == '\\') {
            // Blanks before an escape stay, even before one cut short at the end.
            kept = text.size();
            if (++i == value.size()) {
                break;
            }
            appendEscape(value, i, text);
            kept = text.size();
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
            }
        } else {
            qsizetype end = i + 1;
            while (end < value.size() && value[end] != '\\' && value[end] != '"') {
                ++end;
            }
            text += fromUtf8(value.sliced(i, end - i));
            i = end;
        }
    }
    if (!quoted) {
        qsizetype end = text.size();
        while (end > kept && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
            --end;
        }
        text.truncate(end);
    }
    return store_place::textOfStoredForm(text);
}

void appendText(const QString& text, QByteArray& out) {
    const QString stored = store_place::storedFormOf(text);
    const qsizetype start = out.size();
    QStringEncoder toUtf8(QStringEncoder::Utf8);
    bool needsQuotes = false;
    // After an escape by number, a digit that would lengthen it is escaped too.
    bool escapeDigit = false;
    qsizetype plainFrom = 0;
    auto flushPlain = [&](qsizetype to) {
        out += toUtf8(QStringView(stored).sliced(plainFrom, to - plainFrom));
        plainFrom = to + 1;
    };
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const char16_t c = stored[i].unicode();
        needsQuotes = needsQuotes || c == u';' || c == u',' || c == u'=';
        const bool digitAfterEscape = escapeDigit && isHexDigit(c);
        escapeDigit = digitAfterEscape;
        const char named = namedEscapeOf(c);
        if (digitAfterEscape || (named == 0 && c <= 0x1F)) {
            flushPlain(i);
            out +=
                c == 0 && !digitAfterEscape ? QByteArray("\\0") : "\\x" + QByteArray::number(c, 16);
            escapeDigit = true;
        } else if (named != 0) {
            flushPlain(i);
            out += '\\';
            out += named;
        }
    }
    flushPlain(stored.size());
    if (needsQuotes ||
        (out.size() > start && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

QString sectionFrom(QByteArrayView line) {
    const qsizetype close = line.indexOf(']');
    const QByteArrayView name = line.first(close < 0 ? line.size() : close).sliced(1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return {};
    }
    if (name.compare("%general", Qt::CaseInsensitive) == 0) {
        return QString::fromLatin1(name.sliced(1)) + u'/';
    }
    return keyFrom(name) + u'/';
}

QByteArray sectionLine(const QString& section) {
    QByteArray name;
    appendKey(section, name);
    if (name.isEmpty()) {
        return "[General]";
    }
    if (name.compare("general", Qt::CaseInsensitive) == 0) {
        return "[%General]";
    }
    return '[' + name + ']';
}

// Every line that holds a key is read; one that cannot be taken is left out alone,
// for QSettings drops the whole file when reading fails.
bool readTexts(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray data = device.readAll();
    QByteArrayView rest(data);
    if (rest.startsWith("\xef\xbb\xbf")) {
        rest = rest.sliced(3);
    }
    QString section;
    qsizetype pos = 0;
    while (const std::optional<Line> line = nextLine(rest, pos)) {
        if (line->text.startsWith('[')) {
            section = sectionFrom(line->text);
        } else if (line->equals >= 0) {
            map.insert(section + keyFrom(line->text.first(line->equals).trimmed()),
                       textFrom(line->text.sliced(line->equals + 1)));
        }
    }
    return true;
}

bool writeTexts(QIODevice& device, const QSettings::SettingsMap& map) {
    QMap<QString, QList<std::pair<QString, QString>>> sections;
    for (auto entry = map.cbegin(); entry != map.cend(); ++entry) {
        const qsizetype slash = entry.key().indexOf(u'/');
        sections[slash < 0 ? QString() : entry.key().first(slash)].append(
            {entry.key().sliced(slash + 1), entry.value().toString()});
    }
    QByteArray out;
    for (auto section = sections.cbegin(); section != sections.cend(); ++section) {
        if (section != sections.cbegin()) {
            out += '\n';
        }
        out += sectionLine(section.key()) + '\n';
        for (const auto& [key, text] : section.value()) {
            appendKey(key, out);
            out += '=';
            appendText(text, out);
            out += '\n';
        }
    }
    return device.write(out) == out.size();
}

}  // namespace

namespace settings_store_ini {

QSettings::Format format() {
    static const QSettings::Format registered =
        QSettings::registerFormat(QStringLiteral("conf"), readTexts, writeTexts, Qt::CaseSensitive);
    return registered;
}

}  // namespace settings_store_ini
