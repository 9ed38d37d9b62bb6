// args: 50
program Control;

function TestFunction(limit: string): string;
var
  sieve: array[2..100] of Boolean;
  i, j, n, count, sum: Integer;
  s: string;
begin
  n := StrToInt(limit);
  for i := 2 to n do sieve[i] := True;
  for i := 2 to n do
    if sieve[i] then
    begin
      j := i * i;
      while j <= n do
      begin
        sieve[j] := False;
        j := j + i;
      end;
    end;
  count := 0;
  s := '';
  for i := n downto 2 do
  begin
    if not sieve[i] then Continue;
    Inc(count);
    if count > 6 then Break;
    s := s + IntToStr(i) + ',';
  end;
  sum := 0;
  i := 0;
  repeat
    Inc(i);
    case i mod 5 of
      0: sum := sum + 100;
      1, 2: sum := sum + i;
      3..4: sum := sum - 1;
    end;
  until i >= 23;
  Result := s + ' ' + IntToStr(count) + ' ' + IntToStr(sum) + ' ' + IntToStr(-17 div 5) + ' ' + IntToStr(-17 mod 5) + ' ' +
    IntToStr((5 shl 3) xor 12) + ' ' + IntToStr(1000 shr 2);
end;

begin
end.
