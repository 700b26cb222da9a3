#include "app/command_line.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

namespace {

// Every ignored argument is told here, and only here.
void tellIgnored(const QString& argument) {
    std::fprintf(stderr, "tolvane: ignored argument: %s\n", qPrintable(argument));
}

}  // namespace

void ignoreRemainingArguments() {
    const QStringList arguments = QCoreApplication::arguments();
    for (qsizetype index = 1; index < arguments.size(); ++index) {
        tellIgnored(arguments.at(index));
    }
}
