#pragma once
// The object parameter line editor.

#include "estimate/elineeditor.h"

class TFEObjParam : public LineEditor {
    Q_OBJECT
public:
    TFEObjParam(Dataset* parameterLines, QSettings& settings, QWidget* parent = nullptr);
};
