/*
 * Builds the address and port options and turns option texts into checked values. The readers
 * parse the text, test it and either return the value or call refuse(), which throws an
 * OptionError that quotes the text and says what is accepted. Numbers are read in the C locale, so
 * the system's language settings do not change what a command line means.
 */
#include "tools/common/option_values.h"

#include <QCommandLineParser>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The bridge keeps its ports as 16-bit signed numbers: it can neither listen on
// nor connect to a port above this.
constexpr uint kHighestPort = std::numeric_limits<qint16>::max();

// The option must have at least one name, because the result of max_element is dereferenced. Of
// equally long names the first wins.
QString longestName(const QCommandLineOption& option) {
    const QStringList names = option.names();
    return *std::max_element(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return a.size() < b.size();
    });
}

// Because this never returns, choiceValue() can end with a call to it, and the other readers can
// use their value after the test.
[[noreturn]] void refuse(const QCommandLineParser& parser, const QCommandLineOption& option,
                         const QString& takes) {
    const QString name = longestName(option);
    const QString dashes = name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--");
    // The four texts go into a single arg() call, so a "%2" typed by the user stays as it is and
    // is not taken for a place marker.
    throw OptionError(QStringLiteral("bad value \"%1\" for %2%3: %4")
                          .arg(parser.value(name), dashes, name, takes)
                          .toStdString());
}

std::optional<double> finiteNumber(const QString& text) {
    bool ok = false;
    const double value = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

QCommandLineOption addressOption(const QString& listener) {
    const QString localHost = QHostAddress(QHostAddress::LocalHost).toString();
    return {QStringLiteral("address"),
            QStringLiteral("Address of %1 (default %2).").arg(listener, localHost),
            QStringLiteral("address"), localHost};
}

QCommandLineOption portOption(const QString& listener, quint16 defaultPort) {
    return {QStringLiteral("port"),
            QStringLiteral("Port of %1 (default %2, at most %3).")
                .arg(listener)
                .arg(defaultPort)
                .arg(kHighestPort),
            QStringLiteral("port"), QString::number(defaultPort)};
}

QHostAddress addressValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    // The constructor only parses address text and looks up no names, so "localhost" gives a null
    // address and is refused.
    const QHostAddress address(parser.value(option));
    if (address.isNull()) {
        refuse(parser, option, QStringLiteral("an IPv4 or IPv6 address such as 127.0.0.1"));
    }
    return address;
}

quint16 portValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    bool ok = false;
    // Read as a wider uint, so that 40000 or 70000 reaches the range test as typed; after the test
    // the cast to quint16 loses nothing.
    const uint port = parser.value(option).toUInt(&ok);
    if (!ok || port < 1 || port > kHighestPort) {
        refuse(parser, option,
               QStringLiteral("a port number from 1 to %1 (the bridge's ports are 16-bit "
                              "signed: it cannot reach a port above %1)")
                   .arg(kHighestPort));
    }
    return static_cast<quint16>(port);
}

qint64 wholeNumberValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                        qint64 lowest, qint64 highest) {
    bool ok = false;
    // Both limits are themselves accepted. A fraction such as "1.5" or an empty text clears ok.
    const qint64 value = QLocale::c().toLongLong(parser.value(option), &ok);
    if (!ok || value < lowest || value > highest) {
        refuse(parser, option,
               QStringLiteral("a whole number from %1 to %2").arg(lowest).arg(highest));
    }
    return value;
}

double numberValue(const QCommandLineParser& parser, const QCommandLineOption& option) {
    const std::optional<double> value = finiteNumber(parser.value(option));
    if (!value) {
        refuse(parser, option, QStringLiteral("a number such as -95.5"));
    }
    return *value;
}

double positiveNumberValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                           double highest) {
    const std::optional<double> value = finiteNumber(parser.value(option));
    if (!value || *value <= 0 || *value > highest) {
        refuse(parser, option, QStringLiteral("a number above 0 and at most %1").arg(highest));
    }
    return *value;
}

QString choiceValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QStringList& choices) {
    for (const QString& choice : choices) {
        if (parser.value(option).compare(choice, Qt::CaseInsensitive) == 0) {
            return choice;
        }
    }
    refuse(parser, option, choices.join(QStringLiteral(" or ")));
}

std::optional<qint64> countValue(const QCommandLineParser& parser,
                                 const QCommandLineOption& option) {
    // isSet() is true only for an option given on the command line, so a default value would not
    // count here: leaving the option out gives an empty result.
    if (!parser.isSet(option)) {
        return std::nullopt;
    }
    return wholeNumberValue(parser, option, 1, std::numeric_limits<qint32>::max());
}
