// The formula language: each case is a TestFunction (with optional declarations before it)
// and the text it must return.
#include "scripttest.h"

namespace medorin::pgx::test {
namespace {

struct Case {
    const char* name;
    const char* decls;
    const char* body; // var section and begin..end; of TestFunction: string
    const char* expected;
};

// A body may bring its own main block after "//main:"; otherwise the main block is empty.
QString program(const Case& c) {
    QString body = QString::fromUtf8(c.body);
    QString main = QStringLiteral("begin\nend.");
    if (const qsizetype at = body.indexOf(QStringLiteral("//main:")); at >= 0) {
        main = body.mid(at + 7);
        body.truncate(at);
    }
    return QString::fromUtf8(c.decls) + QStringLiteral("\nfunction TestFunction: string;\n") + body + u'\n' + main;
}

const Case kLanguage[] = {
    {"precedence", "", "begin Result := IntToStr(2 + 3 * 4 - 10 div 3 + 7 mod 4 - -2); end;", "16"},
    {"div mod truncate toward zero", "", "begin Result := IntToStr(-7 div 2) + ' ' + IntToStr(-7 mod 2) + ' ' + IntToStr(7 mod -2); end;", "-3 -1 1"},
    {"real division and mixing", "", "var d: Double; begin d := 7 / 2 + 1; Result := FloatToStr(d) + ' ' + FloatToStr(1 / 3); end;", "4,5 0,333333333333333"},
    {"bitwise and shifts", "", "begin Result := IntToStr((12 and 10) or (1 shl 4) xor 3) + ' ' + IntToStr(256 shr 3) + ' ' + IntToStr(not 0); end;", "27 32 -1"},
    {"boolean short circuit", "", "var a: array[1..2] of Integer; i: Integer; begin i := 5; if (i <= 2) and (a[i] = 0) then Result := 'bad' else Result := 'ok'; if (i > 2) or (a[i] = 0) then Result := Result + '!'; end;", "ok!"},
    {"boolean operators and order", "", "var a, b: Boolean; begin a := True; b := False; if (a xor b) and not b and (b < a) and (a <> b) then Result := 'yes' else Result := 'no'; end;", "yes"},
    {"comments and literals", "", "begin { brace } (* paren *) // line\n Result := 'It''s'#65#$42 + #13#10 + 'x'; end;", "It'sAB\r\nx"},
    {"string indexing and assignment", "", "var s: string; begin s := 'abc'; s[2] := 'X'; Result := s + s[3] + IntToStr(Length(s)); end;", "aXcc3"},
    {"char arithmetic", "", "var c: Char; s: string; begin for c := 'a' to 'e' do s := s + c; Result := s + Chr(Ord('A') + 2) + UpperCase('q'); end;", "abcdeCQ"},
    {"case ordinal ranges lists else", "", "var i: Integer; s: string; begin for i := 0 to 9 do case i of 1..3: s := s + 'a'; 5, 7: s := s + 'b'; else s := s + '-'; end; Result := s; end;", "-aaa-b-b--"},
    {"case on strings", "function Kind(g: string): string; begin case g of 'AA': Result := 'норма'; 'AG', 'GA': Result := 'гетеро'; else Result := '?'; end; end;", "begin Result := Kind('AA') + Kind('GA') + Kind('x'); end;", "нормагетеро?"},
    {"while repeat break continue", "", "var i, s: Integer; begin i := 0; s := 0; while True do begin Inc(i); if i > 10 then Break; if Odd(i) then Continue; s := s + i; end; repeat Dec(i, 3) until i < 0; Result := IntToStr(s) + ' ' + IntToStr(i); end;", "30 -1"},
    {"for bounds evaluated once", "", "var i, n, c: Integer; begin n := 3; c := 0; for i := 1 to n do begin n := 10; Inc(c); end; for i := 5 to 1 do Inc(c, 100); Result := IntToStr(c); end;", "3"},
    {"recursion and forward-free order", "", "begin Result := IntToStr(Ack(2, 3)) + ' ' + IntToStr(Fact(10)); end;\nfunction Ack(m, n: Integer): Integer; begin if m = 0 then Result := n + 1 else if n = 0 then Result := Ack(m - 1, 1) else Result := Ack(m - 1, Ack(m, n - 1)); end;\nfunction Fact(n: Integer): Integer; begin if n <= 1 then Fact := 1 else Fact := n * Fact(n - 1); end;", "9 3628800"},
    {"var const value parameters", "procedure P(var a: Integer; const b: Integer; c: Integer); begin a := a + b; c := 100; end;", "var x, y: Integer; begin x := 1; y := 2; P(x, 5, y); P(x, x, y); Result := IntToStr(x) + ' ' + IntToStr(y); end;", "12 2"},
    {"var parameter to array element and field", "type TRec = record n: Integer; s: string; end;\nprocedure Bump(var v: Integer); begin v := v * 10; end;", "var a: array[0..2] of Integer; r: TRec; begin a[1] := 4; Bump(a[1]); r.n := 7; Bump(r.n); Result := IntToStr(a[1]) + ' ' + IntToStr(r.n); end;", "40 70"},
    {"exit with and without value", "function Sign(x: Integer): string; begin if x < 0 then Exit('neg'); if x = 0 then begin Result := 'zero'; Exit; end; Result := 'pos'; end;", "begin Result := Sign(-5) + Sign(0) + Sign(3); end;", "negzeropos"},
    {"records and arrays are copied on assignment", "type TP = record x, y: Double; end; TA = array[1..3] of TP;", "var a, b: TA; begin a[1].x := 1.5; b := a; b[1].x := 9; Result := FloatToStr(a[1].x) + ' ' + FloatToStr(b[1].x); end;", "1,5 9"},
    {"two-dimensional arrays and High Low", "", "var m: array[1..3, 0..1] of Integer; i, j, s: Integer; begin for i := Low(m) to High(m) do for j := 0 to 1 do m[i, j] := i * 10 + j; for i := 1 to 3 do s := s + m[i][1]; Result := IntToStr(s) + ' ' + IntToStr(High(m[1])); end;", "63 1"},
    {"dynamic arrays", "", "var a: array of Integer; i: Integer; begin SetLength(a, 4); for i := 0 to High(a) do a[i] := i * i; SetLength(a, 5); Result := IntToStr(Length(a)) + ' ' + IntToStr(a[3] + a[4]); end;", "5 9"},
    {"typed constant table", "const Doses: array[1..3] of Double = (1.5, 2.25, 5);\n  Names: array[0..1] of string = ('AA', 'GG');", "begin Result := FloatToStr(Doses[2]) + Names[1]; end;", "2,25GG"},
    {"globals set by the main block", "var G: Integer;", "begin Result := IntToStr(G); end;\n//main: begin G := 41; Inc(G); end.", "42"},
    {"set membership", "", "var c: Char; n: Integer; begin c := 'k'; n := 7; if (c in ['a'..'m', 'z']) and (n in [1, 5..8]) and not (n in [2, 3]) then Result := 'in' else Result := 'out'; end;", "in"},
    {"variants mix numbers and text", "", "var v, w: Variant; begin v := '12'; w := 3; v := v + w; w := 'a'; w := w + 'b'; Result := VarToStr(v) + ' ' + w + ' ' + VarToStr(v * 1.5); end;", "15 ab 22,5"},
    {"try except keeps the message", "", "var x: Integer; begin try x := StrToInt('7a'); Result := 'no'; except Result := 'caught: ' + ExceptionMessage; end; end;", "caught: \"7a\" не является правильным целым числом"},
    {"raise and finally", "", "var s: string; begin s := ''; try try s := s + 'a'; raise Exception.Create('boom'); finally s := s + 'f'; end; except s := s + ExceptionMessage; end; Result := s; end;", "afboom"},
    {"casts", "", "begin Result := IntToStr(Integer('A')) + Char(66) + IntToStr(Ord(True)) + IntToStr(Integer(False)); end;", "65B10"},
};

TEST_F(ScriptTest, LanguageFeatures) {
    for (const Case& c : kLanguage) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runScript(program(c)), QStringLiteral("ok:") + QString::fromUtf8(c.expected));
    }
}

} // namespace
} // namespace medorin::pgx::test
