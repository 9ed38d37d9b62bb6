// args: 2,5 7
program Numbers;

function TestFunction(x, n: string): string;
var
  v, w: Double;
  k: Integer;
begin
  v := StrToFloat(x);
  k := StrToInt(n);
  w := v * k / 3;
  Result := FloatToStr(w) + ' ' + FloatToStr(1 / 7) + ' ' + FloatToStr(1E20) + ' ' + FloatToStr(0.0001234) + ' ' +
    FloatToStr(-123.5) + ' ' + IntToStr(Round(0.5)) + IntToStr(Round(1.5)) + IntToStr(Round(2.5)) + IntToStr(Round(-0.5)) +
    IntToStr(Round(-1.5)) + ' ' + IntToStr(Trunc(-w)) + ' ' + FloatToStr(Int(w)) + ' ' + FloatToStr(Frac(2.75)) + ' ' +
    Format('%d|%5d|%-4d|%.3d|%s|%f|%.1f|%8.3f|%.0f', [k, k, k, k, x, w, w, -w, 2.5]) + ' ' +
    FormatFloat('0.00', w) + ' ' + FormatFloat('#.###', w) + ' ' + FormatFloat('000.0', v) + ' ' + FormatFloat('0', 3.5) + ' ' +
    FloatToStr(Sqrt(2)) + ' ' + FloatToStr(Exp(1)) + ' ' + FloatToStr(Ln(10)) + ' ' + FloatToStr(Power(1.5, 2.5)) + ' ' +
    FloatToStr(Abs(-v)) + ' ' + IntToStr(Abs(-k)) + ' ' + FloatToStr(Sqr(v)) + ' ' + IntToStr(Max(k, 3)) + ' ' + FloatToStr(Min(v, 1.25));
end;

begin
end.
