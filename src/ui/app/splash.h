#pragma once
// The splash window shown while the program starts.

#include <QWidget>

namespace kalvero {

class TSplash : public QWidget {
    Q_OBJECT
public:
    explicit TSplash(QWidget* parent = nullptr);

    // Shows the window painted at once, lets pending events run, then holds
    // start-up for `milliseconds` while staying responsive to painting.
    void showAndHold(int milliseconds = kHoldMilliseconds);

    static constexpr int kHoldMilliseconds = 1500;
};

} // namespace kalvero
