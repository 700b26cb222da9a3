#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

#include <functional>
#include <string>

/// Listens on 127.0.0.1 like the bridge's host listener, records the host's commands
/// and, unless told to stay silent, answers STAT and GETC as the bridge does.
class FakeBridge {
public:
    explicit FakeBridge(bool answers = true);

    quint16 port() const { return m_server.serverPort(); }
    const QStringList& commands() const { return m_commands; }
    bool hostConnected() const { return m_host != nullptr; }
    void send(const std::string& bytes);
    void closeHost();

    /// Called with each command after the fake's own answer.
    std::function<void(const QString&)> onCommand;

private:
    void read();

    QTcpServer m_server;
    QTcpSocket* m_host = nullptr;
    QByteArray m_pending;
    QStringList m_commands;
    bool m_answers;
};
