// args: 72,5 1,75
program Host;

var
  Coef: Double;

function Bsa(weight, height: Double): Double;
begin
  { Mosteller: sqrt(height[cm] * weight / 3600) }
  Result := MyPower(height * 100 * weight / 3600, 0.5);
end;

function TestFunction(weight, height: string): string;
var
  w, h, s: Double;
  before: string;
begin
  w := StrToFloat(weight);
  h := StrToFloat(height);
  s := Bsa(w, h);
  before := fTOs(s) + ' ' + FloatToStr(MyExp(Coef)) + ' ' + fTOs(myln(w));
  s := FormatDot(s);
  Result := before + ' | ' + fTOs(s) + ' ' + FloatToStr(FormatDot(2.345)) + ' ' + FloatToStr(FormatDot(0.125)) + ' ' +
    FloatToStr(FormatDot(-3.14159)) + ' ' + Format('%.2f', [w]) + ' ' + FloatToStr(StrToFloat('1.5') * 2);
end;

begin
  Coef := 0.5;
end.
