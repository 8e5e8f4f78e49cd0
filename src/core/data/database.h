#pragma once
// Creating a new, empty Kalvero database.

#include "core/data/fb.h"

namespace kalvero {

extern const char* const kSchemaSql;
// The triggers that announce changes (upd_events.sql beside the program).
extern const char* const kChangeEventsSql;

// Creates the database file described by `params` with every table and the
// contents of a new database. Throws FbError; a half-made file is removed.
void createKalveroDatabase(const FbConnectParams& params);

} // namespace kalvero
