program Warfarin;
{ Начальная доза варфарина по алгоритму IWPC (N Engl J Med 2009; 360: 753-764):
  корень недельной дозы = 5,6044 - 0,2614 * возраст (десятилетия) + 0,0087 * рост (см)
  + 0,0128 * масса (кг) - поправки на генотип VKORC1 и CYP2C9 и на амиодарон. }
const
  Intercept = 5.6044;
var
  CypCorrection: array[0..5] of Double;
  CypNames: array[0..5] of string;

function CypIndex(g: string): Integer;
var i: Integer;
begin
  Result := -1;
  for i := 0 to High(CypNames) do
    if CypNames[i] = Trim(g) then
    begin
      Result := i;
      Exit;
    end;
end;

function TestFunction(vozrast, rost, ves, cyp2c9, vkorc1, amiodaron: string): string;
var
  age, h, w, s, dose: Double;
  k: Integer;
begin
  age := StrToFloat(vozrast) / 10;
  h := StrToFloat(rost);
  w := StrToFloat(ves);
  s := Intercept - 0.2614 * age + 0.0087 * h + 0.0128 * w;
  case vkorc1 of
    'G/G': ;
    'G/A', 'A/G': s := s - 0.8677;
    'A/A': s := s - 1.6974;
  else
    s := s - 0.4854;
  end;
  k := CypIndex(cyp2c9);
  if k < 0 then
  begin
    Result := 'Неизвестный генотип CYP2C9: ' + cyp2c9;
    Exit;
  end;
  s := s - CypCorrection[k];
  if LowerCase(amiodaron) = 'да' then
    s := s - 0.5503;
  dose := Sqr(s) / 7;
  Result := 'Рекомендуемая начальная доза варфарина: ' + FloatToStr(FormatDot(dose)) + ' мг/сут';
  if dose < 2 then
    Result := Result + #13#10 + 'Высокая чувствительность к варфарину: контроль МНО каждые 3-5 дней.';
end;

begin
  CypNames[0] := '*1/*1'; CypCorrection[0] := 0;
  CypNames[1] := '*1/*2'; CypCorrection[1] := 0.5211;
  CypNames[2] := '*1/*3'; CypCorrection[2] := 0.9357;
  CypNames[3] := '*2/*2'; CypCorrection[3] := 1.0616;
  CypNames[4] := '*2/*3'; CypCorrection[4] := 1.9206;
  CypNames[5] := '*3/*3'; CypCorrection[5] := 2.3312;
end.
