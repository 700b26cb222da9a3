/*
 * Runs a command-line tool from its arguments to its exit status. The options are parsed, the
 * factory builds the session, and stop signals and close requests are connected to its stop()
 * before start() is called. The event loop then runs until the session's finished signal sets the
 * exit status; exceptions before that become a message and a status.
 */
#include "tools/common/tool_run.h"

#include "app/command_line.h"
#include "platform/close_requests.h"
#include "platform/stop_signals.h"
#include "tools/common/console.h"
#include "tools/common/tool_errors.h"
#include "tools/common/tool_session.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

constexpr int kOptionStatus = 2;
constexpr int kFailureStatus = 1;

}  // namespace

int runTool(int argc, char** argv, const ToolDescription& tool, const SessionFactory& makeSession) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(tool.name);
    QCommandLineParser parser;
    parser.setApplicationDescription(tool.description);
    const QCommandLineOption help = parser.addHelpOption();
    parser.addOptions(tool.options);
    // Windows' own ask for help (/?) reads as --help, which Qt's parser does not know.
    QStringList arguments = QCoreApplication::arguments();
    for (QString& argument : arguments) {
        if (asksForHelp(argument.toStdString())) {
            argument = QStringLiteral("--help");
        }
    }
    try {
        // parse() only reports an error, while process() would print it and end the program
        // itself, past the handlers below.
        if (!parser.parse(arguments)) {
            throw OptionError(parser.errorText().toStdString());
        }
        // Help comes before the check for stray arguments and before the session is built, so
        // "--help extra" still prints it and gives 0.
        if (parser.isSet(help)) {
            printOut(parser.helpText().trimmed());
            return 0;
        }
        if (!parser.positionalArguments().isEmpty()) {
            throw OptionError("unexpected argument: " +
                              parser.positionalArguments().first().toStdString());
        }
        const std::unique_ptr<ToolSession> session = makeSession(parser);
        StopSignals stopSignals;
        QObject::connect(&stopSignals, &StopSignals::stopRequested, session.get(),
                         &ToolSession::stop);
        CloseRequests closeRequests;
        QObject::connect(&closeRequests, &CloseRequests::closeRequested, session.get(),
                         &ToolSession::stop);
        // Queued: a session may finish before the event loop runs.
        QObject::connect(
            session.get(), &ToolSession::finished, &app,
            [](int status) { QCoreApplication::exit(status); }, Qt::QueuedConnection);
        session->start();
        return QCoreApplication::exec();
    } catch (const OptionError& failure) {
        // This handler has to stand before the one for std::exception, a base of OptionError;
        // otherwise a bad option would end with status 1.
        printError(QString::fromLocal8Bit(failure.what()));
        printError(QStringLiteral("see --help"));
        return kOptionStatus;
    } catch (const std::exception& failure) {
        printError(QString::fromLocal8Bit(failure.what()));
        return kFailureStatus;
    }
}
