/*
 * Checks when actions handed to NestedScopes run: at once if no scope is open, otherwise in the
 * order given when the outermost scope closes.
 */
#include "core/nested_scopes.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Log = std::vector<std::string>;

TEST(NestedScopes, WhatWaitsRunsOnceTheOutermostScopeCloses) {
    NestedScopes scopes;
    Log log;
    scopes.whenOutermostCloses([&] { log.emplace_back("no scope open"); });
    EXPECT_EQ(log, Log{"no scope open"});
    {
        const NestedScopes::Scope outer(scopes);
        scopes.whenOutermostCloses([&] { log.emplace_back("first"); });
        {
            const NestedScopes::Scope inner(scopes);
            EXPECT_EQ(scopes.depth(), 2);
            scopes.whenOutermostCloses([&] { log.emplace_back("second"); });
        }
        // The depth has gone from 2 to 1, which is not yet the outermost close, so both actions
        // still wait.
        EXPECT_EQ(log, Log{"no scope open"});
    }
    EXPECT_EQ(log, (Log{"no scope open", "first", "second"}));
    EXPECT_EQ(scopes.depth(), 0);
}

// A waiting action that opens a scope, as a handler taken after the others does: what
// waits for that scope runs as it closes, once.
TEST(NestedScopes, AnActionsOwnScopesReleaseWhatWaitsForThem) {
    NestedScopes scopes;
    Log log;
    // The optional lets reset() close the scope at a chosen point, before the log is compared.
    std::optional<NestedScopes::Scope> outer(std::in_place, scopes);
    scopes.whenOutermostCloses([&] {
        const NestedScopes::Scope handler(scopes);
        scopes.whenOutermostCloses([&] { log.emplace_back("after the handler"); });
        log.emplace_back("handler");
    });
    scopes.whenOutermostCloses([&] { log.emplace_back("last"); });
    outer.reset();
    // "last" was queued earlier, yet the handler's own action runs ahead of it, because it belongs
    // to the handler's scope.
    EXPECT_EQ(log, (Log{"handler", "after the handler", "last"}));
}

}  // namespace
