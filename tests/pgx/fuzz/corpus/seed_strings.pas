// args: Genotype_CYP2C9_*1/*3 x
program Strings;

function Reverse(const s: string): string;
var i: Integer;
begin
  Result := '';
  for i := Length(s) downto 1 do Result := Result + s[i];
end;

function TestFunction(a, b: string): string;
var
  s, t: string;
  p: Integer;
  c: Char;
begin
  s := a;
  p := Pos('_', s);
  t := Copy(s, p + 1, 100);
  Delete(s, 1, p);
  Insert('[', s, 1);
  s := s + ']';
  s[2] := 'c';
  c := t[1];
  Result := s + '|' + UpperCase(t) + '|' + LowerCase(a) + '|' + Reverse(b + 'yz') + '|' + c + '|' +
    StringReplace(a, '*', '#', [rfReplaceAll]) + '|' + StringReplace(a, 'c', 'K', [rfIgnoreCase]) + '|' +
    Trim('  ' + b + '  ') + '|' + IntToStr(Ord(c)) + Chr(66) + '|' + IntToStr(Length(a)) + '|' +
    'it''s' + #33 + '|' + IntToStr(StrToIntDef('12x', -5)) + '|' + IntToStr(StrToInt('  42'));
  if (s > t) and ('abc' < 'abd') and (c <> 'x') then Result := Result + '|cmp';
end;

begin
end.
