#include "app/command_line.h"
#include "app/desktop_identity.h"
#include "app/help_and_version.h"
#include "app/missing_display.h"
#include "app/parent_console.h"
#include "platform/stop_signals.h"
#include "ui/vesk_form.h"

#include <QApplication>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

// The settings store is found under these names.
void nameTheProgram() {
    QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationName(QStringLiteral("Tolvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TOLVANE_VERSION));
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
    ignoreRemainingArguments();
    // A steady caret: a blinking one wakes the otherwise idle bridge twice a second.
    QApplication::setCursorFlashTime(0);
    applyDesktopIdentity();
    VeskForm form;
    try {
        // A stop signal ends the bridge as closing its window does.
        auto* stopSignals = new StopSignals(&form);
        QObject::connect(stopSignals, &StopSignals::stopRequested, &form, &QWidget::close);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "tolvane: %s\n", failure.what());
        return 1;
    }
    form.load();
    form.show();
    return QApplication::exec();
}
