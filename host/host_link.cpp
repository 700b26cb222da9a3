#include "ui/vesk_form.h"

#include "core/errors.h"
#include "core/failure.h"

void VeskForm::SendMsgToPlotwell(const std::string& text) { ::SendMsgToPlotwell(text, *this); }

void VeskForm::ReadHostCommands(const std::string& delivery) {
    guardHandler("host data arrival",
                 [&] { m_hostCommands.ReadHostCommands(delivery, m_state, *this); });
}

bool VeskForm::hostConnectionExists() { return false; }

bool VeskForm::hostConnectionConnected() { return false; }

void VeskForm::writeToHost(const std::string&) {
    throw SocketError("no host connection");
}

// Stand-ins until the host listener lands.
void VeskForm::RestartListener() {}

void VeskForm::DropHostConnection() {}
