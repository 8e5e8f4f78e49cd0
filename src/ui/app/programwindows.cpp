#include "ui/app/programwindows.h"

#include "core/app/helpdoc.h"
#include "core/app/operations.h"
#include "core/data/backup.h"
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/util.h"
#include "core/reports/fprint.h"
#include "ui/app/fhelp.h"
#include "ui/app/fini.h"
#include "ui/app/fjournal.h"
#include "ui/app/fmain.h"
#include "ui/estimate/ekoef.h"
#include "ui/estimate/emater.h"
#include "ui/estimate/eobjparam.h"
#include "ui/estimate/epay.h"
#include "ui/estimate/ework.h"
#include "ui/estimate/fsmeta.h"
#include "ui/refbooks/fconv.h"
#include "ui/refbooks/fsprav.h"
#include "ui/refbooks/ftypes.h"
#include "ui/refbooks/fvib.h"
#include "ui/reports/fpreview.h"
#include "ui/settings/fcfg.h"
#include "ui/stores/fstore.h"
#include "ui/widgets/dataguard.h"

#include <QAction>
#include <QDir>

namespace kalvero {

ProgramWindows::ProgramWindows(TFMain& main, TFData& data) : m_main(main), m_data(data) {
    QSettings& ini = Ini1();
    // Every post of the estimate, its lines, the sections and the settings row
    // goes through its operation.
    m_ops = std::make_unique<Operations>(data.Conn1);
    m_ops->bind(data);
    // Created in the start order; each lives for the whole run.
    m_sprav = std::make_unique<TFSprav>(data, ini);
    m_types = std::make_unique<TFTypes>(data, ini);
    m_vib = std::make_unique<TFVib>(data, ini);
    m_smeta = std::make_unique<TFSmeta>(data, ini, *m_vib);
    m_print = std::make_unique<TFPrint>(data, programFolder());
    m_preview = installPreviewWindow(*m_print, &main);
    m_cfg = std::make_unique<TFCfg>(
        data, ini, programFolder(), [this] { return languageWindows(); },
        [this] {
            if (m_data.Q_Smeta && m_data.Q_Smeta->isActive())
                m_data.Q_Smeta->refreshRecord();
        });
    m_cfg->setTemplateSources([this] { return templateSources(); });
    m_conv = std::make_unique<TFConv>(data.Conn1);
    m_store = std::make_unique<TFStore>(data, ini, *m_vib, m_ops->stores);
    // Materials and tools reach an estimate from the store window.
    m_smeta->setStoreMaterialsHook([this] { m_store->ShowForMaterials(); });
    m_smeta->setStoreToolsHook([this] { m_store->ShowForTools(); });

    // The status text of an estimate follows the estimate window's list, and
    // only once the main window shows.
    m_smeta->setMainWindowVisible([this] { return m_main.isVisible(); });
    m_smeta->setPrintHook([this](const QString& handlerName) {
        for (const TFPrint::PrintCommand& command : TFPrint::commands())
            if (command.handlerName == handlerName)
                runDataAction([&] { (m_print.get()->*command.handler)(); });
    });
    wireMenus();

    // The journal also wires the estimate menu and the print entries.
    m_journal = std::make_unique<TJournal>(data, ini, NotINI(), &main, m_print.get());
    m_journal->setEstimateWindow(m_smeta.get());
    m_journal->TemplateSources = [this] { return templateSources(); };
    main.setJournal(m_journal.get());

    // The language chosen in an earlier run, once every window exists.
    m_cfg->restoreLanguage();
}

QList<QObject*> ProgramWindows::templateSources() const {
    QList<QObject*> sources{&m_main};
    if (m_main.iniWindow())
        sources << m_main.iniWindow();
    sources << &m_data << m_sprav.get() << m_types.get() << m_smeta.get() << m_vib.get() << m_print.get()
            << m_cfg.get() << m_conv.get() << m_store.get() << m_smeta->FEMater() << m_smeta->FEWork()
            << m_smeta->FEKoef() << m_smeta->FEPay() << m_smeta->FEObjParam();
    if (m_preview)
        sources << m_preview;
    return sources;
}

QList<QWidget*> ProgramWindows::languageWindows() const {
    QList<QWidget*> windows;
    for (QObject* source : templateSources()) {
        if (auto* window = qobject_cast<QWidget*>(source))
            windows << window;
    }
    return windows;
}

ProgramWindows::~ProgramWindows() {
    m_main.setJournal(nullptr);
}

void ProgramWindows::connectMenu(const char* action, std::function<void()> handler) {
    if (QAction* a = m_main.findChild<QAction*>(QLatin1String(action)))
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] { runDataAction(handler); });
}

void ProgramWindows::wireMenus() {
    connectMenu("N_Type", [this] { m_types->exec(); });
    connectMenu("N_StoreAll", [this] { m_store->ShowAll(); });
    const char* books[] = {"N_Zakaz", "N_Podr", "N_Obj", "N_Mat", "N_Work", "N_Koef", "N_Tool", "N_Store"};
    for (int tab = 0; tab < 8; ++tab)
        connectMenu(books[tab], [this, tab] { m_sprav->ShowTab(tab); });

    connectMenu("N_Cfg", [this] { m_cfg->exec(); });
    connectMenu("N_Res", [this] { N_ResClick(); });
    connectMenu("N_Clr", [this] { N_ClrClick(); });
    connectMenu("N4", [this] { m_conv->exec(); });
    connectMenu("N_Help", [this] { N_HelpClick(); });
    connectMenu("N_HNew", [this] { N_HNewClick(); });
    connectMenu("N5", [this] { N5Click(); });
}

void ProgramWindows::N_ResClick() {
    const BackupParams params = backupParamsFor(m_data.connectParams(), programFolder());
    if (backupDatabase(params, [this](const QString& line) { m_main.setConnectionPane(line); }))
        m_main.setConnectionPane(m_data.connectParams().database.toLower());
}

void ProgramWindows::N_ClrClick() {
    clearDatabase(*m_data.Q_Script, m_data.Q_Upd, [this] {
        m_data.Conn1.close();
        m_data.Conn1Connect(); // the whole after-connect sequence again, password included
    });
}

// On Windows the word processor opens kalvero.rtf, as ever; elsewhere, where
// no program may open it, the program shows the same help itself. Without the
// Markdown, or when the system opens nothing, the user is told where the file is.
void ProgramWindows::N_HelpClick() {
    const HelpFiles help = helpFilesIn(programFolder());
#ifdef Q_OS_WIN
    if (!help.rtf.isEmpty() && openHelpDocument(programFolder()))
        return;
#endif
    if (!help.markdown.isEmpty()) {
        TFHelp window(Ini1(), &m_main);
        if (window.ShowFile(help.markdown))
            return;
    }
    if (help.rtf.isEmpty())
        return; // no help shipped: nothing to show, as without a document ever
    if (!openHelpDocument(programFolder()))
        MsgInfo(QStringLiteral("Справка: ") + QDir::toNativeSeparators(help.rtf));
}

void ProgramWindows::N_HNewClick() {
    if (auto text = changesText(programFolder()))
        MsgInfo(*text);
}

void ProgramWindows::N5Click() {
    MsgInfo(informationText(m_data.connectParams().database, m_data.connectParams().server));
}

} // namespace kalvero
