#pragma once

#include <QString>
#include <QtGlobal>

/// One line on standard output, flushed at once so that a reader on a pipe sees it.
void printOut(const QString& line);

/// One line on standard error, after the program's name.
void printError(const QString& line);

/// Local time to the millisecond, the stamp in front of every reading and sample.
QString timestampNow();

class QHostAddress;

/// "127.0.0.1:1377", or "[::1]:1377" for IPv6.
QString endpointText(const QHostAddress& address, quint16 port);

/// "10" for 10000, "0.25" for 250: a duration as the options take it.
QString secondsText(qint64 ms);
