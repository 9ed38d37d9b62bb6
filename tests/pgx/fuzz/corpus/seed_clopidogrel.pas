// Фенотип метаболизатора CYP2C19 и выбор антиагреганта (рекомендации CPIC, 2022).
function Activity(allele: string): Integer;
begin
  allele := UpperCase(Trim(allele));
  if (allele = '*2') or (allele = '*3') then
    Result := 0
  else if allele = '*17' then
    Result := 2
  else
    Result := 1;
end;

function TestFunction(allele1, allele2: string): string;
var
  a, b, lost: Integer;
  phenotype: string;
begin
  a := Activity(allele1);
  b := Activity(allele2);
  lost := Ord(a = 0) + Ord(b = 0);
  if lost = 2 then
    phenotype := 'медленный метаболизатор'
  else if lost = 1 then
    phenotype := 'промежуточный метаболизатор'
  else if a + b = 4 then
    phenotype := 'сверхбыстрый метаболизатор'
  else if a + b = 3 then
    phenotype := 'быстрый метаболизатор'
  else
    phenotype := 'нормальный метаболизатор';
  Result := Format('CYP2C19 %s/%s: %s. ', [allele1, allele2, phenotype]);
  if lost > 0 then
    Result := Result + 'Клопидогрел нежелателен: рассмотрите прасугрел или тикагрелор.'
  else
    Result := Result + 'Клопидогрел в стандартной дозе 75 мг/сут.';
end;

begin
end.
