#pragma once
// The settings window: the company's requisites, the currencies with the main
// currency, the logo and the access password, all kept in the settings row
// (Q_Cfg) and the currency table (Q_Curr); also the choice of the interface
// language.

#include "core/settings/settingsops.h"

#include <QDialog>
#include <functional>
#include <optional>

class QComboBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QSettings;
class QTabWidget;

namespace kalvero {

class DBImage;
class DBLookupCombo;
class DBMemo;
class DataGrid;
class SharedDatasets;

class TFCfg : public QDialog {
    Q_OBJECT
public:
    // The program's other windows, the main and estimate windows first: a
    // chosen language applies to them too.
    using WindowList = std::function<QList<QWidget*>()>;
    // Windows and non-visual modules the language template is written from.
    using ObjectList = std::function<QList<QObject*>()>;

    TFCfg(SharedDatasets& data, QSettings& ini, const QString& programFolder, WindowList languageWindows,
          std::function<void()> rereadJournalRow, QWidget* parent = nullptr);

    // Every program window of the application unless set.
    void setTemplateSources(ObjectList sources) { m_templateSources = std::move(sources); }

    void FormShow();
    void B_PostClick();
    void B_CancelClick();
    void CB_CurrCloseUp();
    void B_LogoClick();
    void B_PassClick();
    void CB_LangChange();
    void L8DblClick();
    // At start: the language chosen in an earlier run, shown in the list and
    // applied to every window, as choosing it again would.
    void restoreLanguage();

    // Filter of the open-file dialog for the logo.
    static inline const QString kLogoFilter = QStringLiteral("Логотип|*.bmp;*.jpg; *.gif");

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    QWidget* buildRequisites();
    QWidget* buildCurrencies();
    QWidget* buildAccess();
    QWidget* buildButtons();
    QLabel* addLabel(QWidget* page, const QString& name, const QString& text);
    // The settings row must exist before it is edited; a new one gets the
    // digest of the empty password, so nobody is locked out.
    void loadLogo();
    // Saves the settings row's pending changes with `operation` (one
    // transaction); shown and left as typed when refused. False then.
    bool saveSettings(const std::function<QVariant(const std::optional<RowDraft>&)>& operation);
    bool Grd_CfgKeyDown(QKeyEvent* event);
    QList<QObject*> templateSources() const;
    // Opens the file of `choice` and applies it; false when there is none.
    bool applyLanguageChoice(const QString& choice);

    SharedDatasets& m_data;
    QSettings& m_ini;
    SettingsOps m_settings;
    QString m_programFolder;
    WindowList m_languageWindows;
    std::function<void()> m_rereadJournalRow;
    ObjectList m_templateSources;

    QTabWidget* m_pg1 = nullptr;
    QLabel* m_l8 = nullptr;
    QComboBox* m_cbLang = nullptr;
    DBMemo* m_eBank = nullptr;
    DBLookupCombo* m_cbCurr = nullptr;
    DataGrid* m_grdCfg = nullptr;
    DBImage* m_logo = nullptr;
    QLineEdit* m_ePass1 = nullptr;
    QLineEdit* m_ePass2 = nullptr;
};

} // namespace kalvero
