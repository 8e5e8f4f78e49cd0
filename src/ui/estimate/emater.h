#pragma once
// The material line editor.

#include "ui/estimate/elineeditor.h"

namespace kalvero {

class TFEMater : public PricedLineEditor {
    Q_OBJECT
public:
    TFEMater(Dataset* materialLines, QSettings& settings, QWidget* parent = nullptr);
    void E_MaterChange() { lineChanged(); }
};

} // namespace kalvero
