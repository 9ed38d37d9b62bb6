// args: 9 3 7 1 8
program Arrays;

type
  TItem = record
    key: Integer;
    name: string;
  end;
  TItems = array[1..5] of TItem;

var
  Grid: array[1..3, 1..4] of Integer;

procedure Swap(var a, b: TItem);
var t: TItem;
begin
  t := a; a := b; b := t;
end;

procedure QuickSort(var items: TItems; lo, hi: Integer);
var i, j, pivot: Integer;
begin
  i := lo; j := hi;
  pivot := items[(lo + hi) div 2].key;
  repeat
    while items[i].key < pivot do Inc(i);
    while items[j].key > pivot do Dec(j);
    if i <= j then
    begin
      Swap(items[i], items[j]);
      Inc(i); Dec(j);
    end;
  until i > j;
  if lo < j then QuickSort(items, lo, j);
  if i < hi then QuickSort(items, i, hi);
end;

function TestFunction(a, b, c, d, e: string): string;
var
  items, copyOf: TItems;
  dyn: array of Double;
  i, r, k: Integer;
begin
  items[1].key := StrToInt(a); items[2].key := StrToInt(b); items[3].key := StrToInt(c);
  items[4].key := StrToInt(d); items[5].key := StrToInt(e);
  for i := 1 to 5 do items[i].name := 'n' + IntToStr(items[i].key);
  copyOf := items;
  QuickSort(items, 1, 5);
  Result := '';
  for i := Low(items) to High(items) do Result := Result + items[i].name + ' ';
  Result := Result + copyOf[1].name;
  SetLength(dyn, 4);
  for i := 0 to High(dyn) do dyn[i] := i / 4;
  k := 0;
  for r := 1 to 3 do
    for i := 1 to 4 do
    begin
      Grid[r, i] := r * i;
      k := k + Grid[r][i];
    end;
  Result := Result + ' ' + IntToStr(k) + ' ' + FloatToStr(dyn[3] + dyn[1]) + ' ' + IntToStr(Length(dyn));
end;

begin
end.
