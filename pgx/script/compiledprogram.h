#pragma once
// A checked formula program: its tree (with typed operations), its types, routines and globals.
#include "ast.h"

#include <QHash>

namespace medorin::pgx {

struct CompiledProgram {
    ProgramSyntax syntax;
    std::vector<std::unique_ptr<ScriptType>> types;
    std::vector<std::unique_ptr<Routine>> routines;
    Routine main;
    std::vector<Value> globalsInit; // the value of every global before the main block runs
    QHash<QString, Routine*> routinesByName; // lower-case name -> the program's own routines
};

} // namespace medorin::pgx
