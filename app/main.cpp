#include "ui/vesk_form.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    // A steady caret: a blinking one wakes the otherwise idle bridge twice a second.
    QApplication::setCursorFlashTime(0);
    VeskForm form;
    form.load();
    form.show();
    return QApplication::exec();
}
