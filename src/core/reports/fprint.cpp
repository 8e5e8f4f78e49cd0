/*
 * Builds the print commands over the program's shared datasets and the engine Rep1. The
 * constructor wraps each shared dataset and four local section queries in a DatasetReportSource
 * and registers them all with Rep1. Every command ends in runPrintout, which clears the engine,
 * holds all report datasets while its prepare step runs, then passes the pages to showPreview.
 * printTemplate supplies a one-template prepare step; Np_SmetaRClick opens Q1 to Q4 and prepares
 * two templates. runUnattended sets showPreview and m_unattended for a single command, so that
 * failures are thrown and a missing template counts as an error, and afterwards puts showPreview
 * back and clears m_unattended.
 */
#include "core/reports/fprint.h"

#include "core/data/util.h"
#include "core/reports/reporterror.h"

#include <QDir>
#include <QFileInfo>

namespace kalvero {

namespace {

// Fields each report dataset offers to templates.
const QStringList kSmetaFields{
    "ID_SMETA",    "ID_GROUPS",   "STAT",        "STATUS",         "DATES",      "NUMBERS",   "ID_CUSTOMERS",
    "ID_OBJECTS",  "ADDRESS",     "NEED",        "ID_CONTRACTORS", "SUMMA",      "CURR",      "RATE",
    "SUMMACURR",   "INFO",        "S_MATER",     "S_WORK",         "S_KOEF",     "S_PAY",     "CUSTOM_NAME",
    "CUSTOM_KONT", "CUSTOM_INFO", "OBJECT_NAME", "CONTR_NAME",     "CONTR_KONT", "CONTR_INFO"};
const QStringList kWorksFields{"ID",   "ID_SMETA", "NAME",  "ED",      "PRICE", "NUM",
                               "INFO", "KOEF",     "SUMMA", "ID_TYPE", "TYPES", "SHIFR"};
const QStringList kMaterFields{"ID",   "ID_SMETA", "NAME",  "ED",      "PRICE", "NUM",
                               "INFO", "KOEF",     "SUMMA", "ID_TYPE", "TYPES"};
const QStringList kKoefFields{"ID", "ID_SMETA", "NAME", "PRICE"};
const QStringList kPayFields{"ID",      "ID_SMETA", "DATE_R",  "SUMMA_R", "DATE_O",
                             "SUMMA_O", "INFO",     "BALANCE", "DATE_ALL"};
const QStringList kObjParamFields{"ID", "ID_SMETA", "NAME", "PARAM"};
const QStringList kToolFields{"ID",        "ID_TYPE", "ID_SMETA", "ID_STORE", "NAME",    "SHIFR", "ED",
                              "PRICE_BEG", "PRICE",   "NUM",      "INFO",     "AMORTIZ", "STORE"};
const QStringList kCfgFields{"NAME",    "INN",  "KPP",  "ADDRESS",  "PHONE", "BANK", "CHEEF",
                             "NUMBERS", "SPR1", "SPR2", "CURRMAIN", "PASS",  "LOGO"};
const QStringList kTypeFields{"ID_TYPE", "NAME"};
// DSQ2 and DSQ4 read S_WORKS and S_MATERIALS directly, so they offer these lists rather than the
// line datasets' lists; for example, SUMMA and TYPES are absent here.
const QStringList kWorkLineColumns{"ID",  "ID_SMETA", "NAME", "ED",      "PRICE",
                                   "NUM", "INFO",     "KOEF", "ID_TYPE", "SHIFR"};
const QStringList kMaterLineColumns{"ID",    "ID_TYPE", "ID_SMETA", "NAME", "ED",
                                    "PRICE", "NUM",     "INFO",     "KOEF"};

// Used both as the estimate's field name and as the parameter name the line datasets and section
// queries take.
const QString kIdSmeta = QStringLiteral("ID_SMETA");

const QString kSmetaTemplate = QStringLiteral("Smeta.fr3");
const QString kWorkSectionsTemplate = QStringLiteral("SmetaR1.fr3");
const QString kMaterialSectionsTemplate = QStringLiteral("SmetaR2.fr3");
const QString kKoefTemplate = QStringLiteral("Koef.fr3");
const QString kPaysTemplate = QStringLiteral("Pays.fr3");
const QString kActTemplate = QStringLiteral("Act1.fr3");
const QString kObjParamTemplate = QStringLiteral("ObjParam.fr3");
const QString kToolsTemplate = QStringLiteral("Tools.fr3");
const QString kJournalTemplate = QStringLiteral("Jorn.fr3");
// Serves as the master field, the detail field and the parameter name that link Q2 to Q1 and Q4 to
// Q3.
const QString kIdType = QStringLiteral("ID_TYPE");

// Every report dataset released, masters before their details, however the
// printout ends.
class HeldDatasets {
public:
    explicit HeldDatasets(QList<DatasetReportSource*> sources) : m_sources(std::move(sources)) {}
    // Runs on a normal return and also while an exception unwinds out of prepare, so the datasets
    // are already released when runPrintout's catch block runs.
    ~HeldDatasets() {
        for (DatasetReportSource* s : m_sources)
            s->release();
    }
    HeldDatasets(const HeldDatasets&) = delete;
    HeldDatasets& operator=(const HeldDatasets&) = delete;

private:
    QList<DatasetReportSource*> m_sources;
};

} // namespace

// The four queries use the estimate dataset's connection. They are declared before the report
// sources, so &Q1 to &Q4 point at constructed objects when DSQ1 to DSQ4 are initialised.
TFPrint::TFPrint(SharedDatasets& data, QString programFolder, QObject* parent)
    : QObject(parent), Q1(data.Q_Smeta->connection(), QStringLiteral("Q1")),
      Q2(data.Q_Smeta->connection(), QStringLiteral("Q2")),
      Q3(data.Q_Smeta->connection(), QStringLiteral("Q3")),
      Q4(data.Q_Smeta->connection(), QStringLiteral("Q4")),
      DS_Smeta(QStringLiteral("DS_Smeta"), data.Q_Smeta, kSmetaFields),
      DS_S_Works(QStringLiteral("DS_S_Works"), data.Q_S_Works, kWorksFields),
      DS_S_Mater(QStringLiteral("DS_S_Mater"), data.Q_S_Mater, kMaterFields),
      DS_S_Koef(QStringLiteral("DS_S_Koef"), data.Q_S_Koef, kKoefFields),
      DS_Pay(QStringLiteral("DS_Pay"), data.Q_S_Payment, kPayFields),
      DS_Obj_Param(QStringLiteral("DS_Obj_Param"), data.Q_Obj_Param, kObjParamFields),
      DS_S_Tool(QStringLiteral("DS_S_Tool"), data.Q_S_Tool, kToolFields),
      DS_CFG(QStringLiteral("DS_CFG"), data.Q_Cfg, kCfgFields),
      DSQ1(QStringLiteral("DSQ1"), &Q1, kTypeFields), DSQ2(QStringLiteral("DSQ2"), &Q2, kWorkLineColumns),
      DSQ3(QStringLiteral("DSQ3"), &Q3, kTypeFields), DSQ4(QStringLiteral("DSQ4"), &Q4, kMaterLineColumns),
      m_data(data), m_programFolder(std::move(programFolder)) {
    setObjectName(QStringLiteral("FPrint"));

    // Q1 and Q3 give each type used in the estimate once, with its name. Q2 and Q4 take every line
    // of the estimate and are narrowed to one type by the additional WHERE below.
    Q1.setSql({"select distinct w.ID_TYPE, t.NAME from S_WORKS w,TYPE_WORK t where w.ID_TYPE=t.ID_TYPE and "
               "w.ID_SMETA=:ID_SMETA"});
    Q2.setSql({"SELECT * FROM S_WORKS WHERE ID_SMETA=:ID_SMETA"});
    Q3.setSql(
        {"select distinct w.ID_TYPE, t.NAME from S_MATERIALS w,TYPE_MATER t where w.ID_TYPE=t.ID_TYPE and "
         "w.ID_SMETA=:ID_SMETA"});
    Q4.setSql({"SELECT * FROM S_MATERIALS WHERE ID_SMETA=:ID_SMETA"});
    // A detail query holds the lines of its master's current type only.
    for (auto [detail, master] : {std::pair{&Q2, &Q1}, std::pair{&Q4, &Q3}}) {
        // With ID_SMETA from the SQL and ID_TYPE from here, Q2 holds, for example, the lines of
        // estimate 7 that have type 3, where 3 is Q1's current ID_TYPE.
        detail->setAdditionalWhere(QStringLiteral("ID_TYPE=:ID_TYPE"));
        detail->setMaster(master, kIdType, kIdType, kIdType);
    }
    // The report only reads these queries.
    for (Dataset* q : sectionQueries())
        q->setReadOnly(true);

    // Line datasets follow the estimate also when a report walks the journal.
    for (DatasetReportSource* lines :
         {&DS_S_Works, &DS_S_Mater, &DS_S_Koef, &DS_Pay, &DS_Obj_Param, &DS_S_Tool})
        lines->setFollow(data.Q_Smeta, kIdSmeta, kIdSmeta);
    // While the report holds Q1's views, Q2 would not follow it by itself, so the source re-reads
    // Q2 with Q1's current ID_TYPE whenever Q1 has moved. DSQ4 follows Q3 in the same way.
    DSQ2.setFollow(&Q1, kIdType, kIdType);
    DSQ4.setFollow(&Q3, kIdType, kIdType);
    // Only the settings row is offered, whatever row of the configuration dataset is current.
    DS_CFG.setSingleRow(true);

    // Registered in reportDatasets order, masters first.
    for (DatasetReportSource* source : reportDatasets())
        Rep1.addDataSource(source);
}

TFPrint::~TFPrint() {
    // The sources let go of the queries before these go.
    for (DatasetReportSource* source : reportDatasets())
        source->release();
}

// The list is built on the first call and the same object is returned afterwards. runUnattended
// calls a command through its handler member pointer.
const QList<TFPrint::PrintCommand>& TFPrint::commands() {
    static const QList<PrintCommand> list{
        {QStringLiteral("Печать сметы"),
         QStringLiteral("Np_SmetaClick"),
         &TFPrint::Np_SmetaClick,
         {kSmetaTemplate}},
        {QStringLiteral("Печать сметы с разделами"),
         QStringLiteral("Np_SmetaRClick"),
         &TFPrint::Np_SmetaRClick,
         {kWorkSectionsTemplate, kMaterialSectionsTemplate}},
        {QStringLiteral("Коэффициенты на смету"),
         QStringLiteral("Np_KfClick"),
         &TFPrint::Np_KfClick,
         {kKoefTemplate}},
        {QStringLiteral("Расходы/Оплаты"),
         QStringLiteral("Np_Ras_OplClick"),
         &TFPrint::Np_Ras_OplClick,
         {kPaysTemplate}},
        {QStringLiteral("Акт"), QStringLiteral("N_PrnAktClick"), &TFPrint::N_PrnAktClick, {kActTemplate}},
        {QStringLiteral("Параметры объекта"),
         QStringLiteral("N_PObjParam"),
         &TFPrint::N_PObjParam,
         {kObjParamTemplate}},
        {QStringLiteral("По инструментам"),
         QStringLiteral("N_PrnToolsClick"),
         &TFPrint::N_PrnToolsClick,
         {kToolsTemplate}},
        {QStringLiteral("Журнал смет"),
         QStringLiteral("N_PrnJornalClick"),
         &TFPrint::N_PrnJornalClick,
         {kJournalTemplate}},
    };
    return list;
}

// A relative name is joined to the program folder; QDir::filePath returns an absolute name
// unchanged.
QString TFPrint::templatePath(const QString& fileName) const {
    return QDir(m_programFolder).filePath(fileName);
}

// The sources are members of this object. The const_cast only lets a const method hand out
// pointers that callers use to release them.
QList<DatasetReportSource*> TFPrint::reportDatasets() const {
    // Masters come before their details: releasing in this order leaves
    // every detail on its own row.
    auto* self = const_cast<TFPrint*>(this);
    return {&self->DS_Smeta,  &self->DS_CFG, &self->DS_S_Works,   &self->DS_S_Mater,
            &self->DS_S_Koef, &self->DS_Pay, &self->DS_Obj_Param, &self->DS_S_Tool,
            &self->DSQ1,      &self->DSQ2,   &self->DSQ3,         &self->DSQ4};
}

// Q1 to Q4 in this order: each loop that opens them opens a master before its detail.
QList<Dataset*> TFPrint::sectionQueries() {
    return {&Q1, &Q2, &Q3, &Q4};
}

void TFPrint::Np_SmetaClick() {
    printTemplate(kSmetaTemplate);
}
void TFPrint::Np_KfClick() {
    printTemplate(kKoefTemplate);
}
void TFPrint::Np_Ras_OplClick() {
    printTemplate(kPaysTemplate);
}
void TFPrint::N_PrnAktClick() {
    printTemplate(kActTemplate);
}
void TFPrint::N_PObjParam() {
    printTemplate(kObjParamTemplate);
}
void TFPrint::N_PrnJornalClick() {
    printTemplate(kJournalTemplate);
}

// afterLoad runs after the template has been looked up and before the pages are prepared, inside
// the held section.
void TFPrint::N_PrnToolsClick() {
    // Units issued or returned in the store window since the estimate was read show up.
    printTemplate(kToolsTemplate, [this] { reopenIssuedTools(); });
}

void TFPrint::Np_SmetaRClick() {
    // Closing first makes the new ID_SMETA take effect on the next open, and it does not depend on
    // a previous printout having closed the queries.
    closeSectionQueries();
    // A null QVariant when no estimate is current; the queries are then opened with a null
    // parameter.
    const QVariant id = currentEstimateId();
    for (Dataset* q : sectionQueries())
        q->setParam(kIdSmeta, id);
    // Open only for this printout, whatever becomes of it.
    struct Closer {
        TFPrint* print;
        ~Closer() { print->closeSectionQueries(); }
    } closer{this};
    for (Dataset* q : sectionQueries())
        q->open();

    // The work pages are prepared first, then the material pages with the flag set to true.
    // Outside unattended runs a missing template only skips its own part.
    runPrintout([this] {
        if (std::optional<ReportTemplate> works = loadTemplate(kWorkSectionsTemplate))
            Rep1.prepare(*works, false);
        if (std::optional<ReportTemplate> materials = loadTemplate(kMaterialSectionsTemplate))
            Rep1.prepare(*materials, true);
    });
}

// Capturing by reference is sufficient because runPrintout calls prepare before it returns.
void TFPrint::printTemplate(const QString& fileName, const std::function<void()>& afterLoad) {
    runPrintout([&] {
        std::optional<ReportTemplate> tpl = loadTemplate(fileName);
        if (afterLoad)
            afterLoad();
        if (tpl)
            Rep1.prepare(*tpl, false);
    });
}

// Only ReportError is caught; any other exception leaves after HeldDatasets has released the
// datasets. m_reportTitle is cleared so that the first template loaded in this printout names it.
void TFPrint::runPrintout(const std::function<void()>& prepare) {
    // Every command starts from nothing: printing twice never repeats pages.
    Rep1.clear();
    m_reportTitle.clear();
    try {
        HeldDatasets held(reportDatasets());
        prepare();
    } catch (const ReportError& e) {
        // Half a document is not shown, nor kept for later.
        Rep1.clear();
        if (m_unattended)
            throw;
        MsgError(e.message());
        return;
    }
    if (showPreview)
        showPreview(Rep1.prepared());
}

// Restore captures the current preview callback before it is replaced, and puts it back on any
// exit, including a throw from the handler. m_unattended is reset to false, not to an earlier
// value.
void TFPrint::runUnattended(const PrintCommand& command,
                            const std::function<void(PreparedReport&)>& deliver) {
    struct Restore {
        TFPrint* print;
        std::function<void(PreparedReport&)> preview;
        ~Restore() {
            print->showPreview = preview;
            print->m_unattended = false;
        }
    } restore{this, showPreview};
    showPreview = deliver;
    m_unattended = true;
    (this->*command.handler)();
}

// Only the first template loaded in a printout sets the title, because runPrintout cleared it. For
// the sectioned printout this is SmetaR1.fr3's title.
std::optional<ReportTemplate> TFPrint::loadTemplate(const QString& fileName) {
    const QString path = templatePath(fileName);
    if (!QFileInfo(path).isFile()) {
        // In the program a missing template is an empty report, without a word.
        if (m_unattended)
            throw ReportError(QStringLiteral("Не найден шаблон ") + QDir::toNativeSeparators(path));
        return std::nullopt;
    }
    std::optional<ReportTemplate> tpl = ReportTemplate::load(path);
    if (m_reportTitle.isEmpty())
        m_reportTitle = tpl->title();
    return tpl;
}

// A null QVariant when the estimate dataset is closed or has no rows.
QVariant TFPrint::currentEstimateId() const {
    Dataset* smeta = m_data.Q_Smeta;
    return smeta->isActive() && !smeta->isEmpty() ? smeta->value(kIdSmeta) : QVariant();
}

// Close, set the parameter, then open, so the tool lines are read again for the estimate that is
// current now.
void TFPrint::reopenIssuedTools() {
    Dataset* tools = m_data.Q_S_Tool;
    tools->close();
    tools->setParam(kIdSmeta, currentEstimateId());
    tools->open();
}

void TFPrint::closeSectionQueries() {
    // Details first, so closing a master does not make them read again.
    for (Dataset* q : {&Q4, &Q3, &Q2, &Q1})
        q->close();
}

} // namespace kalvero
