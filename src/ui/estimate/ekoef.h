#pragma once
// The coefficient line editor.

#include "ui/estimate/elineeditor.h"

namespace kalvero {

class TFEKoef : public LineEditor {
    Q_OBJECT
public:
    TFEKoef(Dataset* koefLines, QSettings& settings, QWidget* parent = nullptr);
};

} // namespace kalvero
