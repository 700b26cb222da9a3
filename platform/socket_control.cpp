#include "platform/socket_control.h"

#include "core/errors.h"

#include <QAbstractEventDispatcher>
#include <QPointer>
#include <QScopedValueRollback>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace {

constexpr int kMaxPort = 32767;

// Connection handles that a listener has offered and no control has taken yet.
std::set<qintptr>& pendingHandles() {
    static std::set<qintptr> handles;
    return handles;
}

QHostAddress parseAddress(const QString& text) {
    if (text.trimmed().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return {QHostAddress::LocalHost};
    }
    QHostAddress address;
    if (!address.setAddress(text.trimmed())) {
        throw SocketError("not a local address: " + text.toStdString());
    }
    return address;
}

// Closes a connection handle that no socket object holds.
void closeHandle(qintptr handle) {
#ifdef Q_OS_WIN
    ::closesocket(static_cast<SOCKET>(handle));
#else
    ::close(static_cast<int>(handle));
#endif
}

// Whether the system has received bytes on the connection that no read has taken.
bool systemHolds(qintptr handle) {
    if (handle < 0) {
        return false;
    }
#ifdef Q_OS_WIN
    u_long count = 0;
    return ::ioctlsocket(static_cast<SOCKET>(handle), FIONREAD, &count) == 0 && count > 0;
#else
    int count = 0;
    return ::ioctl(static_cast<int>(handle), FIONREAD, &count) == 0 && count > 0;
#endif
}

void checkPort(int port) {
    if (port < 0 || port > kMaxPort) {
        throw SocketError("port out of range: " + std::to_string(port));
    }
}

}  // namespace

class SocketControl::Listener : public QTcpServer {
public:
    explicit Listener(SocketControl& owner) : m_owner(owner) {}

protected:
    void incomingConnection(qintptr handle) override { m_owner.offerConnection(handle); }

private:
    SocketControl& m_owner;
};

SocketControl::SocketControl(Kind kind, QObject* parent) : QObject(parent) {
    if (kind == Kind::Listener) {
        m_listener = std::make_unique<Listener>(*this);
    }
    m_nextArrival.setSingleShot(true);
    m_nextArrival.setInterval(0);
    QObject::connect(&m_nextArrival, &QTimer::timeout, this, &SocketControl::onReadyRead);
}

SocketControl::~SocketControl() = default;

QTcpSocket& SocketControl::newSocket() {
    releaseSocket();
    m_socket = new QTcpSocket(this);
    m_socket->setReadBufferSize(kMaxReadBuffer);
    QObject::connect(m_socket, &QTcpSocket::readyRead, this, &SocketControl::onReadyRead);
    QObject::connect(m_socket, &QTcpSocket::disconnected, this,
                     [this] { raise(&SocketControl::closed); });
    QObject::connect(m_socket, &QTcpSocket::errorOccurred, this,
                     &SocketControl::onErrorOccurred);
    QObject::connect(m_socket, &QTcpSocket::connected, this, [this] {
        m_connecting = false;
        raise(&SocketControl::connected);
    });
    return *m_socket;
}

void SocketControl::releaseSocket() {
    QTcpSocket* const old = std::exchange(m_socket, nullptr);
    m_connecting = false;
    m_nextArrival.stop();
    if (old == nullptr) {
        return;
    }
    QObject::disconnect(old, nullptr, this, nullptr);
    // A socket that still closes in order lives on until it is done, then goes. It is
    // deleted from the event loop, after every event raised for it earlier.
    m_events.whenOutermostCloses([old = QPointer<QTcpSocket>(old)] {
        if (!old) {
            return;
        }
        if (old->state() == QAbstractSocket::UnconnectedState) {
            old->deleteLater();
        } else {
            QObject::connect(old, &QTcpSocket::disconnected, old, &QObject::deleteLater);
        }
    });
}

bool SocketControl::isConnected() const {
    return m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState;
}

QString SocketControl::peerAddress() const {
    return isConnected() ? m_socket->peerAddress().toString() : QString();
}

qint64 SocketControl::bytesWaiting() const {
    return m_socket != nullptr ? m_socket->bytesAvailable() : 0;
}

void SocketControl::setMaxArrival(int bytes) {
    if (bytes < 1 || bytes > kLargestArrival) {
        throw SocketError("an arrival bound from 1 to 32767 bytes, not " + std::to_string(bytes));
    }
    m_maxArrival = bytes;
}

bool SocketControl::moreWaiting() const {
    return bytesWaiting() > 0 || (m_socket != nullptr && systemHolds(m_socket->socketDescriptor()));
}

std::string SocketControl::read(std::int16_t length) {
    if (length < 0) {
        throw SocketError("negative read length");
    }
    if (m_socket == nullptr) {
        throw SocketError("read on a socket that holds no connection");
    }
    std::string bytes(static_cast<std::size_t>(length), '\0');
    const qint64 taken = m_socket->read(bytes.data(), length);
    if (taken < 0) {
        throw SocketError("read failed: " + m_socket->errorString().toStdString());
    }
    bytes.resize(static_cast<std::size_t>(taken));
    m_bytesTaken += static_cast<std::uint64_t>(taken);
    return bytes;
}

void SocketControl::write(const std::string& text, std::int16_t length) {
    if (length < 0 || static_cast<std::size_t>(length) != text.size()) {
        throw SocketError("write length does not match the text");
    }
    if (!isConnected()) {
        throw SocketError("write on a socket that is not connected");
    }
    if (m_socket->bytesToWrite() + length > kMaxQueuedBytes) {
        throw SocketError("the peer has stopped reading");
    }
    send(text);
}

void SocketControl::send(const std::string& text) {
    const QScopedValueRollback<bool> inOperation(m_inOperation, true);
    const auto length = static_cast<qint64>(text.size());
    if (m_socket->write(text.data(), length) != length) {
        throw SocketError("write failed: " + m_socket->errorString().toStdString());
    }
    m_socket->flush();
}

void SocketControl::bind(const QString& address, int port) {
    // Whether a connection is accepted never depends on its port.
    if (!m_listener) {
        return;
    }
    checkPort(port);
    // Port 0 would take whatever port the system hands out, which no host is told of.
    if (port == 0) {
        throw SocketError("port 0 is no listening port");
    }
    const QHostAddress local = parseAddress(address);
    // Taking the port now lets bind report a port in use; accepting waits for listen.
    if (!m_listener->listen(local, static_cast<quint16>(port))) {
        throw SocketError("cannot bind " + address.toStdString() + ":" + std::to_string(port) +
                          ": " + m_listener->errorString().toStdString());
    }
    m_listener->pauseAccepting();
}

void SocketControl::listen() {
    if (!m_listener || !m_listener->isListening()) {
        throw SocketError("listen on a socket that is not bound");
    }
    m_listener->resumeAccepting();
}

void SocketControl::disconnectFromRemote() {
    if (!isConnected()) {
        throw SocketError("disconnect on a socket that is not connected");
    }
    QTcpSocket* const socket = m_socket;
    releaseSocket();
    socket->disconnectFromHost();
}

void SocketControl::close() {
    if (m_listener) {
        m_listener->close();
    }
    QTcpSocket* const socket = m_socket;
    releaseSocket();
    if (socket != nullptr) {
        socket->abort();
    }
}

void SocketControl::acceptByHandle(qintptr handle) {
    if (isConnected()) {
        throw SocketError("accept on a socket that is connected");
    }
    if (pendingHandles().erase(handle) == 0) {
        throw SocketError("no pending connection with handle " + std::to_string(handle));
    }
    QTcpSocket& connection = newSocket();
    const QScopedValueRollback<bool> inOperation(m_inOperation, true);
    if (!connection.setSocketDescriptor(handle)) {
        closeHandle(handle);
        throw SocketError("cannot take over the connection: " +
                          connection.errorString().toStdString());
    }
    // Replies and samples are small and wanted at once: no coalescing delay.
    connection.setSocketOption(QAbstractSocket::LowDelayOption, 1);
}

void SocketControl::setRemoteAddress(const QString& address) {
    m_remoteAddress = address;
}

void SocketControl::setRemotePort(int port) {
    checkPort(port);
    m_remotePort = port;
}

QString SocketControl::remoteName() const {
    return m_remoteAddress.trimmed() + QLatin1Char(':') + QString::number(m_remotePort);
}

void SocketControl::connectToRemote() {
    if (m_remoteAddress.trimmed().isEmpty()) {
        throw SocketError("connect without a remote address");
    }
    if (m_socket != nullptr && m_socket->state() != QAbstractSocket::UnconnectedState) {
        throw SocketError("connect on a socket that is in use");
    }
    QTcpSocket& client = newSocket();
    m_connecting = true;
    const QScopedValueRollback<bool> inOperation(m_inOperation, true);
    client.connectToHost(m_remoteAddress.trimmed(), static_cast<quint16>(m_remotePort));
}

void SocketControl::refuseConnection(qintptr handle) {
    // Closed at once rather than left hanging.
    if (pendingHandles().erase(handle) != 0) {
        closeHandle(handle);
    }
}

void SocketControl::offerConnection(qintptr handle) {
    pendingHandles().insert(handle);
    emit connectionRequest(handle);
}

// Bytes that a nested event loop pulls in get no readyRead of their own: while the
// handler takes bytes and more wait, the next arrival is raised from the event loop,
// which so gets its turn between deliveries however fast the peer sends. The loop's
// current turn ends there too: on Windows a turn goes on while messages keep coming,
// and what was posted meanwhile (a close request among it) waits for the next turn.
void SocketControl::onReadyRead() {
    if (m_inArrival || m_socket == nullptr || m_socket->bytesAvailable() == 0) {
        return;
    }
    const NestedScopes::Scope scope(m_events);
    m_inArrival = true;
    const QPointer<QTcpSocket> socket = m_socket;
    const std::uint64_t takenBefore = m_bytesTaken;
    emit dataArrival(static_cast<int>(std::min<qint64>(m_socket->bytesAvailable(), m_maxArrival)));
    m_inArrival = false;
    // A link opened meanwhile may hold bytes whose readyRead came during the arrival.
    if (m_socket != nullptr && m_socket->bytesAvailable() > 0 &&
        (m_socket != socket || m_bytesTaken != takenBefore)) {
        m_nextArrival.start();
        QAbstractEventDispatcher::instance()->interrupt();
    }
}

// Never from inside the operation that caused it (a write that meets a reset, a
// connect that the platform refuses at once): then from the event loop, and only
// while the socket it came from is still this control's link.
void SocketControl::raise(void (SocketControl::*event)()) {
    const auto raiseOfLink = [this, event, link = QPointer<QTcpSocket>(m_socket)] {
        if (link && link == m_socket) {
            const NestedScopes::Scope scope(m_events);
            emit(this->*event)();
        }
    };
    QMetaObject::invokeMethod(this, raiseOfLink,
                              m_inOperation ? Qt::QueuedConnection : Qt::DirectConnection);
}

void SocketControl::onErrorOccurred() {
    // A failed attempt never reaches the connected state and emits no `disconnected`.
    if (std::exchange(m_connecting, false)) {
        raise(&SocketControl::closed);
    }
}
