#pragma once
// The report module: loads the template of each print command from the
// program folder, offers the report datasets to the engine Rep1, prepares the
// pages and hands them to the preview. Created once at start-up.

#include "core/data/shareddatasets.h"
#include "core/reports/datasetsource.h"
#include "core/reports/reportengine.h"

#include <QObject>
#include <functional>
#include <optional>

namespace kalvero {

class TFPrint : public QObject {
    Q_OBJECT
public:
    // `programFolder`: where the template files lie (the program's folder).
    TFPrint(SharedDatasets& data, QString programFolder, QObject* parent = nullptr);
    ~TFPrint() override;

    ReportEngine Rep1;

    // Section queries of the estimate by sections; open only while it is prepared.
    Dataset Q1; // work types used in the current estimate
    Dataset Q2; // work lines of the estimate of Q1's current type
    Dataset Q3; // material types used in the current estimate
    Dataset Q4; // material lines of the estimate of Q3's current type

    // The report datasets, by the names templates use.
    DatasetReportSource DS_Smeta;
    DatasetReportSource DS_S_Works;
    DatasetReportSource DS_S_Mater;
    DatasetReportSource DS_S_Koef;
    DatasetReportSource DS_Pay;
    DatasetReportSource DS_Obj_Param;
    DatasetReportSource DS_S_Tool;
    DatasetReportSource DS_CFG;
    DatasetReportSource DSQ1;
    DatasetReportSource DSQ2;
    DatasetReportSource DSQ3;
    DatasetReportSource DSQ4;

    // Shows the prepared pages (modal); set by the user interface. Without it
    // the pages are prepared and kept in Rep1 only.
    std::function<void(PreparedReport&)> showPreview;

    // The print commands.
    void Np_SmetaClick();    // "Печать сметы": Smeta.fr3
    void Np_SmetaRClick();   // "Печать сметы с разделами": SmetaR1.fr3, then SmetaR2.fr3
    void Np_KfClick();       // "Коэффициенты на смету": Koef.fr3
    void Np_Ras_OplClick();  // "Расходы/Оплаты": Pays.fr3
    void N_PrnAktClick();    // "Акт": Act1.fr3
    void N_PObjParam();      // "Параметры объекта": ObjParam.fr3
    void N_PrnToolsClick();  // "По инструментам": Tools.fr3, issued tools read again first
    void N_PrnJornalClick(); // "Журнал смет": Jorn.fr3

    struct PrintCommand {
        QString caption;
        QString handlerName;
        void (TFPrint::*handler)();
        QStringList templates; // the template files it prints, in order
    };
    // The eight commands in menu order: seven for the current estimate, then the journal.
    static const QList<PrintCommand>& commands();

    // Runs a print command where nobody watches (printing to a file): the
    // prepared pages go to `deliver` instead of the preview, and a failure
    // leaves as ReportError instead of a message. A missing template is a
    // failure here, not an empty document.
    void runUnattended(const PrintCommand& command, const std::function<void(PreparedReport&)>& deliver);

    const QString& programFolder() const { return m_programFolder; }
    // The name of the document last prepared, from its (first) template.
    const QString& reportTitle() const { return m_reportTitle; }
    QString templatePath(const QString& fileName) const;
    QList<DatasetReportSource*> reportDatasets() const;

private:
    // Clears the report, runs `prepare` with the datasets held, and shows the
    // pages unless it failed: then the ReportError is shown (or, unattended,
    // thrown) and nothing is kept.
    void runPrintout(const std::function<void()>& prepare);
    void printTemplate(const QString& fileName, const std::function<void()>& afterLoad = {});
    // Nothing when the file is missing (unattended: ReportError); ReportError
    // when it cannot be read.
    std::optional<ReportTemplate> loadTemplate(const QString& fileName);
    QVariant currentEstimateId() const;
    void reopenIssuedTools();
    QList<Dataset*> sectionQueries();
    void closeSectionQueries();

    SharedDatasets& m_data;
    QString m_programFolder;
    QString m_reportTitle;
    bool m_unattended = false;
};

} // namespace kalvero
