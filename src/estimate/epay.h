#pragma once
// The expense and payment line editor.

#include "estimate/elineeditor.h"

class TFEPay : public LineEditor {
    Q_OBJECT
public:
    TFEPay(Dataset* paymentLines, QSettings& settings, QWidget* parent = nullptr);
};
