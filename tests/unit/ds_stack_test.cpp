// Stacks: order of values, empty results and the stored text.

#include "script/ds_stack.h"
#include "tests/unit/ds_fixture.h"

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// An empty stack answers a pop or a top with the real 0, not with an error. The test ends by
// checking that none of these calls raised an error.
TEST_F(DsTest, StackPushPopTopAndEmpty) {
    const RValue s = Call("ds_stack_create", {});
    EXPECT_EQ(Real("ds_stack_empty", {s}), 1);
    EXPECT_EQ(Text("ds_stack_pop", {s}), "0");
    EXPECT_EQ(Text("ds_stack_top", {s}), "0");
    Call("ds_stack_push", {s, R(1)});
    Call("ds_stack_push", {s, S("two")});
    Call("ds_stack_push", {s, R(3)});
    EXPECT_EQ(Real("ds_stack_size", {s}), 3);
    EXPECT_EQ(Real("ds_stack_empty", {s}), 0);
    EXPECT_EQ(Text("ds_stack_top", {s}), "3");
    EXPECT_EQ(Text("ds_stack_pop", {s}), "3");
    EXPECT_EQ(Text("ds_stack_pop", {s}), "\"two\"");
    EXPECT_EQ(Real("ds_stack_size", {s}), 1);
    Call("ds_stack_clear", {s});
    EXPECT_EQ(Real("ds_stack_size", {s}), 0);
    EXPECT_TRUE(errors().empty());
}

// The text is a header with kind 101 and the count, then each value from the bottom up: a kind
// word, 0 for a real. For a real the kind word is followed by its eight bytes, so 1.0 gives
// 000000000000F03F. A string has kind 1, eight zero bytes, its length 2 and its bytes.
TEST_F(DsTest, StackTextIsBottomFirst) {
    const RValue s = Call("ds_stack_create", {});
    EXPECT_EQ(Call("ds_stack_write", {s}).str(), "6500000000000000");
    Call("ds_stack_push", {s, R(1)});
    Call("ds_stack_push", {s, S("ab")});
    const std::string expected = HexInt(101) + HexInt(2) + "00000000" + "000000000000F03F" + "00000000" +
                                 "01000000" + "0000000000000000" + "02000000" + "6162";
    const RValue text = Call("ds_stack_write", {s});
    EXPECT_TRUE(text.IsString());
    EXPECT_EQ(text.str(), expected);

    const RValue t = Call("ds_stack_create", {});
    Call("ds_stack_push", {t, R(99)});
    // Reading replaces what the stack held: the 99 pushed before is gone, the size is 2, and pops
    // come back top first.
    Call("ds_stack_read", {t, text});
    EXPECT_EQ(Real("ds_stack_size", {t}), 2);
    EXPECT_EQ(Text("ds_stack_pop", {t}), "\"ab\"");
    EXPECT_EQ(Text("ds_stack_pop", {t}), "1");
}

} // namespace
