#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

class QCommandLineParser;
class ToolSession;

struct ToolDescription {
    QString name;
    QString description;
    QList<QCommandLineOption> options;
};

/// Builds the session from the parsed options; raises OptionError for a bad value.
using SessionFactory = std::function<std::unique_ptr<ToolSession>(const QCommandLineParser&)>;

/// The whole program around a session: options and --help, stop signals and close
/// requests, exit status (0 done or stopped, 1 the run failed, 2 a bad option).
int runTool(int argc, char** argv, const ToolDescription& tool, const SessionFactory& makeSession);
