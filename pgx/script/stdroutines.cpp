#include "stdroutines.h"

#include <QHash>

namespace medorin::pgx {
namespace {
const StdRoutine kRoutines[] = {
    {"IntToStr", Std::IntToStr, "i", 1, 's'},
    {"StrToInt", Std::StrToInt, "s", 1, 'i'},
    {"StrToIntDef", Std::StrToIntDef, "si", 2, 'i'},
    {"FloatToStr", Std::FloatToStr, "f", 1, 's'},
    {"StrToFloat", Std::StrToFloat, "s", 1, 'f'},
    {"StrToFloatDef", Std::StrToFloatDef, "sf", 2, 'f'},
    {"Format", Std::Format, "sA", 2, 's'},
    {"FormatFloat", Std::FormatFloat, "sf", 2, 's'},
    {"Copy", Std::Copy, "sii", 2, 's'},
    {"Pos", Std::Pos, "ss", 2, 'i'},
    {"Length", Std::Length, "L", 1, 'i'},
    {"SetLength", Std::SetLength, "Di", 2, '-'},
    {"Delete", Std::Delete, "Sii", 3, '-'},
    {"Insert", Std::Insert, "sSi", 3, '-'},
    {"UpperCase", Std::UpperCase, "s", 1, 's'},
    {"AnsiUpperCase", Std::UpperCase, "s", 1, 's'},
    {"LowerCase", Std::LowerCase, "s", 1, 's'},
    {"AnsiLowerCase", Std::LowerCase, "s", 1, 's'},
    {"Trim", Std::Trim, "s", 1, 's'},
    {"TrimLeft", Std::TrimLeft, "s", 1, 's'},
    {"TrimRight", Std::TrimRight, "s", 1, 's'},
    {"StringReplace", Std::StringReplace, "sssA", 4, 's'},
    {"StringOfChar", Std::StringOfChar, "ci", 2, 's'},
    {"Round", Std::Round, "f", 1, 'i'},
    {"Trunc", Std::Trunc, "f", 1, 'i'},
    {"Ceil", Std::Ceil, "f", 1, 'i'},
    {"Floor", Std::Floor, "f", 1, 'i'},
    {"Int", Std::Int, "f", 1, 'f'},
    {"Frac", Std::Frac, "f", 1, 'f'},
    {"Abs", Std::Abs, "n", 1, '0'},
    {"Sqr", Std::Sqr, "n", 1, '0'},
    {"Sqrt", Std::Sqrt, "f", 1, 'f'},
    {"Exp", Std::Exp, "f", 1, 'f'},
    {"Ln", Std::Ln, "f", 1, 'f'},
    {"Log10", Std::Log10, "f", 1, 'f'},
    {"Sin", Std::Sin, "f", 1, 'f'},
    {"Cos", Std::Cos, "f", 1, 'f'},
    {"ArcTan", Std::ArcTan, "f", 1, 'f'},
    {"Power", Std::Power, "ff", 2, 'f'},
    {"Min", Std::Min, "nn", 2, 'P'},
    {"Max", Std::Max, "nn", 2, 'P'},
    {"Chr", Std::Chr, "i", 1, 'c'},
    {"Ord", Std::Ord, "o", 1, 'i'},
    {"Succ", Std::Succ, "o", 1, '0'},
    {"Pred", Std::Pred, "o", 1, '0'},
    {"Inc", Std::Inc, "Oi", 1, '-'},
    {"Dec", Std::Dec, "Oi", 1, '-'},
    {"High", Std::High, "X", 1, 'i'},
    {"Low", Std::Low, "X", 1, 'i'},
    {"Odd", Std::Odd, "i", 1, 'b'},
    {"Pi", Std::Pi, "", 0, 'f'},
    {"IntToHex", Std::IntToHex, "ii", 2, 's'},
    {"SameText", Std::SameText, "ss", 2, 'b'},
    {"CompareText", Std::CompareText, "ss", 2, 'i'},
    {"CompareStr", Std::CompareStr, "ss", 2, 'i'},
    {"VarToStr", Std::VarToStr, "v", 1, 's'},
    {"ExceptionMessage", Std::ExceptionMessage, "", 0, 's'},
};
} // namespace

const StdRoutine* findStdRoutine(const QString& lowerName) {
    static const QHash<QString, const StdRoutine*> index = [] {
        QHash<QString, const StdRoutine*> h;
        for (const StdRoutine& r : kRoutines) h.insert(QString::fromLatin1(r.name).toLower(), &r);
        return h;
    }();
    return index.value(lowerName, nullptr);
}

} // namespace medorin::pgx
