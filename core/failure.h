#pragma once

#include <exception>
#include <utility>

/// Runs one step of an operation that goes on with its next step after a failure;
/// the failure is dropped without a word.
template <typename Step>
void skipOnFailure(Step&& step) noexcept {
    try {
        std::forward<Step>(step)();
    } catch (...) {
    }
}

void reportHandlerFailure(const char* handler, const std::exception* failure) noexcept;

/// Event handlers end here: a failure is written to standard error and never
/// reaches Qt's event loop.
template <typename Handler>
void guardHandler(const char* handler, Handler&& body) noexcept {
    try {
        std::forward<Handler>(body)();
    } catch (const std::exception& failure) {
        reportHandlerFailure(handler, &failure);
    } catch (...) {
        reportHandlerFailure(handler, nullptr);
    }
}
