#include "app/desktop_identity.h"

#include <QDirIterator>
#include <QGuiApplication>
#include <QIcon>

namespace {

// One PNG a size, made from packaging/tolvane.svg by packaging/icons/make.sh: no SVG
// support is needed at run time, which neither Qt's icon plug-in nor every Qt build offers.
QIcon desktopIcon() {
    QIcon icon;
    QDirIterator sizes(QStringLiteral(":/icons"));
    while (sizes.hasNext()) {
        icon.addFile(sizes.next());
    }
    return icon;
}

}  // namespace

void applyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    QGuiApplication::setWindowIcon(desktopIcon());
}
