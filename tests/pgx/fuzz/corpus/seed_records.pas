const T: array[1..2] of string = ('a', 'b');
type R = record x: Integer; y: array[0..1] of Char; end;
var g: R; h: array of R;
function TestFunction(a, b, c: string): string;
var i: Integer;
begin
  SetLength(h, 3); h[1].y[0] := 'q'; g := h[1];
  for i := 3 downto 1 do case i of 1..2: Result := Result + T[i]; else Result := Result + g.y[0]; end;
  try raise Exception.Create('e') except Result := Result + ExceptionMessage end;
end;
begin end.
