#pragma once
// The configuration window: database path, client library and server, written
// into section "BASE" of the settings store. New values take effect at the next start.

#include "core/data/config.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace kalvero {

class TFData;

class TFIni : public QDialog {
    Q_OBJECT
public:
    explicit TFIni(QWidget* parent = nullptr);

    // Whose connection state decides the closing message; none means not connected.
    void setDataModule(const TFData* data) { m_data = data; }

    void setFields(const QString& database, const QString& clientLibrary, const QString& server);
    void setFields(const ConfigValues& values);
    ConfigValues fields() const;

    void Fe1ButtonClick();
    void Fe2ButtonClick();
    void B_IniClick();

private:
    QLineEdit* addBrowseEdit(const QString& name, void (TFIni::*browse)());

    const TFData* m_data = nullptr;
    QLineEdit* m_fe1 = nullptr;
    QLineEdit* m_fe2 = nullptr;
    QLineEdit* m_fe3 = nullptr;
};

} // namespace kalvero
