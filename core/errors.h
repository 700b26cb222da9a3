#pragma once

#include <stdexcept>
#include <string>

class QLineEdit;

// Failures are raised; the operations that go on after a failing step catch them.
class BridgeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// A text or number that a conversion rule cannot take.
class ConversionError : public BridgeError {
public:
    using BridgeError::BridgeError;
};

/// A window field's text that its conversion rule cannot take; the window points
/// the operator at the field.
class FieldError : public ConversionError {
public:
    FieldError(QLineEdit* field, const std::string& what) : ConversionError(what), m_field(field) {}

    QLineEdit* field() const { return m_field; }

private:
    QLineEdit* m_field;
};

/// A socket operation that cannot be carried out.
class SocketError : public BridgeError {
public:
    using BridgeError::BridgeError;
};

/// A message that the wire format cannot carry.
class ProtocolError : public BridgeError {
public:
    using BridgeError::BridgeError;
};

/// A read or write that the settings store refuses.
class StoreError : public BridgeError {
public:
    using BridgeError::BridgeError;
};
