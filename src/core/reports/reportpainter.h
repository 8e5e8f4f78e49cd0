#pragma once
// Draws prepared pages on any paint device: the preview, a printer (the
// program's QPrinter is a QPagedPaintDevice) and the PDF writer.

#include "core/reports/preparedpages.h"

class QPainter;
class QPagedPaintDevice;

namespace kalvero {

// Draws `page` with its top-left corner at the painter's origin, at
// `pxPerMm` device pixels per millimetre (zoom is part of it).
void paintPreparedPage(QPainter& painter, const PreparedPage& page, double pxPerMm);

// Prints pages `fromPage`..`toPage` (1-based; 0 means the last) on a paged
// device, each with its own paper size and orientation. A printer should be
// in full-page mode so that the page corner is the paper corner.
// Returns false when painting could not start (e.g. the file is not writable).
bool printPreparedReport(QPagedPaintDevice& device, const PreparedReport& report, int fromPage = 1,
                         int toPage = 0);

} // namespace kalvero
