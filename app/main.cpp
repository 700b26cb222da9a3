#include "ui/vesk_form.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    VeskForm form;
    form.load();
    form.show();
    return QApplication::exec();
}
