#pragma once

#include "support/loopback.h"

#include <QByteArrayList>
#include <QTcpServer>
#include <QTcpSocket>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

/// The receiver plug-in's side in a thread of its own: it writes while the window's
/// event loop is busy or blocked, as a plug-in in another process does.
class PluginThread {
public:
    /// Writes, each one write, `every` apart from the start of one to the next; with
    /// `lasting`, they go round again until that time has passed.
    struct Writes {
        QByteArrayList writes;
        std::chrono::microseconds every{0};
        std::chrono::milliseconds lasting{0};
    };

    explicit PluginThread(quint16 port) : m_thread([this, port] { run(port); }) {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_listening.has_value(); });
    }
    PluginThread(const PluginThread&) = delete;
    PluginThread& operator=(const PluginThread&) = delete;
    ~PluginThread() {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_ending = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }

    bool listening() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_listening.value_or(false);
    }
    /// Runs the event loop until the bridge's connection has been taken.
    [[nodiscard]] bool waitConnected() {
        return loopback::waitFor(
            [&] {
                const std::lock_guard<std::mutex> lock(m_mutex);
                return m_connected;
            },
            kWaitMs);
    }
    void send(Writes writes) {
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_queue.push_back(std::move(writes));
        }
        m_changed.notify_all();
    }
    /// Whether everything given to send has been written.
    bool idle() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_queue.empty() && !m_writing;
    }
    /// Blocks without running the event loop until everything given to send has been
    /// written: meanwhile the window handles nothing.
    [[nodiscard]] bool waitWrittenBlocked() {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                                  [&] { return m_queue.empty() && !m_writing; });
    }

private:
    static constexpr int kWaitMs = 30000;
    static constexpr int kSliceMs = 50;

    bool ending() {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_ending;
    }

    void run(quint16 port) {
        QTcpServer server;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_listening = server.listen(loopback::kAddress, port);
        }
        m_changed.notify_all();
        std::unique_ptr<QTcpSocket> connection;
        while (!connection && !ending()) {
            if (server.waitForNewConnection(kSliceMs)) {
                connection.reset(server.nextPendingConnection());
            }
        }
        if (!connection) {
            return;
        }
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_connected = true;
        }
        while (std::optional<Writes> next = nextWrites()) {
            write(*connection, *next);
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_writing = false;
            }
            m_changed.notify_all();
        }
    }

    std::optional<Writes> nextWrites() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [&] { return m_ending || !m_queue.empty(); });
        if (m_ending) {
            return std::nullopt;
        }
        Writes next = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        return next;
    }

    void write(QTcpSocket& connection, const Writes& writes) {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto due = start;
        const auto open = [&] { return connection.state() == QAbstractSocket::ConnectedState; };
        for (qsizetype i = 0; !writes.writes.empty() && open() && !ending(); ++i) {
            if (i == writes.writes.size()) {
                if (Clock::now() - start >= writes.lasting) {
                    return;
                }
                i = 0;
            }
            std::this_thread::sleep_until(due);
            due += writes.every;
            connection.write(writes.writes[i]);
            // In slices, so that the end of the test is not kept waiting.
            while (connection.bytesToWrite() > 0 && open() && !ending()) {
                connection.waitForBytesWritten(kSliceMs);
            }
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<bool> m_listening;
    bool m_connected = false;
    bool m_writing = false;
    bool m_ending = false;
    std::deque<Writes> m_queue;
    std::thread m_thread;
};
