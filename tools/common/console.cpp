/*
 * Prints lines in the local 8-bit encoding, each with a newline and an immediate flush, and
 * formats times, durations and endpoints as text for those lines.
 */
#include "tools/common/console.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QHostAddress>

#include <cstdio>

namespace {

void printTo(std::FILE* stream, const QString& line) {
    std::fputs(line.toLocal8Bit().append('\n').constData(), stream);
    std::fflush(stream);
}

}  // namespace

void printOut(const QString& line) {
    printTo(stdout, line);
}

void printError(const QString& line) {
    printTo(stderr, QCoreApplication::applicationName() + QStringLiteral(": ") + line);
}

QString timestampNow() {
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString endpointText(const QHostAddress& address, quint16 port) {
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QStringLiteral("[%1]").arg(address.toString())
                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(port);
}

// Dividing as double keeps the fraction, so 1500 gives "1.5"; QString::number() then shows at most
// six significant digits.
QString secondsText(qint64 ms) {
    return QString::number(static_cast<double>(ms) / 1000);
}
