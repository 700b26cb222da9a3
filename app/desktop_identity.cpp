#include "app/desktop_identity.h"

#include <QGuiApplication>
#include <QIcon>

#ifdef TOLVANE_ICON_FROM_SVG
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#endif

#include <array>

namespace {

constexpr std::array kIconSides{16, 24, 32, 48, 64, 128, 256};

#ifdef TOLVANE_ICON_FROM_SVG

// Drawn here rather than left to Qt's SVG icon plug-in, which an install may lack.
QIcon desktopIcon() {
    QSvgRenderer renderer(QStringLiteral(":/tolvane.svg"));
    QIcon icon;
    for (const int side : kIconSides) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

#else

// Without Qt Svg (the Windows build) each size is drawn beforehand, one PNG a side.
QIcon desktopIcon() {
    QIcon icon;
    for (const int side : kIconSides) {
        icon.addFile(QStringLiteral(":/icons/tolvane-%1.png").arg(side), QSize(side, side));
    }
    return icon;
}

#endif

}  // namespace

void applyDesktopIdentity() {
    QGuiApplication::setDesktopFileName(QStringLiteral("tolvane"));
    QGuiApplication::setWindowIcon(desktopIcon());
}
