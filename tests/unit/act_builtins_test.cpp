// The built-ins the action library calls are found once, when the families register: every
// one of them exists under its name, and a misspelt one stops registration with its name
// instead of making an action silently do nothing.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/action_builtins.h"
#include "script/builtin_ref.h"
#include "script/registry.h"

namespace kestrin {
namespace {

TEST(ActionBuiltins, EveryCalledBuiltinIsRegisteredUnderItsName) {
    ResolveActionBuiltins();
#define KESTRIN_CHECK_REF(name)                                                                              \
    ASSERT_NE(FunctionAt(action::fn::name.index), nullptr) << #name;                                       \
    EXPECT_EQ(FunctionAt(action::fn::name.index)->f_name, #name);
    KESTRIN_ACTION_BUILTINS(KESTRIN_CHECK_REF)
#undef KESTRIN_CHECK_REF
}

TEST(ActionBuiltins, AnUnknownNameIsReportedAndNeverCalled) {
    BuiltinRef known{"sprite_exists"};
    BuiltinRef misspelt{"action_wrapp"};
    BuiltinRef* const refs[] = {&known, &misspelt};
    EXPECT_EQ(ResolveBuiltinRefs(refs), std::vector<std::string>{"action_wrapp"});
    EXPECT_EQ(FunctionAt(known.index)->f_name, "sprite_exists");
    EXPECT_EQ(misspelt.index, -1);
    RValue result(7.0);
    EXPECT_FALSE(CallBuiltin(misspelt, nullptr, nullptr, {}, &result));
    EXPECT_EQ(result.val(), 7.0);
    EXPECT_TRUE(CallBuiltin(known, nullptr, nullptr, {RValue(-1.0)}, &result));
    EXPECT_EQ(result.val(), 0.0);
}

TEST(ActionBuiltinsDeathTest, RegistrationStopsOnAMissingBuiltin) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string_view name = action::fn::draw_text.name;
    action::fn::draw_text.name = "draw_textt";
    EXPECT_DEATH(ResolveActionBuiltins(), "not registered: draw_textt");
    action::fn::draw_text.name = name;
    ResolveActionBuiltins();
}

} // namespace
} // namespace kestrin
