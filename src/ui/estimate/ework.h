#pragma once
// The work line editor.

#include "ui/estimate/elineeditor.h"

namespace kalvero {

class TFEWork : public PricedLineEditor {
    Q_OBJECT
public:
    TFEWork(Dataset* workLines, QSettings& settings, QWidget* parent = nullptr);
    void E_WorkChange() { lineChanged(); }
};

} // namespace kalvero
