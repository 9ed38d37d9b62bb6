#pragma once
// Whether the MariaDB library has been loaded (db/mariadbapi.h), without its client API.

namespace medorin::mariadb {

// True once the library is loaded: ending what was never started must not load it.
bool loaded();
// The library file to load, for a test that makes the load fail; only before the first load.
void setLibraryFile(const char* file);

} // namespace medorin::mariadb
