/*
 * Builds the settings dialog, whose tabs hold the company requisites and language, the currencies
 * with the main currency and logo, and the password. Its editors are bound to the shared Q_Cfg
 * settings row and to the Q_Curr currency table. Every write to the settings row goes through
 * saveSettings. It takes the row's pending draft, hands it to one operation on m_settings (a plain
 * save, the logo or the password) and passes that result to the dataset. The language combo stores
 * the choice in the ini file and applies the language file to this and the other program windows.
 * The currency grid gets its own keys for inserting, deleting, cancelling and appending rows.
 */
#include "ui/settings/fcfg.h"

#include "core/data/shareddatasets.h"
#include "core/data/util.h"
#include "core/settings/inilang.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dataguard.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/formplacement.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kalvero {

namespace {

const QString kPasswordsDiffer = QStringLiteral("Не совпадают пароли!");
const QString kPasswordChanged = QStringLiteral("Пароль изменен");
// Both password fields accept at most 15 characters.
constexpr int kPasswordMaxLength = 15;
// The logo widget is 100 px square, matching the size its label names.
constexpr int kLogoSide = 100;

// The main-currency list: reports when its drop-down closes, once the item
// picked there (if any) has been taken.
class CloseUpLookupCombo : public DBLookupCombo {
public:
    using DBLookupCombo::DBLookupCombo;
    std::function<void()> onCloseUp;

    void hidePopup() override {
        DBLookupCombo::hidePopup();
        // Qt takes the picked item only after hiding the list.
        QTimer::singleShot(0, this, [this] {
            if (onCloseUp)
                onCloseUp();
        });
    }
};

// Returns the same pointer, so that creating and naming fit in one expression.
template <class T> T* named(T* object, const QString& name) {
    object->setObjectName(name);
    return object;
}

} // namespace

TFCfg::TFCfg(SharedDatasets& data, QSettings& ini, const QString& programFolder, WindowList languageWindows,
             std::function<void()> rereadJournalRow, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_data(data), m_ini(ini), m_settings(data.Q_Cfg->connection()), m_programFolder(programFolder),
      m_languageWindows(std::move(languageWindows)), m_rereadJournalRow(std::move(rereadJournalRow)) {
    setObjectName(QStringLiteral("FCfg"));
    setWindowTitle(QStringLiteral("Настройка"));

    m_pg1 = named(new QTabWidget(this), QStringLiteral("Pg1"));
    m_pg1->setUsesScrollButtons(false);
    m_pg1->addTab(buildRequisites(), QStringLiteral("Реквизиты"));
    m_pg1->addTab(buildCurrencies(), QStringLiteral("Валюты, логотип"));
    m_pg1->addTab(buildAccess(), QStringLiteral("Доступ"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pg1);
    layout->addWidget(buildButtons());
    // The window takes its layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    named(new FormPlacement(this, ini, QStringLiteral("FCFG")), QStringLiteral("St_CFG"));
    // Runs after the widgets exist, taking the main currency from the open settings row.
    FormCreate();
}

QLabel* TFCfg::addLabel(QWidget* page, const QString& name, const QString& text) {
    return named(new QLabel(text, page), name);
}

QWidget* TFCfg::buildRequisites() {
    auto* page = named(new QWidget, QStringLiteral("TabSheet1"));
    auto* grid = new QGridLayout(page);
    struct Row {
        const char* label;
        const char* labelText;
        const char* edit;
        const char* field;
    };
    // Each row gives a label and an editor bound to the Q_Cfg column named in its last entry.
    const Row rows[] = {
        {"L1", "Название", "E_Name", "NAME"},
        {"L2", "Адрес", "E_Adr", "ADDRESS"},
        {"L3", "ИНН", "E_Inn", "INN"},
        {"L4", "КПП", "E_Kpp", "KPP"},
        {"L5", "Телефон/Факс", "E_Phone", "PHONE"},
        {"L6", "Банковские реквизиты", "E_Bank", "BANK"},
        {"L7", "Руководитель", "E_Cheef", "CHEEF"},
    };
    int line = 0;
    for (const Row& row : rows) {
        QLabel* label = addLabel(page, QString::fromLatin1(row.label), QString::fromUtf8(row.labelText));
        FieldBound* bound = nullptr;
        QWidget* editor = nullptr;
        // Only the bank details get a multi-line editor; the other fields get single-line edits.
        if (QLatin1String(row.field) == QLatin1String("BANK")) {
            m_eBank = new DBMemo(page);
            // The bank details are data: a language file must not rewrite them.
            m_eBank->setProperty(kLangItemsProperty, false);
            // Tall enough for four lines, plus 10 px for the frame.
            m_eBank->setFixedHeight(m_eBank->fontMetrics().lineSpacing() * 4 + 10);
            bound = m_eBank;
            editor = m_eBank;
        } else {
            auto* edit = new DBEdit(page);
            edit->setEnterMovesFocus(true);
            bound = edit;
            editor = edit;
        }
        editor->setObjectName(QString::fromLatin1(row.edit));
        editor->setMinimumWidth(320);
        bound->setDataset(m_data.Q_Cfg);
        bound->setFieldName(QString::fromLatin1(row.field));
        label->setBuddy(editor);
        grid->addWidget(label, line, 0, Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(editor, line, 1);
        ++line;
    }

    m_l8 = addLabel(page, QStringLiteral("L8"), QStringLiteral("Язык"));
    // The filter routes a double-click on the label to eventFilter and so to L8DblClick.
    m_l8->installEventFilter(this);
    m_cbLang = named(new QComboBox(page), QStringLiteral("CB_Lang"));
    m_cbLang->addItems({kLangChoiceRussian, kLangChoiceEnglish});
    // The names of the languages stay as they are in every language.
    m_cbLang->setProperty(kLangItemsProperty, false);
    // Set before the connect, so building the window neither stores a language nor applies one.
    m_cbLang->setCurrentIndex(0);
    connect(m_cbLang, &QComboBox::currentIndexChanged, this, &TFCfg::CB_LangChange);
    grid->addWidget(m_l8, line, 0);
    grid->addWidget(m_cbLang, line, 1, Qt::AlignLeft);
    // The stretch row below pushes all rows to the top.
    grid->setRowStretch(line + 1, 1);
    return page;
}

QWidget* TFCfg::buildCurrencies() {
    auto* page = named(new QWidget, QStringLiteral("TabSheet2"));

    auto* curr = new CloseUpLookupCombo(page);
    curr->setObjectName(QStringLiteral("CB_Curr"));
    curr->setDataset(m_data.Q_Cfg);
    curr->setFieldName(QStringLiteral("CURRMAIN"));
    // The combo stores the KOD of the picked Q_Curr row in CURRMAIN and shows its NAME.
    curr->setLookup(m_data.Q_Curr, QStringLiteral("KOD"), QStringLiteral("NAME"));
    curr->onCloseUp = [this] { CB_CurrCloseUp(); };
    m_cbCurr = curr;

    m_grdCfg = named(new DataGrid(page), QStringLiteral("Grd_Cfg"));
    m_grdCfg->setDataset(m_data.Q_Curr);
    m_grdCfg->setColumns({QStringLiteral("NAME"), QStringLiteral("KOD"), QStringLiteral("SHORT")});
    m_grdCfg->setReadOnly(false);
    m_grdCfg->setMinimumSize(300, 160);
    // Returns true for the keys Grd_CfgKeyDown handles itself; the grid handles the rest.
    m_grdCfg->OnKeyDown = [this](QKeyEvent* event) { return Grd_CfgKeyDown(event); };

    m_logo = named(new DBImage(page), QStringLiteral("DBImage1"));
    m_logo->setFixedSize(kLogoSide, kLogoSide);
    // Scaling fits a picture of any size into the 100 px square.
    m_logo->setScaledContents(true);
    m_logo->setFrameShape(QFrame::Box);
    m_logo->setDataset(m_data.Q_Cfg);
    m_logo->setFieldName(QStringLiteral("LOGO"));

    auto* load = named(new QPushButton(QStringLiteral("Загрузить"), page), QStringLiteral("B_Logo"));
    // Buttons in a dialog default to autoDefault; turning it off keeps Enter in an edit from
    // pressing this one.
    load->setAutoDefault(false);
    connect(load, &QPushButton::clicked, this, &TFCfg::B_LogoClick);

    auto* grid = new QGridLayout(page);
    grid->addWidget(addLabel(page, QStringLiteral("L9"), QStringLiteral("Основная валюта")), 0, 0);
    grid->addWidget(m_cbCurr, 0, 1);
    grid->addWidget(m_grdCfg, 1, 0, 1, 2);
    auto* logoColumn = new QVBoxLayout;
    logoColumn->addWidget(addLabel(page, QStringLiteral("L10"), QStringLiteral("Логотип (100х100)")));
    logoColumn->addWidget(m_logo);
    logoColumn->addWidget(load);
    logoColumn->addStretch();
    grid->addLayout(logoColumn, 0, 2, 2, 1);
    return page;
}

QWidget* TFCfg::buildAccess() {
    auto* page = named(new QWidget, QStringLiteral("TabSheet3"));
    const auto passwordEdit = [page](const QString& name) {
        auto* edit = named(new QLineEdit(page), name);
        edit->setMaxLength(kPasswordMaxLength);
        edit->setEchoMode(QLineEdit::Password);
        edit->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
        return edit;
    };
    m_ePass1 = passwordEdit(QStringLiteral("E_Pass1"));
    m_ePass2 = passwordEdit(QStringLiteral("E_Pass2"));
    auto* change = named(new QPushButton(QStringLiteral("Сменить пароль"), page), QStringLiteral("B_Pass"));
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, &TFCfg::B_PassClick);

    auto* grid = new QGridLayout(page);
    grid->addWidget(addLabel(page, QStringLiteral("L11"), QStringLiteral("Пароль")), 0, 0);
    grid->addWidget(m_ePass1, 0, 1);
    grid->addWidget(addLabel(page, QStringLiteral("L12"), QStringLiteral("Повтор")), 1, 0);
    grid->addWidget(m_ePass2, 1, 1);
    grid->addWidget(change, 2, 1, Qt::AlignLeft);
    grid->setRowStretch(3, 1);
    grid->setColumnStretch(2, 1);
    return page;
}

QWidget* TFCfg::buildButtons() {
    auto* panel = named(new QWidget(this), QStringLiteral("Panel1"));
    auto* post = named(new QPushButton(QStringLiteral("Записать"), panel), QStringLiteral("B_Post"));
    auto* cancel = named(new QPushButton(QStringLiteral("Отмена"), panel), QStringLiteral("B_Cancel"));
    post->setAutoDefault(false);
    // Neither button reacts to Enter, so Enter in the editors never posts or cancels the dialog.
    cancel->setAutoDefault(false);
    connect(post, &QPushButton::clicked, this, &TFCfg::B_PostClick);
    connect(cancel, &QPushButton::clicked, this, &TFCfg::B_CancelClick);
    auto* row = new QHBoxLayout(panel);
    row->addStretch();
    row->addWidget(post);
    row->addWidget(cancel);
    return panel;
}

void TFCfg::FormCreate() {
    // With the dataset closed, mainCurrency keeps its value.
    if (m_data.Q_Cfg->isActive())
        m_data.mainCurrency = m_data.Q_Cfg->value(QStringLiteral("CURRMAIN")).toString();
}

void TFCfg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFCfg::hideEvent(QHideEvent* event) {
    // A currency row typed in the grid is kept as the grid would keep it on leaving the row.
    if (m_data.Q_Curr->isEditing())
        runDataAction([this] { m_data.Q_Curr->checkBrowseMode(); });
    QDialog::hideEvent(event);
}

void TFCfg::FormShow() {
    // The window always opens on the first tab.
    m_pg1->setCurrentIndex(0);
    // The window always has a settings row to show and write.
    if (m_data.Q_Cfg->isActive() && m_data.Q_Cfg->isEmpty())
        runDataAction([this] { m_settings.ensureRow(); });
}

bool TFCfg::saveSettings(const std::function<QVariant(const std::optional<RowDraft>&)>& operation) {
    Dataset* cfg = m_data.Q_Cfg;
    return runDataAction([&] {
        // Pending input is checked first, so the draft taken next holds all of it; nullopt means
        // nothing to write.
        cfg->checkPending();
        const std::optional<RowDraft> pending = cfg->pendingRow();
        // runDataAction's result is returned: false keeps B_PostClick's window open and suppresses
        // B_PassClick's message.
        cfg->acceptWritten(operation(pending));
    });
}

void TFCfg::B_PostClick() {
    // A row the database refuses stays in edit and the window stays open with it.
    if (m_data.Q_Cfg->isEditing() && !saveSettings([this](const std::optional<RowDraft>& pending) {
            // With no draft, an empty QVariant is handed to acceptWritten.
            return pending ? m_settings.save(*pending) : QVariant();
        }))
        return;
    // Reached when nothing was being edited or the save succeeded.
    accept();
}

void TFCfg::B_CancelClick() {
    // Unsaved edits to the settings row are dropped before the window closes.
    if (m_data.Q_Cfg->isEditing())
        m_data.Q_Cfg->cancel();
    reject();
}

void TFCfg::CB_CurrCloseUp() {
    const QVariant code = m_cbCurr->currentData();
    // A negative index or null data means nothing was picked, and the main currency stays.
    if (m_cbCurr->currentIndex() >= 0 && !code.isNull())
        m_data.mainCurrency = code.toString();
}

void TFCfg::B_LogoClick() {
    loadLogo();
    accept(); // the button closes the window whatever became of the logo
}

void TFCfg::loadLogo() {
    const QString path = AskOpenFileName(QString(), QString(), kLogoFilter);
    // An empty path means the file dialog was cancelled, and nothing is stored.
    if (path.isEmpty())
        return;
    // Only a readable picture is stored, with the row's other pending changes.
    saveSettings([&](const std::optional<RowDraft>& pending) { return m_settings.storeLogo(path, pending); });
}

void TFCfg::B_PassClick() {
    const QString password = m_ePass1->text();
    // On a mismatch nothing is saved. Two equal fields, even both empty, go to setPassword.
    if (password != m_ePass2->text()) {
        MsgError(kPasswordsDiffer);
        return;
    }
    // With every other change pending in the row.
    if (saveSettings([&](const std::optional<RowDraft>& pending) {
            return m_settings.setPassword(password, pending);
        }))
        MsgInfo(kPasswordChanged);
}

void TFCfg::CB_LangChange() {
    const QString choice = m_cbLang->currentText();
    // The choice is remembered for the next start.
    if (choice == kLangChoiceRussian || choice == kLangChoiceEnglish)
        storeLanguage(m_ini, choice);
    // When no language file is found, the journal row is not reread.
    if (!applyLanguageChoice(choice))
        return;
    // The journal's status text comes from the estimate window's status list.
    if (m_rereadJournalRow)
        m_rereadJournalRow();
}

bool TFCfg::applyLanguageChoice(const QString& choice) {
    // nullptr means no language file matches the choice.
    const LangFile* file = chooseLanguage(choice, m_programFolder);
    if (!file)
        return false;
    applyLanguage(this, *file);
    if (m_languageWindows) {
        QList<QWidget*> windows = m_languageWindows();
        // This window already got the language above, so it is taken out of the list.
        windows.removeAll(this);
        applyLanguage(windows, *file);
    }
    return true;
}

void TFCfg::restoreLanguage() {
    const QString choice = storedLanguage(m_ini);
    const int index = m_cbLang->findText(choice);
    // A stored choice that is empty or unknown to the combo leaves the current language.
    if (choice.isEmpty() || index < 0)
        return;
    {
        // Shown without choosing it again: nothing to remember anew.
        const QSignalBlocker quiet(m_cbLang);
        // With the signals blocked, CB_LangChange does not store the choice again or reread the
        // journal; the language is applied directly below instead.
        m_cbLang->setCurrentIndex(index);
    }
    applyLanguageChoice(choice);
}

void TFCfg::L8DblClick() {
    // The template is built from the windows templateSources returns.
    writeLanguageTemplate(m_programFolder, templateSources());
}

QList<QObject*> TFCfg::templateSources() const {
    // The m_templateSources hook, when set, replaces the scan of top-level windows.
    if (m_templateSources)
        return m_templateSources();
    QList<QObject*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (isProgramWindow(widget))
            windows << widget;
    }
    return windows;
}

bool TFCfg::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_l8 && event->type() == QEvent::MouseButtonDblClick) {
        L8DblClick();
        // The double-click is consumed, so the label gets no further handling of it.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool TFCfg::Grd_CfgKeyDown(QKeyEvent* event) {
    Dataset* curr = m_data.Q_Curr;
    // With Q_Curr closed, every key keeps the grid's handling.
    if (!curr->isActive())
        return false;
    switch (event->key()) {
    case Qt::Key_Insert:
        runDataAction([curr] { curr->insert(); });
        return true;
    case Qt::Key_Delete:
        // Only Ctrl+Delete on a non-empty table deletes a row; a plain Delete goes to the grid.
        if (!(event->modifiers() & Qt::ControlModifier) || curr->isEmpty())
            return false;
        if (MsgConfirm(QStringLiteral("Удалить запись?")))
            runDataAction([curr] {
                // A new row not stored yet is only dropped. The views are
                // told afterwards: a grid moving its current row while the
                // row goes would move the dataset under the removal.
                curr->disableControls();
                try {
                    if (curr->state() == DatasetState::Insert)
                        curr->cancel();
                    else
                        curr->remove();
                } catch (...) {
                    // Controls are re-enabled before rethrowing, so the views are not left cut off
                    // from the dataset.
                    curr->enableControls();
                    throw;
                }
                curr->enableControls();
            });
        return true;
    case Qt::Key_Escape:
        // Escape is taken only while a row is being edited.
        if (!curr->isEditing())
            return false;
        curr->cancel();
        return true;
    case Qt::Key_Down:
        // Past the last row a new one starts, as in any table editor.
        if (curr->isEditing() || curr->recNo() != curr->recordCount() - 1)
            return false;
        runDataAction([curr] { curr->append(); });
        return true;
    default:
        return false;
    }
}

} // namespace kalvero
