program Strings;

function TestFunction: string;
var
  i, n: Integer;
  s, t: string;
begin
  s := '';
  n := 0;
  for i := 1 to 1000000 do
  begin
    t := IntToStr(i mod 1000);
    s := s + Copy(t, 1, 2);
    if Length(s) > 1000 then
    begin
      n := n + Pos('99', s);
      s := '';
    end;
  end;
  Result := IntToStr(n) + ' ' + IntToStr(Length(s));
end;

begin
end.
