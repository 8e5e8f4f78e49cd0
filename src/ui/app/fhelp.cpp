/*
 * Shows a Markdown help file in a maximizable dialog with a text browser and a close button, and
 * attaches a FormPlacement bound to the settings under "Help". ShowFile reads the file as UTF-8,
 * renders it and runs the dialog modally.
 */
#include "ui/app/fhelp.h"

#include "ui/widgets/formplacement.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace kalvero {

TFHelp::TFHelp(QSettings& ini, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint) {
    setObjectName(QStringLiteral("FHelp"));
    setWindowTitle(QStringLiteral("Справка"));
    resize(760, 640);
    m_browser = new QTextBrowser(this);
    m_browser->setObjectName(QStringLiteral("Browser"));
    // External links open outside the dialog instead of replacing the help text.
    m_browser->setOpenExternalLinks(true);
    auto* close = new QPushButton(QStringLiteral("Закрыть"), this);
    close->setObjectName(QStringLiteral("B_Close"));
    close->setAutoDefault(false);
    // Close accepts the dialog, which ends exec() in ShowFile.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    new FormPlacement(this, ini, QStringLiteral("Help"));
}

bool TFHelp::ShowFile(const QString& path) {
    QFile file(path);
    // An unreadable file returns false and the dialog is never shown.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    m_browser->setMarkdown(QString::fromUtf8(file.readAll()));
    exec();
    return true;
}

} // namespace kalvero
