#pragma once
// The modal preview window of the printouts: the pages with zoom and page
// navigation, finding text, printing on the system's default printer, page
// setup, saving the prepared pages to a file and opening them again, and
// export to PDF, Excel (XLSX) and rich text (RTF).

#include "core/reports/preparedpages.h"
#include "core/reports/reportexport.h"
#include "core/reports/reportsearch.h"

#include <QDialog>
#include <QPrinter>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QToolBar;
class QToolButton;

namespace kalvero {

class ReportPreview;
class TFPrint;

class TFPreview : public QDialog {
    Q_OBJECT
public:
    explicit TFPreview(QWidget* parent = nullptr);
    ~TFPreview() override;

    // Shows `report` and waits until the window is closed.
    void showReport(const PreparedReport& report, const QString& title = QString());
    // The pages shown (not owned); `title` names the document in exports.
    void setReport(const PreparedReport* report, const QString& title = QString());

    ReportPreview* view() const { return m_view; }
    QPrinter& printer() { return *m_printer; }

    // The preview's commands, also behind its tool bar.
    void B_OpenClick();
    void B_SaveClick();
    void B_FindNextClick();
    void B_FindPriorClick();
    void B_PrintClick();
    void B_PageSetupClick();
    void N_ExportPdfClick();
    void N_ExportXlsxClick();
    void N_ExportRtfClick();

    // The printer and page-setup dialogs; replaceable where no dialog can be
    // shown. Each returns false when the user cancels.
    std::function<bool(QPrinter& printer, int pageCount)> askPrint;
    std::function<bool(QPrinter& printer)> askPageSetup;

private:
    void exportTo(ExportFormat format);
    QString suggestedFileName(const QString& extension) const;
    void buildToolBar();
    QAction* addCommand(const QString& name, const QString& text, const QString& hint,
                        void (TFPreview::*slot)());
    void zoomBy(double factor);
    void zoomChosen(const QString& text);
    void showZoom(double zoom);
    void showPage(int page);
    void find(bool forward);

    std::unique_ptr<QPrinter> m_printer;
    const PreparedReport* m_report = nullptr;
    QString m_title;
    PreparedReport m_opened; // pages read from a file
    ReportTextMatch m_match;

    QToolBar* m_toolBar = nullptr;
    ReportPreview* m_view = nullptr;
    QComboBox* m_zoom = nullptr;
    QSpinBox* m_page = nullptr;
    QLabel* m_pages = nullptr;
    QLineEdit* m_find = nullptr;
};

// Makes `print` show its prepared pages in a preview window owned by `owner`
// (the main window). Returns the window.
TFPreview* installPreviewWindow(TFPrint& print, QWidget* owner);

} // namespace kalvero
