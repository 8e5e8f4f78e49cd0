/*
 * Edits work lines as a priced line editor; E_WorkChange forwards edits to lineChanged.
 */
#pragma once
// The work line editor.

#include "estimate/elineeditor.h"

class TFEWork : public PricedLineEditor {
    Q_OBJECT
public:
    TFEWork(Dataset* workLines, QSettings& settings, QWidget* parent = nullptr);
    void E_WorkChange() { lineChanged(); }
};
