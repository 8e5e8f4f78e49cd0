#pragma once
// The expense and payment line editor.

#include "ui/estimate/elineeditor.h"

namespace kalvero {

class TFEPay : public LineEditor {
    Q_OBJECT
public:
    TFEPay(Dataset* paymentLines, QSettings& settings, QWidget* parent = nullptr);
};

} // namespace kalvero
