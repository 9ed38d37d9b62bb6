// args: 12
program Recursion;

function IsOdd(n: Integer): Boolean; forward;

function IsEven(n: Integer): Boolean;
begin
  if n = 0 then Result := True else Result := IsOdd(n - 1);
end;

function IsOdd(n: Integer): Boolean;
begin
  if n = 0 then Result := False else Result := IsEven(n - 1);
end;

function Fib(n: Integer): Integer;
begin
  if n < 2 then Fib := n else Fib := Fib(n - 1) + Fib(n - 2);
end;

function Gcd(a, b: Integer): Integer;
begin
  if b = 0 then Exit(a);
  Result := Gcd(b, a mod b);
end;

function Hanoi(n: Integer; var moves: Integer): Integer;
begin
  if n = 0 then begin Result := 0; Exit; end;
  Hanoi(n - 1, moves);
  Inc(moves);
  Hanoi(n - 1, moves);
  Result := moves;
end;

function TestFunction(n: string): string;
var k, moves: Integer;
begin
  k := StrToInt(n);
  moves := 0;
  Result := IntToStr(Fib(k)) + ' ' + IntToStr(Gcd(1071, 462)) + ' ' + IntToStr(Hanoi(k, moves));
  if IsEven(k) and not IsOdd(k) then Result := Result + ' even';
end;

begin
end.
