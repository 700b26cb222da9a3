/*
 * Plays the bridge's end of the host link: it cuts the incoming bytes at 0xFF into commands,
 * records each one, answers STAT and GETC, then calls onCommand.
 */
#include "fake_bridge.h"

#include "support/loopback.h"

FakeBridge::FakeBridge(bool answers) : m_answers(answers) {
    m_server.listen(loopback::kAddress, loopback::freePort());
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        m_host = m_server.nextPendingConnection();
        QObject::connect(m_host, &QTcpSocket::readyRead, [this] { read(); });
    });
}

// Needs a connected host: m_host is null until the first connection comes in.
void FakeBridge::send(const std::string& bytes) {
    m_host->write(bytes.data(), static_cast<qint64>(bytes.size()));
    m_host->flush();
}

void FakeBridge::closeHost() {
    m_host->disconnectFromHost();
}

void FakeBridge::read() {
    m_pending += m_host->readAll();
    qsizetype end = 0;
    // An unfinished command waits in m_pending for the next read.
    while ((end = m_pending.indexOf('\xFF')) >= 0) {
        const QString command = QString::fromLatin1(m_pending.left(end));
        m_pending.remove(0, end + 1);
        m_commands.append(command);
        if (m_answers && command == QLatin1String("STAT")) {
            send("^^1001\xFF");
        } else if (m_answers && command == QLatin1String("GETC")) {
            send("^^20131\xFF");
        }
        if (onCommand) {
            onCommand(command);
        }
    }
}
