program Numeric;

function Weight(x: Integer): Double;
begin
  Result := x * 0.5 + 1;
end;

function TestFunction: string;
var
  i, k: Integer;
  s: Double;
begin
  s := 0;
  k := 0;
  for i := 1 to 10000000 do
  begin
    s := s + Weight(i) * 2;
    k := (k + i) mod 7;
  end;
  Result := FloatToStr(s) + ' ' + IntToStr(k);
end;

begin
end.
