#pragma once
// The coefficient line editor.

#include "estimate/elineeditor.h"

class TFEKoef : public LineEditor {
    Q_OBJECT
public:
    TFEKoef(Dataset* koefLines, QSettings& settings, QWidget* parent = nullptr);
};
