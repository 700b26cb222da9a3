#include "app/command_line.h"

#include "core/event_log.h"

#include <QCoreApplication>
#include <QStringList>

namespace {

// Every ignored argument is told here, and only here.
void tellIgnored(const QString& argument) {
    writeErrorLine("tolvane: ignored argument: " + argument.toStdString());
}

}  // namespace

void ignoreRemainingArguments() {
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        tellIgnored(arguments.at(index));
    }
}
