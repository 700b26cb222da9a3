#pragma once

#include <stdexcept>
#include <string>
#include <utility>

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
/// the operator at the field, found by its object name, and shows the status line
/// that says what it takes (a format for the field's name).
class FieldError : public ConversionError {
public:
    FieldError(std::string field, const char* notTakenLine, const std::string& what)
        : ConversionError(what), m_field(std::move(field)), m_notTakenLine(notTakenLine) {}

    const std::string& field() const { return m_field; }
    const char* notTakenLine() const { return m_notTakenLine; }

private:
    std::string m_field;
    const char* m_notTakenLine;
};

/// A stored setting whose text its conversion rule cannot take.
class StoredSettingError : public ConversionError {
public:
    StoredSettingError(const std::string& key, const std::string& text, const std::string& what)
        : ConversionError("stored " + key + " \"" + text + "\": " + what),
          m_key(key),
          m_text(text) {}

    const std::string& key() const { return m_key; }
    /// As stored, in UTF-8.
    const std::string& text() const { return m_text; }

private:
    std::string m_key;
    std::string m_text;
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
