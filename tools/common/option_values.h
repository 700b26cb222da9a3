#pragma once

#include "tools/common/tool_errors.h"

#include <QHostAddress>
#include <QStringList>
#include <QtGlobal>

#include <optional>

#include <QCommandLineOption>

class QCommandLineParser;

/// --address and --port of the listener at one end of a link, with their defaults.
QCommandLineOption addressOption(const QString& listener);
QCommandLineOption portOption(const QString& listener, quint16 defaultPort);

// Each reads the option's value, or its default when it is not given, and raises
// OptionError with the option's name and what it takes.
QHostAddress addressValue(const QCommandLineParser& parser, const QCommandLineOption& option);
quint16 portValue(const QCommandLineParser& parser, const QCommandLineOption& option);
qint64 wholeNumberValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                        qint64 lowest, qint64 highest);
double numberValue(const QCommandLineParser& parser, const QCommandLineOption& option);
/// Above 0 and at most highest.
double positiveNumberValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                           double highest);

/// One of the choices, in any letter case; gives it as the choices write it.
QString choiceValue(const QCommandLineParser& parser, const QCommandLineOption& option,
                    const QStringList& choices);

/// The whole number of an option that may be left out, at least 1.
std::optional<qint64> countValue(const QCommandLineParser& parser,
                                 const QCommandLineOption& option);
