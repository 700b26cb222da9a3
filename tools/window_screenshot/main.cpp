// Renders the bridge window, as it stands after start-up with an empty settings
// store, to a PNG: window_screenshot [file.png]

#include "ui/vesk_form.h"

#include <QApplication>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char* argv[]) {
#ifndef Q_OS_WIN
    qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
    QApplication application(argc, argv);
    const QString file = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");

    // The operator's own settings and log stay out of the picture. On Windows the window is
    // drawn by the platform itself, with Windows' fonts, and the store is the
    // registry: run it where nothing is stored.
    const QTemporaryDir emptyStore;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(emptyStore.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(emptyStore.path()));

    VeskForm form;
    form.load();
    form.show();
    QApplication::processEvents();
    if (!form.grab().save(file, "PNG")) {
        std::fprintf(stderr, "window_screenshot: cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}
