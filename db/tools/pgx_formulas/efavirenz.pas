{ CYP2B6 и эфавиренз: тест в разработке, заключение не формируется. }
function TestFunction(allel1, allel2: string): string;
begin
  raise Exception.Create('Тест «Эфавиренз: CYP2B6» находится в разработке: заключение не формируется.');
end;

begin
end.
