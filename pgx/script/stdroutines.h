#pragma once
// The standard routines a formula may call, with the shapes of their parameters for the checker.
// Parameter codes: i Integer, f Double, s String, c Char, b Boolean, n number (result follows it),
// o ordinal, v any simple value, A a [list], S var String, O var ordinal, D var String or dynamic
// array, L String or array, X array. Result codes: i f s c b, '-' none, '0' as the first argument,
// 'P' the wider of two numbers.
#include <QString>

namespace medorin::pgx {

enum class Std : uint8_t {
    IntToStr, StrToInt, StrToIntDef, FloatToStr, StrToFloat, StrToFloatDef, Format, FormatFloat,
    Copy, Pos, Length, SetLength, Delete, Insert, UpperCase, LowerCase, Trim, TrimLeft, TrimRight,
    StringReplace, StringOfChar, Round, Trunc, Ceil, Floor, Int, Frac, Abs, Sqr, Sqrt, Exp, Ln, Log10,
    Sin, Cos, ArcTan, Power, Min, Max, Chr, Ord, Succ, Pred, Inc, Dec, High, Low, Odd, Pi, IntToHex,
    SameText, CompareText, CompareStr, VarToStr, ExceptionMessage,
};

struct StdRoutine {
    const char* name;
    Std id;
    const char* params;
    int minArgs;
    char result;
};

const StdRoutine* findStdRoutine(const QString& lowerName);

} // namespace medorin::pgx
