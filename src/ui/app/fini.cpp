/*
 * Builds and runs the configuration dialog, which has three path edits for the database, the
 * client library and the server. Callers fill the edits through setFields before showing it. The
 * folder buttons on the first two edits replace the text with a chosen file. "Записать" passes
 * fields() to WriteIniBase on the Ini1() store inside runDataAction. Only after a successful write
 * does the TFData given by setDataModule decide whether to show the closing message.
 */
#include "ui/app/fini.h"

#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/util.h"
#include "ui/widgets/dataguard.h"

#include <QAction>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kalvero {

// The window hints leave out minimize and maximize buttons, and the fixed-size hint matches the
// size constraint set at the end.
TFIni::TFIni(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("FIni"));
    setWindowTitle(QStringLiteral("Конфигурация"));

    m_fe1 = addBrowseEdit(QStringLiteral("Fe1"), &TFIni::Fe1ButtonClick);
    m_fe1->setToolTip(QStringLiteral("Путь к базе данных"));
    m_fe2 = addBrowseEdit(QStringLiteral("Fe2"), &TFIni::Fe2ButtonClick);
    m_fe2->setToolTip(QStringLiteral("Путь к клиентской библиотеке"));
    m_fe3 = new QLineEdit(this);
    m_fe3->setObjectName(QStringLiteral("Fe3"));
    m_fe3->setToolTip(QStringLiteral("Путь к серверу"));

    auto* form = new QFormLayout;
    // Each label goes above its edit, so a long path gets the full row width.
    form->setRowWrapPolicy(QFormLayout::WrapAllRows);
    const QList<QPair<QLineEdit*, QString>> rows = {
        {m_fe1, QStringLiteral("База данных")},
        {m_fe2, QStringLiteral("Клиентская библиотека")},
        {m_fe3, QStringLiteral("Сервер")},
    };
    // The labels are named Label1 to Label3 in row order: database, client library, server.
    int number = 1;
    for (const auto& [edit, text] : rows) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QStringLiteral("Label%1").arg(number++));
        label->setBuddy(edit);
        form->addRow(label, edit);
    }

    auto* write = new QPushButton(QStringLiteral("Записать"), this);
    write->setObjectName(QStringLiteral("B_Ini"));
    write->setToolTip(QStringLiteral("Записать настройки"));
    // Neither button becomes the dialog's default, so Enter typed in an edit clicks neither
    // "Записать" nor "Закрыть".
    write->setAutoDefault(false);
    connect(write, &QPushButton::clicked, this, &TFIni::B_IniClick);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("B_Close"));
    close->setToolTip(QStringLiteral("Выход"));
    close->setAutoDefault(false);
    connect(close, &QPushButton::clicked, this, &QDialog::reject); // Escape rejects as well

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(write);
    buttons->addWidget(close);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Because the rows wrap, this minimum of 60 average characters on the first edit sets the
    // width of the whole form. SetFixedSize then locks the dialog at its size hint, so it cannot
    // be resized.
    m_fe1->setMinimumWidth(fontMetrics().averageCharWidth() * 60);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Adds an edit named name with a trailing folder-icon action named name + "Button". Triggering the
// action calls browse on this dialog.
QLineEdit* TFIni::addBrowseEdit(const QString& name, void (TFIni::*browse)()) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    QAction* button =
        edit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button->setObjectName(name + QStringLiteral("Button"));
    button->setToolTip(QStringLiteral("Выбрать файл"));
    connect(button, &QAction::triggered, this, browse);
    return edit;
}

void TFIni::setFields(const QString& database, const QString& clientLibrary, const QString& server) {
    m_fe1->setText(database);
    m_fe2->setText(clientLibrary);
    m_fe3->setText(server);
}

void TFIni::setFields(const ConfigValues& values) {
    setFields(values.database, values.clientLibrary, values.server);
}

// The brace list fills ConfigValues in its member declaration order, so the three texts must stay
// in this order.
ConfigValues TFIni::fields() const {
    return {m_fe1->text(), m_fe2->text(), m_fe3->text()};
}

// The chooser starts from the current text. An empty result, as from a cancelled chooser, leaves
// the edit unchanged.
void TFIni::Fe1ButtonClick() {
    const QString file =
        AskOpenFileName(QString(), m_fe1->text(), QStringLiteral("KALVERO.FDB|KALVERO.FDB "));
    if (!file.isEmpty())
        m_fe1->setText(QDir::toNativeSeparators(file));
}

void TFIni::Fe2ButtonClick() {
    const QString file = AskOpenFileName(QString(), m_fe2->text(), QStringLiteral("GDS32.DLL|GDS32.DLL"));
    if (!file.isEmpty())
        m_fe2->setText(QDir::toNativeSeparators(file));
}

void TFIni::B_IniClick() {
    // Written as typed: a wrong path shows at the next start as a failed connection.
    if (!runDataAction([this] { WriteIniBase(Ini1(), fields()); }))
        return;
    // The message appears when no data module was set or the module is not connected. A live
    // connection gets no message after a successful write.
    if (!m_data || !m_data->connected())
        MsgInfo(QStringLiteral("Программа будет закрыта."));
}

} // namespace kalvero
