{ Фенотип CYP2C19 и выбор ингибитора P2Y12-рецепторов (рекомендации CPIC 2022).
  Функция аллелей: *1 нормальная; *2-*8, *35 отсутствует; *9 снижена; *17 повышена. }
const
  Alleles: array[0..10] of string = ('*1', '*2', '*3', '*4', '*5', '*6', '*7', '*8', '*9', '*17', '*35');
  { 0 - отсутствие функции, 1 - нормальная, 2 - сниженная, 3 - повышенная }
  Func: array[0..10] of Integer = (1, 0, 0, 0, 0, 0, 0, 0, 2, 3, 0);
  FuncName: array[0..3] of string = ('отсутствие функции', 'нормальная функция', 'сниженная функция', 'повышенная функция');
  NL = #13#10;
@COMMON@
function AlleleIndex(v: string): Integer;
var i: Integer; t: string;
begin
  Result := -1;
  t := Canon(v);
  for i := 0 to High(Alleles) do
    if Alleles[i] = t then Result := i;
  if Result < 0 then
    Refuse('Аллель CYP2C19 «' + v + '» не известна тесту. Допустимые аллели: *1, *2, *3, *4, *5, *6, *7, *8, *9, *17, *35.');
end;

function TestFunction(allel1, allel2, pokazanie: string): string;
var
  i1, i2, k, none, decr, incr, level, ind: Integer;
  phen, t: string;
begin
  i1 := AlleleIndex(allel1);
  i2 := AlleleIndex(allel2);
  if Func[i1] = 3 then begin k := i1; i1 := i2; i2 := k; end;
  t := AnsiLowerCase(Trim(pokazanie));
  if t = 'окс и/или чкв' then ind := 1
  else if t = 'ишемический инсульт или тиа' then ind := 2
  else begin
    ind := 0;
    Refuse('Показание «' + pokazanie + '» не распознано. Допустимые значения: ОКС и/или ЧКВ, ишемический инсульт или ТИА.');
  end;
  none := 0; decr := 0; incr := 0;
  if Func[i1] = 0 then Inc(none);
  if Func[i2] = 0 then Inc(none);
  if Func[i1] = 2 then Inc(decr);
  if Func[i2] = 2 then Inc(decr);
  if Func[i1] = 3 then Inc(incr);
  if Func[i2] = 3 then Inc(incr);
  { level: 0 - нормальный и быстрее, 1 - промежуточный, 2 - медленный }
  if none = 2 then begin phen := 'медленный метаболизатор'; level := 2; end
  else if (none = 1) and (decr = 1) then begin phen := 'вероятно медленный метаболизатор'; level := 2; end
  else if none = 1 then begin phen := 'промежуточный метаболизатор'; level := 1; end
  else if decr > 0 then begin phen := 'вероятно промежуточный метаболизатор'; level := 1; end
  else if incr = 2 then begin phen := 'сверхбыстрый метаболизатор'; level := 0; end
  else if incr = 1 then begin phen := 'быстрый метаболизатор'; level := 0; end
  else begin phen := 'нормальный метаболизатор'; level := 0; end;

  Result := 'CYP2C19 ' + Alleles[i1] + '/' + Alleles[i2] + ': ' + FuncName[Func[i1]] + ' / ' + FuncName[Func[i2]] +
    ' - ' + phen + '.' + NL;
  if level = 0 then
    Result := Result + 'Клопидогрел в стандартной дозе (75 мг/сут) при отсутствии противопоказаний.'
  else if ind = 1 then
  begin
    Result := Result + 'Избегать клопидогрела в стандартной дозе: сниженное образование активного метаболита, ' +
      'повышенный риск тромботических событий. При отсутствии противопоказаний назначить прасугрел или тикагрелор в стандартной дозе';
    if level = 2 then Result := Result + ' (CPIC 2022, сильная рекомендация).'
    else Result := Result + ' (CPIC 2022, умеренная рекомендация).';
  end
  else
  begin
    if level = 2 then Result := Result + 'Избегать клопидогрела: назначить другой антиагрегант'
    else Result := Result + 'Рассмотреть другой антиагрегант';
    Result := Result + ' при отсутствии противопоказаний (CPIC 2022, умеренная рекомендация). ' +
      'Прасугрел после инсульта или ТИА противопоказан.';
  end;
  Result := Result + NL + 'Ингибиторы CYP2C19 (омепразол, эзомепразол, флуконазол, флувоксамин) дополнительно снижают ' +
    'образование активного метаболита клопидогрела.';
end;

begin
end.
