#pragma once
// The object parameter line editor.

#include "ui/estimate/elineeditor.h"

namespace kalvero {

class TFEObjParam : public LineEditor {
    Q_OBJECT
public:
    TFEObjParam(Dataset* parameterLines, QSettings& settings, QWidget* parent = nullptr);
};

} // namespace kalvero
