// The least a Qt Widgets program can do per sample: the bridge's window (same
// controls, same places, same font), and on each plug-in arrival read, convert,
// set and repaint a plain QLabel status line, write the sample message and
// flush, process events, write the end marker and flush. No other bridge code.
//
//   toolkit_floor HOST_PORT PLUGIN_PORT
//
// Listens for the host on 127.0.0.1:HOST_PORT; once it has connected, connects to
// the plug-in on 127.0.0.1:PLUGIN_PORT.

#include "ui/control_table.h"

#include <QApplication>
#include <QCheckBox>
#include <QFont>
#include <QHostAddress>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWidget>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

QWidget* createControl(const ControlDesign& design, QWidget* parent) {
    const QString text = QString::fromLatin1(design.text);
    switch (design.kind) {
        case ControlKind::Label:
        case ControlKind::StatusLine:
            return new QLabel(text, parent);
        case ControlKind::TextField:
            return new QLineEdit(text, parent);
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
    }
    return nullptr;
}

// The shortest decimal that reads back as the reading's value.
std::string valueText(const QByteArray& reading) {
    const double value = std::strtod(reading.constData(), nullptr);
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    return {digits, end};
}

void writeFlushed(QTcpSocket& socket, const std::string& message) {
    socket.write(message.data(), static_cast<qint64>(message.size()));
    socket.flush();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: toolkit_floor HOST_PORT PLUGIN_PORT\n");
        return 2;
    }
    const auto hostPort = static_cast<quint16>(std::atoi(argv[1]));
    const auto pluginPort = static_cast<quint16>(std::atoi(argv[2]));
    QApplication::setCursorFlashTime(0);

    QWidget window;
    window.setFixedSize(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSizeF(kFontPointSize);
    window.setFont(font);
    QLabel* status = nullptr;
    for (const ControlDesign& design : kControlTable) {
        QWidget* control = createControl(design, &window);
        control->setGeometry(design.left / kTwipsPerPixel, design.top / kTwipsPerPixel,
                             design.width / kTwipsPerPixel, design.height / kTwipsPerPixel);
        if (std::string(design.name) == "LBLstatus") {
            status = static_cast<QLabel*>(control);
        }
    }
    window.show();

    QTcpServer listener;
    if (!listener.listen(QHostAddress::LocalHost, hostPort)) {
        std::fprintf(stderr, "toolkit_floor: cannot listen on %d\n", hostPort);
        return 1;
    }
    QTcpSocket* host = nullptr;
    QTcpSocket plugin;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        host = listener.nextPendingConnection();
        host->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        plugin.connectToHost(QHostAddress::LocalHost, pluginPort);
    });
    QObject::connect(&plugin, &QTcpSocket::readyRead, [&] {
        const std::string text = valueText(plugin.readAll());
        status->setText(QString::fromStdString(text));
        status->repaint();
        writeFlushed(*host, "#0" + text + "\xFF");
        QApplication::processEvents();
        writeFlushed(*host, "^^3001\xFF");
    });
    QObject::connect(&plugin, &QTcpSocket::disconnected, &application, &QApplication::quit);
    return QApplication::exec();
}
