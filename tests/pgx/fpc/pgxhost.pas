{ The five host functions of the formula engine, for checking programs under Free Pascal. }
unit pgxhost;
{$mode delphi}{$H+}
interface

function MyExp(ex: double): double;
function myln(ln_: double): double;
function MyPower(po: double; po2: double): double;
function FormatDot(se: double): double;
function fTOs(se: double): string;

implementation

uses SysUtils;

function MyExp(ex: double): double; begin Result := Exp(ex); end;
function myln(ln_: double): double; begin Result := Ln(ln_); end;
function MyPower(po: double; po2: double): double; begin Result := Exp(Ln(po) * po2); end;

function FormatDot(se: double): double;
begin
  FormatSettings.DecimalSeparator := '.';
  Result := Round(se * 100) / 100;
end;

function fTOs(se: double): string; begin Result := FloatToStr(se); end;

initialization
  FormatSettings.DecimalSeparator := ',';
  FormatSettings.ThousandSeparator := ' ';
end.
