#include "platform/socket_control.h"

#include "core/errors.h"

#include <QScopedValueRollback>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <set>
#include <utility>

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
    for (QTimer* nextTurn : {&m_nextArrival, &m_raiseLateEvents}) {
        nextTurn->setSingleShot(true);
        nextTurn->setInterval(0);
    }
    QObject::connect(&m_nextArrival, &QTimer::timeout, this, &SocketControl::onReadyRead);
    QObject::connect(&m_raiseLateEvents, &QTimer::timeout, this, &SocketControl::raiseLateEvents);
}

SocketControl::~SocketControl() = default;

QTcpSocket& SocketControl::socket() {
    if (m_socket == nullptr) {
        m_socket = new QTcpSocket(this);
        m_socket->setReadBufferSize(kMaxReadBuffer);
        QObject::connect(m_socket, &QTcpSocket::readyRead, this, &SocketControl::onReadyRead);
        QObject::connect(m_socket, &QTcpSocket::disconnected, this, &SocketControl::onDisconnected);
        QObject::connect(m_socket, &QTcpSocket::errorOccurred, this,
                         &SocketControl::onErrorOccurred);
        QObject::connect(m_socket, &QTcpSocket::connected, this, [this] {
            m_connecting = false;
            raise(&SocketControl::connected);
        });
    }
    return *m_socket;
}

bool SocketControl::isConnected() const {
    return m_socket != nullptr && m_socket->state() == QAbstractSocket::ConnectedState;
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

void SocketControl::write(const std::string& text, std::int16_t length, qint64 reserve) {
    if (length < 0 || static_cast<std::size_t>(length) != text.size()) {
        throw SocketError("write length does not match the text");
    }
    if (!isConnected()) {
        throw SocketError("write on a socket that is not connected");
    }
    if (m_socket->bytesToWrite() + length + reserve > kMaxQueuedBytes) {
        throw SocketError("the peer has stopped reading");
    }
    send(text);
}

void SocketControl::writeReserved(const std::string& text) {
    if (!isConnected()) {
        throw SocketError("write on a socket that is not connected");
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
    // A connection only records them: whether it is accepted never depends on its port.
    if (!m_listener) {
        m_localAddress = QHostAddress(address);
        m_localPort = port;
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
    m_localAddress = local;
    m_localPort = port;
}

void SocketControl::listen() {
    if (!m_listener || !m_listener->isListening()) {
        throw SocketError("listen on a socket that is not bound");
    }
    m_listener->resumeAccepting();
}

void SocketControl::disconnect() {
    if (!isConnected()) {
        throw SocketError("disconnect on a socket that is not connected");
    }
    m_closingLocally = true;
    m_socket->disconnectFromHost();
}

void SocketControl::close() {
    if (m_listener) {
        m_listener->close();
    }
    if (m_socket != nullptr) {
        m_closingLocally = true;
        m_socket->abort();
    }
    m_connecting = false;
    ++m_link;
}

void SocketControl::acceptByHandle(qintptr handle) {
    if (isConnected()) {
        throw SocketError("accept on a socket that is connected");
    }
    if (pendingHandles().erase(handle) == 0) {
        throw SocketError("no pending connection with handle " + std::to_string(handle));
    }
    QTcpSocket& connection = socket();
    m_closingLocally = false;
    ++m_link;
    const QScopedValueRollback<bool> inOperation(m_inOperation, true);
    if (!connection.setSocketDescriptor(handle)) {
        QTcpSocket orphan;
        orphan.setSocketDescriptor(handle);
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

void SocketControl::connect() {
    if (m_remoteAddress.trimmed().isEmpty()) {
        throw SocketError("connect without a remote address");
    }
    QTcpSocket& client = socket();
    if (client.state() != QAbstractSocket::UnconnectedState) {
        throw SocketError("connect on a socket that is in use");
    }
    m_closingLocally = false;
    m_connecting = true;
    ++m_link;
    const QScopedValueRollback<bool> inOperation(m_inOperation, true);
    client.connectToHost(m_remoteAddress.trimmed(), static_cast<quint16>(m_remotePort));
}

void SocketControl::refuseConnection(qintptr handle) {
    // Closed at once rather than left hanging.
    if (pendingHandles().erase(handle) != 0) {
        QTcpSocket refused;
        if (refused.setSocketDescriptor(handle)) {
            refused.abort();
        }
    }
}

void SocketControl::offerConnection(qintptr handle) {
    pendingHandles().insert(handle);
    emit connectionRequest(handle);
}

// Bytes that a nested event loop pulls in get no readyRead of their own: while the
// handler takes bytes and more wait, the next arrival is raised from the event loop,
// which so gets its turn between deliveries however fast the peer sends.
void SocketControl::onReadyRead() {
    if (m_inArrival || m_socket == nullptr || m_socket->bytesAvailable() == 0) {
        return;
    }
    m_inArrival = true;
    const std::uint64_t takenBefore = m_bytesTaken;
    emit dataArrival(static_cast<int>(std::min<qint64>(m_socket->bytesAvailable(), kMaxArrival)));
    m_inArrival = false;
    if (m_bytesTaken != takenBefore && m_socket->bytesAvailable() > 0) {
        m_nextArrival.start();
    }
}

// Never from inside the operation that caused it (a write that meets a reset, a
// connect that the platform refuses at once): then from the event loop, and only
// while the link it belongs to is still the one this control holds.
void SocketControl::raise(void (SocketControl::*event)()) {
    if (!m_inOperation) {
        emit(this->*event)();
        return;
    }
    if (m_lateEvents.empty() || m_lateEventsLink != m_link) {
        m_lateEvents.clear();
        m_lateEventsLink = m_link;
    }
    m_lateEvents.push_back(event);
    m_raiseLateEvents.start();
}

void SocketControl::raiseLateEvents() {
    const std::vector<void (SocketControl::*)()> events = std::exchange(m_lateEvents, {});
    for (const auto event : events) {
        if (m_lateEventsLink != m_link) {
            return;
        }
        emit(this->*event)();
    }
}

void SocketControl::onDisconnected() {
    const bool byPeer = !m_closingLocally;
    m_closingLocally = false;
    if (byPeer) {
        raise(&SocketControl::closed);
    }
}

void SocketControl::onErrorOccurred() {
    // A failed attempt never reaches the connected state and emits no `disconnected`.
    if (m_connecting && !m_closingLocally) {
        m_connecting = false;
        raise(&SocketControl::closed);
    }
}
