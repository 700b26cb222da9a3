#include "core/nested_scopes.h"

#include <utility>

NestedScopes::Scope::Scope(NestedScopes& scopes) : m_scopes(scopes) {
    ++m_scopes.m_depth;
}

NestedScopes::Scope::~Scope() {
    if (--m_scopes.m_depth == 0) {
        m_scopes.runWaiting();
    }
}

void NestedScopes::whenOutermostCloses(std::function<void()> action) {
    m_waiting.push_back(std::move(action));
    if (m_depth == 0) {
        runWaiting();
    }
}

// An action may open scopes of its own: what they leave waiting runs as they close.
void NestedScopes::runWaiting() {
    for (const std::function<void()>& action : std::exchange(m_waiting, {})) {
        action();
    }
}
