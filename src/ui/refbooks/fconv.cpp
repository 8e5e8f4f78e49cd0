/*
 * Lets the user pick one of three books and whether to clear it, asks for a CSV or text file,
 * reads it into a catalogue, then imports it through the connection and reports the result.
 * Reading errors and import errors are shown as messages and leave the button usable for another
 * try. The import reports progress through showProgress, which creates one progress dialog the
 * first time a large enough file arrives and reuses it for later imports.
 */
#include "ui/refbooks/fconv.h"

#include "core/data/fb.h"
#include "core/data/util.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kalvero {

TFConv::TFConv(FbConnection& connection, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint),
      m_connection(connection) {
    setObjectName(QStringLiteral("FConv"));
    setWindowTitle(QStringLiteral("Конвертер"));

    m_rg1 = new QGroupBox(QStringLiteral(" Данные "), this);
    m_rg1->setObjectName(QStringLiteral("RG1"));
    m_rg1->setProperty("langItems", false); // the choices name fixed books
    m_books = new QButtonGroup(this);
    auto* choices = new QVBoxLayout(m_rg1);
    const QStringList texts = {QStringLiteral("Импорт справочника работ"),
                               QStringLiteral("Импорт справочника материалов"),
                               QStringLiteral("Импорт справочника инструментов")};
    // Each button's id is its index here, and chosenBook casts the checked id to CsvBook, so this
    // list must keep the order of that enum.
    for (int i = 0; i < texts.size(); ++i) {
        auto* choice = new QRadioButton(texts[i], m_rg1);
        m_books->addButton(choice, i);
        choices->addWidget(choice);
    }
    // The group is exclusive and one button is checked from the start, so checkedId never returns
    // -1.
    m_books->button(int(CsvBook::Works))->setChecked(true);

    m_chBox1 = new QCheckBox(QStringLiteral("Очистить"), this);
    m_chBox1->setObjectName(QStringLiteral("ChBox1"));
    m_chBox1->setChecked(true);

    m_bConv = new QPushButton(QStringLiteral("Загрузить"), this);
    m_bConv->setObjectName(QStringLiteral("B_Conv"));
    m_bConv->setAutoDefault(false);
    connect(m_bConv, &QPushButton::clicked, this, &TFConv::B_ConvClick);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_chBox1);
    bottom->addStretch();
    bottom->addWidget(m_bConv);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_rg1);
    layout->addLayout(bottom);
    // Together with the fixed-size window hint, this sizes the dialog to its contents and keeps it
    // from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

CsvBook TFConv::chosenBook() const {
    return CsvBook(m_books->checkedId());
}

void TFConv::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FormShow();
}

void TFConv::FormShow() {
    // A successful import leaves the button disabled; it is enabled again only when the dialog is
    // shown again.
    m_bConv->setEnabled(true);
}

void TFConv::B_ConvClick() {
    MsgInfo(QStringLiteral("Для конвертирования справочников необходимо\rвыбрать файл CSV"));
    const QString path = AskOpenFileName(QStringLiteral("Загрузка файла"), QStringLiteral("."),
                                         QStringLiteral("CSV|*.csv|TXT|*.txt|ALL|*.*"));
    // An empty path means the file dialog was cancelled.
    if (path.isEmpty())
        return;

    const CsvBook book = chosenBook();
    const bool clear = m_chBox1->isChecked();
    CsvCatalogue catalogue;
    try {
        catalogue = readCsvCatalogue(path);
    } catch (const Error& e) {
        MsgError(e.message()); // nothing changed: another file may be chosen
        return;
    }
    // A wrong file must not empty the book unasked.
    if (clear && catalogue.items() == 0 && !MsgConfirm(kCsvClearWithoutItemsQuestion))
        return;
    // The progress dialog lets events through: no second import may start meanwhile.
    m_bConv->setEnabled(false);
    QString failure;
    CsvImportResult result;
    try {
        result = importCsvCatalogue(m_connection, book, clear, catalogue,
                                    [this](int done, int total) { showProgress(done, total); });
    } catch (const Error& e) {
        failure = e.message();
    }
    // The dialog is hidden and kept, not deleted, so the next import reuses it.
    if (m_progress)
        m_progress->hide();
    if (!failure.isEmpty()) {
        // Nothing was changed: the user may correct the file and load it again.
        m_bConv->setEnabled(true);
        MsgError(failure);
        return;
    }
    MsgPlain(csvImportDoneText(result));
}

void TFConv::showProgress(int done, int total) {
    // Small files get no dialog at all: with a limit of 2000, a total of 1500 returns here at
    // once, while a total of 2000 shows the bar.
    if (total < kProgressFromLines)
        return;
    if (!m_progress) {
        m_progress = new QProgressDialog(this);
        m_progress->setObjectName(QStringLiteral("ConvProgress"));
        m_progress->setWindowTitle(windowTitle());
        m_progress->setLabelText(QStringLiteral("Загрузка файла"));
        auto* bar = new QProgressBar(m_progress);
        bar->setFormat(QStringLiteral("%v из %m")); // lines stored of lines in the file
        m_progress->setBar(bar);
        // Without a cancel button the import cannot be interrupted halfway; with auto close and
        // auto reset off, the bar stays full until it is hidden after the import.
        m_progress->setCancelButton(nullptr);
        m_progress->setWindowModality(Qt::WindowModal);
        m_progress->setMinimumDuration(0);
        m_progress->setAutoClose(false);
        m_progress->setAutoReset(false);
    }
    // A call with done 0 sets the maximum and shows the dialog; later calls only move the bar.
    if (done == 0) {
        m_progress->setMaximum(total);
        m_progress->show();
    }
    m_progress->setValue(done);
}

} // namespace kalvero
