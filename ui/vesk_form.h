#pragma once

#include "core/bridge_actions.h"
#include "core/bridge_state.h"
#include "core/settings_store.h"
#include "host/command_reader.h"
#include "receiver/sample_sender.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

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

    /// Executes the host's commands in a delivery of bytes from the host connection.
    void ReadHostCommands(const std::string& delivery);

    const BridgeState& state() const { return m_state; }

private:
    void buildControls();
    void wireSettingsEvents();
    /// A click whose field text cannot be taken points the operator at that field.
    void runSettingsClick(const char* name, const std::function<void()>& reaction);
    /// UseDbm from the check box.
    void takeDbmSwitch();

    void setStatus(const std::string& text) override;
    void repaintStatus() override;
    std::string bandwidthText() override;
    bool hostConnectionExists() override;
    bool hostConnectionConnected() override;
    void writeToHost(const std::string& message) override;
    void yieldToEvents() override;

    VeskControls m_ui;
    BridgeState m_state;
    std::unique_ptr<SettingsStore> m_store;
    CommandReader m_hostCommands;
    SampleSender m_samples;
};
