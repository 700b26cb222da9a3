#pragma once

#include <stdexcept>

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
