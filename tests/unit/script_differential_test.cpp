// The fast interpreter against the plain reference one: random programs over locals, instance
// variables, arrays, strings, script calls, conditions and loops must give the same value or
// the same error (its whole text) both ways. The fast paths (values read in place, conditions
// decided without their value or inside their `if` or `for`, operators on operands read in
// place, local array elements and their indices, compound assignments, specialised operators,
// script calls run in place with their argument slots, returns and failures) are what this
// compares.

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "script/interpreter.h"
#include "script/scripts.h"
#include "tests/unit/script_fixture.h"

namespace kestrin {
namespace {

class ProgramMaker {
public:
    explicit ProgramMaker(uint32_t seed) : random_(seed) {}

    std::string Program() {
        std::string p = "var a, b, c, i, j, k, i1, i2, i3, j1, j2, j3, la, lim; a = " + Number() +
                        "; b = " + Number() + "; c = 'x'; i = 0; j = 0; k = 0; p = " + Number() +
                        "; q = 'y'; arr[0] = 1; arr[1] = 2; arr[2] = 3; la[1] = " + Number() +
                        "; la[2] = 'z'; la[1, 1] = " + Number() + "; argument0 = 0; argument1 = " + Number() +
                        ";\n";
        // A local that is never assigned: reading it in place must give up, not read garbage.
        if (Below(4) == 0) p = "var u; " + p;
        // The limit of some loops: a small number, a string or (unset) an error.
        static const char* limits[] = {"lim = 3;\n", "lim = 2.5;\n", "lim = 'x';\n", ""};
        p += limits[Below(std::size(limits))];
        const int count = 2 + Below(8);
        for (int n = 0; n < count; ++n) p += Statement(0);
        p += "return string(a) + '|' + string(b) + '|' + string(c) + '|' + string(p) + '|' + string(q) + '|' "
             "+ "
             "string(arr[0] + arr[1] + arr[2]) + '|' + string(k) + '|' + string(la[1]) + string(la[2]) + '|' "
             "+ "
             "string(la[1, 1]) + '|' + string(argument1);";
        return p;
    }

private:
    int Below(int n) { return static_cast<int>(random_() % static_cast<uint32_t>(n)); }

    std::string Number() {
        static const char* numbers[] = {"0", "1", "2", "-1", "0.5", "3", "10", "1000", "0.0000001", "-2.5"};
        return numbers[Below(std::size(numbers))];
    }

    std::string Operand() {
        static const char* operands[] = {"a",
                                         "b",
                                         "i",
                                         "j",
                                         "k",
                                         "p",
                                         "arr[1]",
                                         "arr[i mod 3]",
                                         "argument_count",
                                         "la[1]",
                                         "la[i mod 3]",
                                         "la[1, j mod 2]",
                                         "la[k]",
                                         "la[0, 1]",
                                         "la[j, k]",
                                         "la[k, j]",
                                         "argument0",
                                         "argument1",
                                         "u"};
        switch (Below(4)) {
        case 0:
            return Number();
        case 1:
            return Below(6) == 0 ? "c" : (Below(6) == 0 ? "q" : "'s'");
        default:
            return operands[Below(std::size(operands))];
        }
    }

    std::string Expression(int depth) {
        static const char* ops[] = {"+",  "-",  "*", "/",   "mod", "div", "<", "<=", "==",
                                    "!=", ">=", ">", "and", "or",  "xor", "&", "|",  "=="};
        if (depth > 2 || Below(3) == 0) return Operand();
        switch (Below(8)) {
        case 0:
            return "-" + Operand();
        case 1:
            return "!(" + Expression(depth + 1) + ")";
        case 2:
            return (Below(2) == 0 ? "scr_pick(" : "scr_mix(") + Expression(depth + 1) + ", " + Operand() +
                   ")";
        case 3:
            return "abs(" + Expression(depth + 1) + ")";
        case 4:
            if (Below(2) == 0) return Call(depth);
            [[fallthrough]];
        default:
            return "(" + Expression(depth + 1) + " " + ops[Below(std::size(ops))] + " " +
                   Expression(depth + 1) + ")";
        }
    }

    // A script call of zero to three arguments: recursive ones, ones that write their argument
    // slots, loop, exit, fail or give no value.
    std::string Call(int depth) {
        static const char* scripts[] = {"scr_down", "scr_kind", "scr_sum", "scr_none", "scr_pick"};
        std::string call = std::string(scripts[Below(std::size(scripts))]) + "(";
        const int count = Below(4);
        for (int n = 0; n < count; ++n)
            call += (n ? ", " : "") + (Below(3) == 0 ? Expression(depth + 1) : Operand());
        return call + ")";
    }

    std::string Condition() {
        static const char* compare[] = {"<", "<=", "==", "!=", ">=", ">"};
        static const char* join[] = {"and", "or", "xor"};
        std::string one = Operand() + " " + compare[Below(std::size(compare))] + " " + Operand();
        if (Below(3) == 0)
            one += std::string(" ") + join[Below(std::size(join))] + " " + Operand() + " " +
                   compare[Below(std::size(compare))] + " " + Operand();
        switch (Below(7)) {
        case 0:
            return Expression(1);
        case 1:
            // A bare operand as the whole condition.
            return Operand();
        default:
            return one;
        }
    }

    std::string Target() {
        static const char* targets[] = {"a",
                                        "b",
                                        "c",
                                        "k",
                                        "p",
                                        "q",
                                        "arr[j mod 3]",
                                        "la[j mod 3]",
                                        "la[i mod 2, 1]",
                                        "la[k]",
                                        "argument1",
                                        "la[j, k]",
                                        "la[k, 1]"};
        return targets[Below(std::size(targets))];
    }

    std::string Statement(int depth) {
        static const char* assigns[] = {" = ", " += ", " -= ", " *= "};
        const int kind = depth > 2 ? 0 : Below(7);
        switch (kind) {
        case 1:
            return "if (" + Condition() + ") {" + Statement(depth + 1) + "} else {" + Statement(depth + 1) +
                   "}\n";
        case 2: {
            // Each depth counts with its own local, so a nested loop cannot reset its outer one.
            const std::string n = "i" + std::to_string(depth + 1);
            static const char* steps[] = {" += 1", " += 2", " += 0.5", " = " /* + n + 1 */};
            const char* step = steps[Below(std::size(steps))];
            const std::string stepped = n + step + (step[1] == '=' ? n + " + 1" : "");
            // Against a constant or the local limit, which may be a string or unset.
            const std::string limit = Below(3) == 0 ? "lim" : std::to_string(Below(5));
            return "for (" + n + " = 0; " + n + (Below(2) ? " < " : " <= ") + limit + "; " + stepped +
                   ") {i = " + n + "; " + Statement(depth + 1) + "}\n";
        }
        case 3:
            // Bounded by its own counter whatever the condition does.
            {
                const std::string n = "j" + std::to_string(depth + 1);
                return n + " = 0; while (" + n + " < 4 and (" + Condition() + ")) { " + n +
                       " += 1; j = " + n + "; " + Statement(depth + 1) + "}\n";
            }
        case 4:
            return "repeat (" + std::to_string(Below(4)) + ") {" + Statement(depth + 1) + "}\n";
        case 5:
            if (Below(3) == 0) return Call(depth) + ";\n";
            return "if (" + Condition() + ") exit;\n";
        default:
            return Target() + assigns[Below(std::size(assigns))] + Expression(0) + ";\n";
        }
    }

    std::mt19937 random_;
};

class ScriptDifferential : public testing::ScriptTest {
protected:
    // The value, or the whole text of the error (with the scripts it passed through).
    std::string RunWith(bool reference, const std::string& program, bool checkArguments) {
        SetReferenceInterpreter(reference);
        SetCheckScriptArguments(checkArguments);
        EXPECT_TRUE(CompileScripts()) << LastCodeError();
        self->i_vars.Clear();
        GlobalsInit();
        CCode code(program, false);
        if (!code.Compile()) return "error: " + LastCodeError();
        RValue result;
        if (!RunCode(self, self, code, result)) return "error: " + LastCodeError();
        return testing::Show(result);
    }
};

TEST_F(ScriptDifferential, RandomProgramsRunAlikeBothWays) {
    AddScript("scr_pick", "if (argument0 < argument1) return argument0; return argument1 + argument0");
    AddScript("scr_mix",
              "if (argument0 and argument1 >= 1 or argument1) return argument0 * 2 - argument1 / argument0; "
              "return 1 - argument1");
    // Recursion with one argument or two, argument slots written, a local compared in `if`.
    AddScript("scr_down", "var d; d = argument0; if (d < 1) return argument_count; if (d > 4) d = 4; "
                          "argument0 = d - 1; if (argument1 == 2) exit; "
                          "return scr_down(argument0) + scr_down(argument0 - 1, argument1) * 2;");
    // Every kind of value back: a string, a real, a local array element, nothing (exit), or
    // an error in the callee (a string compared with a real, an unknown variable).
    AddScript("scr_kind", "var t; t[1] = argument1; if (argument0 > 1) return 's' + string(argument0); "
                          "if (argument0 < 0) exit; if (argument0 == 0) return t[argument0 + 1]; "
                          "if (argument1 == 'x') return nowhere; return argument0 + argument1;");
    // A loop bounded by a local, an exit inside it, and a value left by the last statement.
    AddScript("scr_sum",
              "var t, n, m; m = argument0; t = 0; for (n = 0; n < m; n += 1) { t += n + argument1; "
              "if (n >= 9) exit; } t = t * 2;");
    AddScript("scr_none", "argument2 = argument0; arr[argument_count] = argument1;");
    ProgramMaker maker(2026);
    int errors = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string program = maker.Program();
        // The argument-count check reports after the call ran, in one of every four rounds.
        const bool check = round % 4 == 3;
        const std::string fast = RunWith(false, program, check);
        const std::string plain = RunWith(true, program, check);
        ASSERT_EQ(fast, plain) << program;
        errors += fast.starts_with("error: ");
    }
    SetReferenceInterpreter(false);
    SetCheckScriptArguments(false);
    // Both outcomes are exercised: programs that finish and programs that fail.
    EXPECT_GT(errors, 100);
    EXPECT_LT(errors, 2900);
}

} // namespace
} // namespace kestrin
