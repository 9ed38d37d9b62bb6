// Standard routines: each case is an expression of type string and the text it must give.
#include "scripttest.h"

namespace medorin::pgx::test {
namespace {

struct Case {
    const char* expr;
    const char* expected;
};

QString evalText(const char* expr) {
    return runScript(QStringLiteral("function TestFunction: string;\nbegin\n  Result := %1;\nend;\nbegin\nend.").arg(QString::fromUtf8(expr)));
}

void check(const Case* begin, const Case* end) {
    for (const Case* c = begin; c != end; ++c) {
        SCOPED_TRACE(c->expr);
        EXPECT_EQ(evalText(c->expr), QStringLiteral("ok:") + QString::fromUtf8(c->expected));
    }
}

TEST_F(ScriptTest, RoundIsBankersAndTruncFamily) {
    const Case cases[] = {
        {"IntToStr(Round(0.5)) + IntToStr(Round(1.5)) + IntToStr(Round(2.5)) + IntToStr(Round(-2.5)) + IntToStr(Round(2.6))", "022-23"},
        {"IntToStr(Trunc(-3.7)) + ' ' + IntToStr(Ceil(-3.7)) + ' ' + IntToStr(Floor(-3.2))", "-3 -3 -4"},
        {"FloatToStr(Int(-3.7)) + ' ' + FloatToStr(Frac(3.75))", "-3 0,75"},
        {"IntToStr(Abs(-5)) + FloatToStr(Abs(-2.5)) + IntToStr(Sqr(7)) + FloatToStr(Sqr(1.5))", "52,5492,25"},
        {"FloatToStr(Sqrt(2))", "1,4142135623731"},
        {"FloatToStr(Exp(1)) + ' ' + FloatToStr(Ln(100) / Ln(10)) + ' ' + FloatToStr(Power(2, 10))", "2,71828182845905 2 1024"},
        {"IntToStr(Min(3, 8)) + FloatToStr(Max(2, 2.5)) + IntToStr(Max(-1, -7))", "32,5-1"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ScriptTest, FormatAndFormatFloatUseTheDecimalSeparator) {
    const Case cases[] = {
        {"Format('%d|%5d|%-5d|%.3d', [42, 42, 42, 7])", "42|   42|42   |007"},
        {"Format('%f|%.1f|%8.3f|%.0f', [3.14159, 2.25, -1.5, 2.5])", "3,14|2,3|  -1,500|3"},
        {"Format('%.2f', [0.125])", "0,13"},
        {"Format('%s=%s; %%; %x', ['a', 'bc', 255])", "a=bc; %; FF"},
        {"Format('%e', [1234.5])", "1,23450000000000E+003"},
        {"Format('%n', [1234567.891])", "1 234 567,89"},
        {"Format('%1:s %0:s', ['a', 'b'])", "b a"},
        {"FormatFloat('0.00', 3.14159) + '|' + FormatFloat('#.##', 2.5) + '|' + FormatFloat('0', 2.5)", "3,14|2,5|3"},
        {"FormatFloat('#,##0.0', 1234567.25) + '|' + FormatFloat('000', 7) + '|' + FormatFloat('0.###', 1)", "1 234 567,3|007|1"},
        {"FormatFloat('0.00 мг', 12.345) + '|' + FormatFloat('0.0;(0.0)', -4.25)", "12,35 мг|(4,3)"},
        {"FormatFloat('0.00E+00', 12345.678)", "1,23E+04"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ScriptTest, TextRoutines) {
    const Case cases[] = {
        {"Copy('генотип', 2, 3) + '|' + Copy('abc', 0, 2) + '|' + Copy('abc', 3, 100) + '|' + Copy('abc', 5, 1)", "ено|ab|c|"},
        {"IntToStr(Pos('G', 'AAGG')) + IntToStr(Pos('x', 'AAGG')) + IntToStr(Length('Ж2'))", "302"},
        {"UpperCase('cyp2c9 вариант') + LowerCase('ABC')", "CYP2C9 ВАРИАНТabc"},
        {"'[' + Trim('  a b '#9) + '][' + TrimLeft('  x ') + '][' + TrimRight(' y  ') + ']'", "[a b][x ][ y]"},
        {"StringReplace('a-b-c', '-', '+', [rfReplaceAll]) + StringReplace('a-b-c', '-', '', []) + StringReplace('AbA', 'a', 'x', [rfReplaceAll, rfIgnoreCase])", "a+b+cab-cxbx"},
        {"IntToStr(StrToInt(' 12')) + IntToStr(StrToIntDef('1,5', -1)) + IntToStr(StrToInt('$1F'))", "12-131"},
        {"FloatToStr(StrToFloat('2,5') * 2) + FloatToStr(StrToFloatDef('2.5', 0))", "50"},
        {"FloatToStr(1E20) + ' ' + FloatToStr(0.00001) + ' ' + FloatToStr(-0.1)", "1E20 1E-5 -0,1"},
        {"StringOfChar('*', 3) + IntToHex(255, 4) + Chr(1046)", "***00FFЖ"},
    };
    check(std::begin(cases), std::end(cases));
}

TEST_F(ScriptTest, VarRoutinesChangeTheirArguments) {
    EXPECT_EQ(runScript(QStringLiteral(
                  "function TestFunction: string;\nvar s: string; i: Integer; c: Char;\nbegin\n"
                  "  s := 'abcdef'; Delete(s, 2, 3); Insert('XY', s, 2); i := 5; Inc(i); Inc(i, 10); Dec(i, 2); c := 'a'; Inc(c);\n"
                  "  Result := s + IntToStr(i) + c + Chr(Ord(Succ('a'))) + IntToStr(Pred(10));\nend;\nbegin end.")),
              QStringLiteral("ok:aXYef14bb9"));
}

} // namespace
} // namespace medorin::pgx::test
