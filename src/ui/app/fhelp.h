#pragma once
// The help in the program's own window: kalvero.md as Qt renders Markdown, for
// a desktop where no program opens kalvero.rtf.

#include <QDialog>

class QSettings;
class QTextBrowser;

namespace kalvero {

class TFHelp : public QDialog {
    Q_OBJECT
public:
    explicit TFHelp(QSettings& ini, QWidget* parent = nullptr);

    // Shows the Markdown file modally; false when it cannot be read.
    bool ShowFile(const QString& path);

private:
    QTextBrowser* m_browser;
};

} // namespace kalvero
