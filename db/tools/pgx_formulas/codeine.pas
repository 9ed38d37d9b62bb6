{ Кодеин и трамадол по генотипу CYP2D6 (рекомендации CPIC 2021 по опиоидам).
  Активность аллелей: *1, *2 - 1 (нормальная); *9, *17, *29, *41 - 0,5 и *10 - 0,25 (сниженная);
  *3, *4, *5, *6 - 0 (отсутствие функции); дупликация *NxK умножает активность аллели на K.
  Фенотип: 0 - медленный, 0,25-1 - промежуточный, 1,25-2,25 - нормальный, более 2,25 - ультрабыстрый. }
const
  Names: array[0..10] of string = ('*1', '*2', '*3', '*4', '*5', '*6', '*9', '*10', '*17', '*29', '*41');
  Value: array[0..10] of Double = (1, 1, 0, 0, 0, 0, 0.5, 0.25, 0.5, 0.5, 0.5);
  NL = #13#10;
@COMMON@
function FuncName(v: Double): string;
begin
  if v = 0 then Result := 'отсутствие функции'
  else if v < 1 then Result := 'сниженная функция'
  else if v = 1 then Result := 'нормальная функция'
  else Result := 'повышенная функция';
end;

function AlleleValue(v: string; var shown: string): Double;
var t: string; p, i, copies: Integer;
begin
  Result := 0;
  t := Canon(v);
  copies := 1;
  p := Pos('X', t);
  if p > 0 then
  begin
    copies := StrToIntDef(Copy(t, p + 1, Length(t) - p), 0);
    if (copies < 2) or (copies > 4) then
      Refuse('Число копий в аллели CYP2D6 «' + v + '» не распознано: ожидается дупликация вида *1x2 (от 2 до 4 копий).');
    t := Copy(t, 1, p - 1);
  end;
  i := -1;
  for p := 0 to High(Names) do
    if Names[p] = t then i := p;
  if i < 0 then
    Refuse('Аллель CYP2D6 «' + v + '» не известна тесту. Допустимые аллели: *1, *2, *3, *4, *5, *6, *9, *10, *17, *29, *41 ' +
      'и их дупликации вида *1x2.');
  shown := Names[i];
  if copies > 1 then shown := shown + 'x' + IntToStr(copies);
  Result := Value[i] * copies;
end;

function TestFunction(preparat, allel1, allel2: string): string;
var
  v1, v2, as_: Double;
  s1, s2, d, name, acc: string;
  codeine: Boolean;
begin
  d := AnsiLowerCase(Trim(preparat));
  if d = 'кодеин' then begin codeine := True; name := 'кодеина'; acc := 'кодеин'; end
  else if d = 'трамадол' then begin codeine := False; name := 'трамадола'; acc := 'трамадол'; end
  else begin
    codeine := False;
    Refuse('Препарат «' + preparat + '» не распознан. Допустимые значения: кодеин, трамадол.');
  end;
  v1 := AlleleValue(allel1, s1);
  v2 := AlleleValue(allel2, s2);
  as_ := v1 + v2;
  Result := 'CYP2D6 ' + s1 + '/' + s2 + ': ' + FuncName(v1) + ' / ' + FuncName(v2) + ', показатель активности ' +
    FormatFloat('0.##', as_) + ' - ';
  if as_ = 0 then
    Result := Result + 'медленный метаболизатор.' + NL + 'Избегать ' + name +
      ': активный метаболит почти не образуется, ожидается недостаточное обезболивание. ' +
      'Если нужен опиоид, выбрать не кодеин и не трамадол (например, морфин) или неопиоидный анальгетик ' +
      '(CPIC 2021).'
  else if as_ < 1.25 then
    Result := Result + 'промежуточный метаболизатор.' + NL + 'Применять ' + acc +
      ' в дозах по инструкции; при недостаточном обезболивании выбрать опиоид, не являющийся кодеином или трамадолом ' +
      '(CPIC 2021).'
  else if as_ <= 2.25 then
    Result := Result + 'нормальный метаболизатор.' + NL + 'Применять ' + acc +
      ' в дозах по инструкции (CPIC 2021).'
  else
    Result := Result + 'ультрабыстрый метаболизатор.' + NL + 'Избегать ' + name +
      ': ускоренное образование активного метаболита, риск тяжелой токсичности (угнетение дыхания). ' +
      'Если нужен опиоид, выбрать не кодеин и не трамадол (CPIC 2021).';
  if codeine then
    Result := Result + NL + 'Кодеин противопоказан детям до 12 лет и после тонзиллэктомии и аденоидэктомии в возрасте до 18 лет.';
end;

begin
end.
