/*
 * Builds the bridge window from the control table, connects its widgets, sockets and timers to
 * their handlers, and keeps those handlers in order when they overlap. The events wired here run
 * through runHandler, which counts them in m_handlers and contains their failures; a connection
 * request first waits in m_waitingRequest until the outermost handler has closed. A handler may
 * call yieldToEvents, which lets other events run inside it, so the form's state can change across
 * that call. Controls and sockets must exist before wireEvents connects them.
 */
#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"
#include "core/status_texts.h"
#include "platform/socket_control.h"
#include "ui/control_table.h"

#include <QAbstractEventDispatcher>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

QWidget* createControl(const ControlDesign& design, QWidget* parent) {
    const QString text = QString::fromLatin1(design.text);
    switch (design.kind) {
        case ControlKind::Label:
        case ControlKind::StatusLine: {
            auto* label = new QLabel(text, parent);
            // A peer's text is shown as it is, never taken as markup.
            label->setTextFormat(Qt::PlainText);
            return label;
        }
        case ControlKind::TextField: {
            auto* field = new QLineEdit(parent);
            // The bridge sets no length limit; Qt's default would cut a stored text short.
            field->setMaxLength(std::numeric_limits<int>::max());
            // Set after the limit is raised, because setText cuts the text to the limit in force
            // at that moment.
            field->setText(text);
            return field;
        }
        case ControlKind::Button:
            return new QPushButton(text, parent);
        case ControlKind::CheckBox:
            return new QCheckBox(text, parent);
    }
    // Reached only by a kind without a case above. buildControls uses the result unchecked, so a
    // new ControlKind needs its case here.
    return nullptr;
}

// The geometry was laid out for a small dialog font; this one shows every caption whole.
QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSizeF(kFontPointSize);
    return font;
}

// Fills one member of m_ui with the direct child that has this object name and the member's own
// type. buildControls must have named the children first.
template <typename Control>
void bind(QWidget* form, Control*& member, const char* name) {
    member = form->findChild<Control*>(QString::fromLatin1(name), Qt::FindDirectChildrenOnly);
    Q_ASSERT(member != nullptr);
}

}  // namespace

VeskForm::VeskForm(std::unique_ptr<SettingsStore> store, QWidget* parent)
    : QWidget(parent), m_store(std::move(store)) {
    setWindowTitle(QString::fromLatin1(kWindowCaption));
    // 4290 x 4560 twips give a window of 286 x 304 pixels.
    setFixedSize(kClientWidthTwips / kTwipsPerPixel, kClientHeightTwips / kTwipsPerPixel);
    setFont(windowFont());
    buildControls();
    Socket1.push_back(new SocketControl(SocketControl::Kind::Listener, this));
    SocketUno = new SocketControl(SocketControl::Kind::Connection, this);
    // Each delivery of readings makes one sample and one repaint: under a backlog the
    // receiver link takes all that one read can, so that a repaint stands for 32 KiB
    // of readings rather than 4 KiB.
    SocketUno->setMaxArrival(SocketControl::kLargestArrival);
    wireEvents();
}

// The guard matters here, since an exception leaving a destructor would end the program.
VeskForm::~VeskForm() {
    // A change of the host's mode still waiting for its quiet second is told now.
    guardHandler("host mode line", [&] { writeHostModeLine(); });
}

void VeskForm::buildControls() {
    // Pointers into kControlTable, which lasts for the whole run; the table itself keeps its
    // order.
    std::vector<const ControlDesign*> byTabPlace;
    for (const ControlDesign& design : kControlTable) {
        QWidget* control = createControl(design, this);
        control->setObjectName(QString::fromLatin1(design.name));
        control->move(design.left / kTwipsPerPixel, design.top / kTwipsPerPixel);
        control->setFixedSize(design.width / kTwipsPerPixel, design.height / kTwipsPerPixel);
        if (design.toolTip != nullptr) {
            control->setToolTip(QString::fromLatin1(design.toolTip));
        }
        if (design.accessibleName != nullptr) {
            control->setAccessibleName(QString::fromLatin1(design.accessibleName));
        }
        byTabPlace.push_back(&design);
    }
    std::sort(
        byTabPlace.begin(), byTabPlace.end(),
        [](const ControlDesign* a, const ControlDesign* b) { return a->tabPlace < b->tabPlace; });
    QWidget* previous = nullptr;
    for (const ControlDesign* design : byTabPlace) {
        auto* control = findChild<QWidget*>(QString::fromLatin1(design->name));
        // Labels take no focus and drop out of the chain: txtIP (0) is followed by txtPort (2) and
        // then cmdGetDefaults (5), past the labels at 1 and 3 and the status line at 4.
        if (control->focusPolicy() == Qt::NoFocus) {
            continue;
        }
        if (previous != nullptr) {
            setTabOrder(previous, control);
        }
        previous = control;
    }

    bind(this, m_ui.Label1, "Label1");
    bind(this, m_ui.Label2, "Label2");
    bind(this, m_ui.Label3, "Label3");
    bind(this, m_ui.Label4, "Label4");
    bind(this, m_ui.Label5, "Label5");
    bind(this, m_ui.Label6, "Label6");
    bind(this, m_ui.Label7, "Label7");
    bind(this, m_ui.Label8, "Label8");
    bind(this, m_ui.txtIP, "txtIP");
    bind(this, m_ui.txtPort, "txtPort");
    bind(this, m_ui.txtUnoAddress, "txtUnoAddress");
    bind(this, m_ui.txtUnoPort, "txtUnoPort");
    bind(this, m_ui.txtBW, "txtBW");
    bind(this, m_ui.txtLoss, "txtLoss");
    bind(this, m_ui.chkdBm, "chkdBm");
    bind(this, m_ui.cmdGetDefaults, "cmdGetDefaults");
    bind(this, m_ui.cmdSave, "cmdSave");
    bind(this, m_ui.cmdApply, "cmdApply");
    bind(this, m_ui.cmdDisconnect, "cmdDisconnect");
    bind(this, m_ui.cmdTest, "cmdTest");
    bind(this, m_ui.LBLstatus, "LBLstatus");
    // The window is not shown yet; the field receives the focus once the window becomes active.
    m_ui.txtIP->setFocus();
}

void VeskForm::wireEvents() {
    connect(Socket1[0], &SocketControl::connectionRequest, this,
            [this](qintptr handle) { onConnectionRequest(handle); });
    connect(SocketUno, &SocketControl::connected, this,
            [this] { runHandler("receiver connected", [&] { onReceiverConnected(); }); });
    connect(SocketUno, &SocketControl::closed, this,
            [this] { runHandler("receiver closed", [&] { onReceiverClosed(); }); });
    connect(SocketUno, &SocketControl::dataArrival, this, [this](int byteCount) {
        runArrivalHandler("receiver data arrival", [&] { onReceiverData(byteCount); });
    });
    // Fires once per start, so each further attempt has to be scheduled anew.
    m_unoRetry.setSingleShot(true);
    connect(&m_unoRetry, &QTimer::timeout, this,
            [this] { runHandler("receiver retry", [&] { retryReceiverLink(); }); });
    connect(m_ui.cmdTest, &QPushButton::clicked, this,
            [this] { runHandler("Test click", [&] { onTestClick(); }); });
    connect(m_ui.cmdDisconnect, &QPushButton::clicked, this,
            [this] { runHandler("Disconnect click", [&] { onDisconnectClick(); }); });
    const struct {
        QPushButton* button;
        const char* name;
        std::function<void()> reaction;
    } clicks[] = {
        {m_ui.cmdApply, "Apply click", [this] { GetParamsFromDisplay(); }},
        {m_ui.cmdSave, "Save Defaults click",
         [this] {
             // A FieldError raised here skips SaveDefaults, so refused field texts do not lead to
             // a save.
             GetParamsFromDisplay();
             SaveDefaults();
         }},
        {m_ui.cmdGetDefaults, "Get Defaults click",
         [this] {
             LoadDefaults();
             UpdateOptionsDisplay();
         }},
    };
    // Name and reaction are copied into each lambda because the clicks array ends with this
    // method, while the connections live on.
    for (const auto& click : clicks) {
        connect(click.button, &QPushButton::clicked, this,
                [this, name = click.name, reaction = click.reaction] {
                    runSettingsClick(name, reaction);
                });
    }
    m_waitingSamples.setSingleShot(true);
    m_waitingSamples.setInterval(0);
    connect(&m_waitingSamples, &QTimer::timeout, this,
            [this] { runHandler("waiting samples", [&] { m_samples.writeWaiting(*this); }); });
    // clicked comes from the user's click and not from setChecked, so code that sets the box does
    // not enter this handler.
    connect(m_ui.chkdBm, &QCheckBox::clicked, this,
            [this] { runHandler("Use dBm click", [&] { takeDbmSwitch(); }); });
    startLogTimers();
}

// Catches a FieldError inside the handler, where the field can still be pointed out; other
// failures go on to runHandler's guard. The settings are logged in either case.
void VeskForm::runSettingsClick(const char* name, const std::function<void()>& reaction) {
    runHandler(name, [&] {
        try {
            reaction();
        } catch (const FieldError& failure) {
            showFieldFailure(failure);
        }
    });
    // Whatever the click got through, what is in force now.
    guardHandler("settings line", [&] { logSettings(name); });
}

// The scope opens before the guard and closes after it, so a failure of the body has been dealt
// with by the time the work waiting for an empty stack may run.
void VeskForm::runHandler(const char* name, const std::function<void()>& body) {
    const NestedScopes::Scope handler(m_handlers);
    guardHandler(name, body);
}

void VeskForm::runArrivalHandler(const char* name, const std::function<void()>& body) {
    const bool insideYield = m_yieldDepth > 0;
    runHandler(name, body);
    // Outside a yield there is no nested turn to end, and the event loop is left alone.
    if (insideYield) {
        QAbstractEventDispatcher::instance()->interrupt();
    }
}

void VeskForm::onConnectionRequest(qintptr handle) {
    // Read before refuseWaitingRequest empties the slot. If A, B and C arrive during one yield, A
    // and B are refused, C stays, and only A registers the callback, which later finds C.
    const bool oneWaited = m_waitingRequest.has_value();
    // A newer request supersedes the one that waited before it.
    refuseWaitingRequest();
    m_waitingRequest = handle;
    if (!oneWaited) {
        m_handlers.whenOutermostCloses([this] { takeWaitingRequests(); });
    }
}

// One request at a time, in a loop rather than nested: a storm cannot grow the stack.
void VeskForm::takeWaitingRequests() {
    // A request that arrives while another is being taken registers a callback of its own, which
    // can run when that handler's scope closes. It returns here, and the loop below picks the
    // request up.
    if (m_takingWaitingRequests) {
        return;
    }
    m_takingWaitingRequests = true;
    while (m_waitingRequest) {
        const qintptr handle = *m_waitingRequest;
        // Emptied before the request is taken: otherwise a newer one arriving meanwhile would
        // refuse the handle in use.
        m_waitingRequest.reset();
        takeConnectionRequest(handle);
    }
    m_takingWaitingRequests = false;
}

void VeskForm::takeConnectionRequest(qintptr handle) {
    runHandler("host connection request", [&] { AcceptHost(0, handle); });
    // A request that was not taken is closed rather than left hanging.
    SocketControl::refuseConnection(handle);
}

void VeskForm::refuseWaitingRequest() {
    if (m_waitingRequest) {
        SocketControl::refuseConnection(*m_waitingRequest);
        m_waitingRequest.reset();
    }
}

// Each byte becomes one character, and the explicit size keeps a zero byte from ending the text
// early.
void VeskForm::setStatus(const std::string& text) {
    m_ui.LBLstatus->setText(QString::fromLatin1(text.data(), static_cast<int>(text.size())));
}

// setText only schedules a paint; repaint draws at once, even when the running handler does not
// return to the event loop for a while.
void VeskForm::repaintStatus() {
    m_ui.LBLstatus->repaint();
}

// Runs the waiting events in the middle of a handler and reports whether the host's peer closed
// meanwhile. Callers must not rely on a host connection they looked up before the call.
HostAfterYield VeskForm::yieldToEvents(YieldPoint where) {
    // A count rather than a flag, so nested yields can each compare with their own starting value.
    const int peerClosesBefore = m_peerCloses;
    {
        const NestedScopes::Scope yield(m_handlers);
        // Restores the former depth when the block ends, also when an exception leaves it.
        const QScopedValueRollback<int> inYield(m_yieldDepth, m_yieldDepth + 1);
        if (m_yieldHook) {
            m_yieldHook(where, m_handlers.depth());
        }
        QCoreApplication::processEvents();
    }
    return m_peerCloses != peerClosesBefore ? HostAfterYield::ClosedByPeer
                                            : HostAfterYield::NotClosedByPeer;
}

// Starting a timer that is already running restarts it, so several calls within one turn lead to a
// single writeWaiting.
void VeskForm::writeWaitingSamplesLater() {
    m_waitingSamples.start();
}
