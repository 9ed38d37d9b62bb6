{ HLA-B*15:02, HLA-A*31:01 и карбамазепин: риск синдрома Стивенса-Джонсона / ТЭН и DRESS
  (рекомендации CPIC 2017). }
const
  NL = #13#10;

procedure Refuse(msg: string);
begin
  raise Exception.Create(msg);
end;

function Carrier(name, v: string): Boolean;
var t: string;
begin
  Result := False;
  t := AnsiLowerCase(Trim(v));
  if t = 'выявлен' then Result := True
  else if t <> 'не выявлен' then
    Refuse('Результат ' + name + ' «' + v + '» не распознан. Допустимые значения: выявлен, не выявлен.');
end;

function TestFunction(b1502, a3101, priem: string): string;
var b, a, long_: Boolean; t: string;
begin
  b := Carrier('HLA-B*15:02', b1502);
  a := Carrier('HLA-A*31:01', a3101);
  t := AnsiLowerCase(Trim(priem));
  if t = 'да' then long_ := True
  else if t = 'нет' then long_ := False
  else begin
    long_ := False;
    Refuse('Значение «Карбамазепин принимается более 3 месяцев без кожных реакций» = «' + priem +
      '» не распознано. Допустимые значения: да, нет.');
  end;
  Result := 'HLA-B*15:02 ' + AnsiLowerCase(Trim(b1502)) + ', HLA-A*31:01 ' + AnsiLowerCase(Trim(a3101)) + '.' + NL;
  if b then
  begin
    Result := Result + 'Повышенный риск синдрома Стивенса-Джонсона и токсического эпидермального некролиза. ';
    if long_ then
      Result := Result + 'Карбамазепин принимается более 3 месяцев без кожных реакций: продолжение приема можно ' +
        'осторожно рассмотреть (CPIC 2017, необязательная рекомендация).'
    else
      Result := Result + 'Карбамазепин не назначать (CPIC 2017, сильная рекомендация). Избегать также ' +
        'окскарбазепина, фенитоина и фосфенитоина; другие ароматические противосудорожные - с осторожностью.';
  end
  else if a then
  begin
    Result := Result + 'Повышенный риск синдрома Стивенса-Джонсона / ТЭН, DRESS и макулопапулезной сыпи. ';
    if long_ then
      Result := Result + 'Карбамазепин принимается более 3 месяцев без кожных реакций: продолжение приема можно ' +
        'осторожно рассмотреть (CPIC 2017, необязательная рекомендация).'
    else
      Result := Result + 'При наличии альтернативы карбамазепин не назначать; если альтернативы нет, назначать ' +
        'при усиленном наблюдении и отменить при первых признаках кожной реакции (CPIC 2017, сильная рекомендация).';
  end
  else
    Result := Result + 'Обычный риск кожных реакций, связанных с HLA: карбамазепин в дозах по инструкции ' +
      '(CPIC 2017, сильная рекомендация). Отрицательный результат не исключает тяжелых кожных реакций.';
end;

begin
end.
