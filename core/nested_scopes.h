#pragma once

#include <functional>
#include <vector>

/// Scopes that nest, as handlers do that a yield lets run inside others. What must
/// not happen while any of them is open waits until the outermost one closes.
class NestedScopes {
public:
    class Scope {
    public:
        explicit Scope(NestedScopes& scopes);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        NestedScopes& m_scopes;
    };

    /// Scopes open now.
    int depth() const { return m_depth; }
    /// Runs `action` at once when no scope is open, else when the outermost one closes,
    /// after those that waited before it. An action must not throw.
    void whenOutermostCloses(std::function<void()> action);

private:
    void runWaiting();

    int m_depth = 0;
    std::vector<std::function<void()>> m_waiting;
};
