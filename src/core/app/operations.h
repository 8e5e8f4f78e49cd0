#pragma once
// The operations of the program over one connection, for the windows and the
// command line alike, and the writers that send the shared datasets' posts
// through them.

#include "core/app/journalops.h"
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/refbooks/bookops.h"
#include "core/settings/settingsops.h"
#include "core/stores/storeops.h"

namespace kalvero {

class Operations {
public:
    explicit Operations(FbConnection& connection)
        : estimates(connection), stores(connection), settings(connection), journal(connection),
          books(connection) {}

    EstimateOps estimates;
    StoreOps stores;
    SettingsOps settings;
    JournalOps journal;
    BookOps books;

    // From now on a post of the estimate or one of its lines, of a section or
    // of the settings row is written by its operation, with the rules that go
    // with it (the estimate counter, the section checks, the settings row that
    // keeps nobody out), in one transaction; and a row of a book or of its
    // types is deleted only while nothing refers to it.
    void bind(SharedDatasets& data);
};

} // namespace kalvero
