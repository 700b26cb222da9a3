#pragma once

#include "core/bridge_actions.h"
#include "core/bridge_state.h"
#include "core/event_log.h"
#include "core/nested_scopes.h"
#include "core/repeat_limiter.h"
#include "core/settings_store.h"
#include "host/host_connection.h"
#include "receiver/reading_assembler.h"
#include "receiver/sample_sender.h"

#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class FieldError;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class SocketControl;
class StoredSettingError;

/// The window's controls, named as designed.
struct VeskControls {
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLineEdit* txtIP = nullptr;
    QLineEdit* txtPort = nullptr;
    QLineEdit* txtUnoAddress = nullptr;
    QLineEdit* txtUnoPort = nullptr;
    QLineEdit* txtBW = nullptr;
    QLineEdit* txtLoss = nullptr;
    QCheckBox* chkdBm = nullptr;
    QPushButton* cmdGetDefaults = nullptr;
    QPushButton* cmdSave = nullptr;
    QPushButton* cmdApply = nullptr;
    QPushButton* cmdDisconnect = nullptr;
    QPushButton* cmdTest = nullptr;
    QLabel* LBLstatus = nullptr;
};

/// The bridge's one window: it owns the state record, the controls and every
/// operation. Each subsystem folder defines the methods that belong to it.
class VeskForm : public QWidget, private BridgeActions {
    Q_OBJECT

public:
    explicit VeskForm(std::unique_ptr<SettingsStore> store = std::make_unique<UserSettingsStore>(),
                      QWidget* parent = nullptr);
    ~VeskForm() override;

    /// The start-up, run before the window is first shown.
    void load();

    // The bridge's operations.
    /// Sends a text message to the host when a host connection is connected.
    void SendMsgToPlotwell(const std::string& text);
    void VeskInit() override;
    void GetParamsFromDisplay();
    void SaveDefaults();
    void LoadDefaults();
    void GetSendData(const std::string& text) override;
    void UpdateOptionsDisplay();

    // The host link's operations.
    void RestartListener();
    void DropHostConnection();

    const BridgeState& state() const { return m_state; }
    /// The elements of Socket1: 1, or 2 while a host connection exists.
    std::size_t socketCount() const { return Socket1.size(); }

    /// Runs at every yield just before the waiting events do, with the yield's place
    /// and how many handlers and yields are on the stack; lets a test make an event
    /// wait there.
    using YieldHook = std::function<void(YieldPoint where, int depth)>;
    void setYieldHook(YieldHook hook) { m_yieldHook = std::move(hook); }
    /// Acts as if `elapsed` had passed since a retry of the receiver link was scheduled:
    /// one that would fall due by then runs at the next turn of the event loop.
    void advanceReceiverRetry(std::chrono::seconds elapsed);
    /// Acts as if `elapsed` had passed since the last line of counts in the log: one
    /// that would fall due by then is written at the next turn of the event loop.
    void advanceCountsLine(std::chrono::seconds elapsed);

private:
    void buildControls();
    void wireEvents();
    /// Every event enters here: failures stop at this boundary, and host connections
    /// removed meanwhile are deleted only once no handler is left on the stack.
    void runHandler(const char* name, const std::function<void()>& body);
    /// A data arrival's handler. One that ran inside a yield ends that yield's turn of
    /// the event loop, which on Windows goes on while messages keep coming: a peer
    /// that floods cannot keep a yield, and every handler under it, for good.
    void runArrivalHandler(const char* name, const std::function<void()>& body);
    /// A connection request never nests inside a yield: it waits, and only the
    /// newest waiting one gets its turn.
    void onConnectionRequest(qintptr handle);
    void takeWaitingRequests();
    void takeConnectionRequest(qintptr handle);
    void refuseWaitingRequest();
    /// A click whose field text cannot be taken points the operator at that field.
    void runSettingsClick(const char* name, const std::function<void()>& reaction);
    /// UseDbm from the check box.
    void takeDbmSwitch();

    // Host link handlers.
    void AcceptHost(int index, qintptr handle);
    void ReadHostCommands(int index, int byteCount);
    void EndHostConnection(int index);
    void onDisconnectClick();
    /// The connection of element 1; raises when there is none.
    HostConnection& host();
    void createHostConnection();
    void removeHostConnection(HostEnd how);

    // Receiver link handlers.
    void onTestClick();
    void onReceiverConnected();
    void onReceiverClosed();
    void onReceiverData(int byteCount);
    /// With unoRetry set, a link that the peer closed or that could not be made is
    /// tried again after so many seconds.
    void scheduleReceiverRetry();
    void cancelReceiverRetry();
    void retryReceiverLink();
    /// Closes the link and connects it to UnoIP and UnoPort, each step through `run`.
    void reopenReceiverLink(const std::function<void(const std::function<void()>&)>& run);

    // What the log is told (vesk_form_event_log.cpp).
    void hostConnected(const QString& address);
    void hostGone(const QString& address, HostEnd how);
    void logReceiverUp();
    /// How the bridge ended a receiver link that was up.
    enum class ReceiverEnd { Disconnect, OpenedAnew };
    /// Only a link that was up goes down.
    void logReceiverDown(ReceiverEnd how);
    /// The link was closed by the plug-in or lost, or an attempt to make it failed.
    void logReceiverClosed();
    void logFailureLine(const QString& text);
    /// Where the listener listens, when that differs from the last line about it.
    void logListening();
    void logNotListening();
    void logHostMode(const char* by) override;
    void writeHostModeLine();
    /// The settings in force after `after` (a click or the start-up).
    void logSettings(const char* after);
    /// The hourly line of the samples sent and the readings received since the last one,
    /// and the quiet second after a line about the host's mode.
    void startLogTimers();
    void logCounts();
    void writeToLog(const QString& event);
    void writeToLogInOrder(const QString& event);

    /// What a failure line on the status line is about.
    enum class FailureCause { Listener, HostRefused, Field, StoredSetting, StoreRead, StoreWrite };
    /// Tells the operator what could not be done, in one line that fits the status line.
    void showFailureStatus(FailureCause cause, const QString& text);
    /// The stored key that stopped the load, with its text.
    void showStoredSettingFailure(const StoredSettingError& failure);
    /// A failure line still shown for one of `mended` gives way to what holds now.
    void showMended(std::initializer_list<FailureCause> mended, const QString& text);
    /// Whether a failure line for one of `causes` is still shown.
    bool failureShown(std::initializer_list<FailureCause> causes) const;
    /// What the listener does now takes the place of a line about it that still stands.
    void showListening();
    /// The field named in the failure gets the focus, and the status line says what it takes.
    void showFieldFailure(const FieldError& failure);
    /// A store that cannot be read is named on the status line and standard error.
    bool reportUnreadableStore();
    /// Whether the stored settings would load now without a failure.
    bool storedSettingsLoad();
    void setStatus(const std::string& text) override;
    void repaintStatus() override;
    std::string bandwidthText() override;
    bool hostConnectionExists() override;
    bool hostConnectionConnected() override;
    void writeToHost(const std::string& message) override;
    void writeSample(const std::string& message) override;
    HostAfterYield yieldToEvents(YieldPoint where) override;
    void writeWaitingSamplesLater() override;

    VeskControls m_ui;
    BridgeState m_state;
    std::unique_ptr<SettingsStore> m_store;
    // Element 0 listens for the whole run; element 1, when present, is the host connection.
    std::vector<SocketControl*> Socket1;
    SocketControl* SocketUno = nullptr;
    ReadingAssembler m_readings;
    // The connection whose socket is element 1 of Socket1, while that exists.
    HostConnection* m_host = nullptr;
    // Closes by a host's peer so far: a yield tells whether one came during it.
    int m_peerCloses = 0;
    SampleSender m_samples;
    // Fires at the event loop's next turn for the samples still waiting.
    QTimer m_waitingSamples;
    // Seconds between attempts to reopen the receiver link; 0: never.
    int m_unoRetrySeconds = 0;
    QTimer m_unoRetry;
    // Handlers and yields on the stack. What waits for the stack to empty (removed
    // host connections, a connection request) runs when the last one leaves.
    NestedScopes m_handlers;
    // Yields on the stack.
    int m_yieldDepth = 0;
    std::optional<qintptr> m_waitingRequest;
    bool m_takingWaitingRequests = false;
    YieldHook m_yieldHook;
    // The failure line last shown, while it may still stand on the status line.
    std::optional<FailureCause> m_failureCause;
    QString m_failureLine;
    // The line that said where the listener listens, while it may still stand.
    QString m_listeningLine;
    // Hosts and failures that a peer can repeat fast reach the log once a second.
    LimitedLines m_logLines{
        [](const std::string& line) { logEvent(QString::fromStdString(line)); }};
    // Since the last line of counts in the log.
    long long m_samplesSent = 0;
    long long m_readingsReceived = 0;
    QTimer m_countsLine;
    bool m_receiverLinkUp = false;
    QString m_listenerLogLine;
    // The host's mode as last logged (the bridge starts in push mode), and what set it last.
    bool m_pollModeLogged = false;
    const char* m_hostModeBy = "";
    QTimer m_hostModeQuiet;
    // An attempt that fails like the one before it is not logged again.
    QString m_receiverNotMadeLine;
};
