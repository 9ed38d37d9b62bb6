#pragma once
// The MariaDB library (the embedded server with its client) is not linked into the binaries: it is
// 24 MB with tens of thousands of relocations and pulls a dozen libraries of its own, and loading
// it before main() held up every start by as much as the whole main window costs. It is loaded
// on first use instead, on whichever thread opens the first database (the program's database
// starting thread), and its functions are called through this table, resolved once.
//
//   const mariadb::Api& my = mariadb::api();   // loads on first call; Error(Database) if it cannot
//   my.mysql_real_query(m, text, length);
//
// Only the files that speak the client API include this header (the rest: db/mariadblibrary.h).
#include "db/mariadblibrary.h"

#include <mysql.h>

namespace medorin::mariadb {

// The client functions the program calls, by their own names.
#define MEDORIN_MARIADB_FUNCTIONS(X)                                                                    \
    X(mysql_server_init) X(mysql_server_end) X(mysql_thread_init) X(mysql_thread_end) X(mysql_init)     \
    X(mysql_options) X(mysql_real_connect) X(mysql_close) X(mysql_error) X(mysql_errno)                 \
    X(mysql_real_query) X(mysql_store_result) X(mysql_use_result) X(mysql_free_result)                  \
    X(mysql_num_fields) X(mysql_num_rows) X(mysql_fetch_fields) X(mysql_fetch_row)                      \
    X(mysql_fetch_lengths) X(mysql_field_count) X(mysql_affected_rows) X(mysql_next_result)             \
    X(mysql_insert_id) X(mysql_stmt_init) X(mysql_stmt_prepare) X(mysql_stmt_execute)                   \
    X(mysql_stmt_close) X(mysql_stmt_errno) X(mysql_stmt_error) X(mysql_stmt_result_metadata)           \
    X(mysql_stmt_bind_result) X(mysql_stmt_bind_param) X(mysql_stmt_fetch) X(mysql_stmt_param_count)

struct Api {
#define MEDORIN_MARIADB_MEMBER(name) decltype(&::name) name = nullptr;
    MEDORIN_MARIADB_FUNCTIONS(MEDORIN_MARIADB_MEMBER)
#undef MEDORIN_MARIADB_MEMBER
};

// The table, the library loaded at the first call (any thread; later calls wait for it). A library
// that cannot be loaded throws Error(Database) with the loader's reason, at this call and every
// later one.
const Api& api();

} // namespace medorin::mariadb
