#pragma once
// The embedded server asks for the calling thread's stack bounds at every statement
// (pthread_getattr_np). For the process's initial thread glibc answers by reading and parsing
// /proc/self/maps: about a millisecond per statement, paid by every statement the windows run.
// This file answers the database library's question for the initial thread from the first
// answer, which cannot change while the thread lives; every other question goes to glibc as is.
#include <cstddef>

namespace medorin::stackbounds {

// Links the answering function into every program that uses the database; called once before
// the database library starts.
void install();

// How many times the database library's question for the initial thread went to glibc.
unsigned initialThreadLookups();

// The initial thread's stack as first answered (both zero before the first question).
void initialStack(void** lowest, std::size_t* size);

} // namespace medorin::stackbounds
