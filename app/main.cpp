#include "app/command_line.h"
#include "app/desktop_identity.h"
#include "app/help_and_version.h"
#include "app/missing_display.h"
#include "app/parent_console.h"
#include "core/event_log.h"
#include "platform/stop_signals.h"
#include "ui/vesk_form.h"

#include <QApplication>

#include <exception>
#include <optional>
#include <string>

namespace {

// The settings store is found under these names.
void nameTheProgram() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
}

// The window's life, from its start-up to its end; gives the exit status.
int runWindow() {
    VeskForm form;
    try {
        // A stop signal ends the bridge as closing its window does.
        auto* stopSignals = new StopSignals(&form);
        QObject::connect(stopSignals, &StopSignals::stopRequested, &form, &QWidget::close);
    } catch (const std::exception& failure) {
        writeErrorLine(std::string("tolvane: ") + failure.what());
        return 1;
    }
    form.load();
    form.show();
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    attachToParentConsole();
    if (const std::optional<int> status = answerHelpOrVersion(argc, argv)) {
        return *status;
    }
    nameTheProgram();
    std::optional<QApplication> application;
    {
        const MissingDisplayCatch missingDisplay;
        application.emplace(argc, argv);
    }
    logEvent(QStringLiteral("started: tolvane %1, process %2")
                 .arg(QStringLiteral(TOLVANE_VERSION))
                 .arg(QCoreApplication::applicationPid()));
    ignoreRemainingArguments();
    // A steady caret: a blinking one wakes the otherwise idle bridge twice a second.
    QApplication::setCursorFlashTime(0);
    applyDesktopIdentity();
    const int status = runWindow();
    logEvent(QStringLiteral("stopped: exit status %1").arg(status));
    return status;
}
