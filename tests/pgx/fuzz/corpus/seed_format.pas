function TestFunction(a, b, c: string): string;
var v: Variant; d: Double;
begin
  v := a; d := StrToFloat(a) * 2;
  if b in ['x', '*1/*3'] then Result := Format('%%8.2f|%%-5s|%%e', [d, b]) else Result := FormatFloat('#,##0.00;(0.0)', d);
end;
begin end.
