#include "ui/app/programwindows.h"

#include "core/app/operations.h"
#include "core/data/backup.h"
#include "core/data/config.h"
#include "core/data/fdata.h"
#include "core/data/inistore.h"
#include "core/data/util.h"
#include "core/reports/fprint.h"
#include "ui/app/fjournal.h"
#include "ui/app/fmain.h"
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
    installPreviewWindow(*m_print, &main);
    m_cfg = std::make_unique<TFCfg>(
        data, ini, programFolder(),
        [this] {
            return QList<QWidget*>{&m_main, m_smeta.get()};
        },
        [this] {
            if (m_data.Q_Smeta && m_data.Q_Smeta->isActive())
                m_data.Q_Smeta->refreshRecord();
        });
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
    main.setJournal(m_journal.get());
}

ProgramWindows::~ProgramWindows() {
    m_main.setJournal(nullptr);
}

void ProgramWindows::connectMenu(const char* action, std::function<void()> handler) {
    if (QAction* a = m_main.findChild<QAction*>(QLatin1String(action)))
        connect(a, &QAction::triggered, this, [handler = std::move(handler)] { runDataAction(handler); });
}

void ProgramWindows::wireMenus() {
    connectMenu("N_Types", [this] { m_types->exec(); });
    connectMenu("N_StoresAll", [this] { m_store->ShowAll(); });
    const char* books[] = {"N_Custom", "N_Contr", "N_Obj",   "N_Mater",
                           "N_Work_S", "N_Koef",  "N_Tools", "N_Store_S"};
    for (int tab = 0; tab < 8; ++tab)
        connectMenu(books[tab], [this, tab] { m_sprav->ShowTab(tab); });

    connectMenu("N_Cfg", [this] { m_cfg->exec(); });
    connectMenu("N_Backup", [this] { N_ResClick(); });
    connectMenu("N_Clr", [this] { N_ClrClick(); });
    connectMenu("N_Conv", [this] { m_conv->exec(); });
    connectMenu("N_HelpFile", [this] { N_HelpClick(); });
    connectMenu("N_News", [this] { N_HNewClick(); });
    connectMenu("N_Info", [this] { N5Click(); });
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

void ProgramWindows::N_HelpClick() {
    openHelpDocument(programFolder());
}

void ProgramWindows::N_HNewClick() {
    if (auto text = changesText(programFolder()))
        MsgInfo(*text);
}

void ProgramWindows::N5Click() {
    MsgInfo(informationText(m_data.connectParams().database, m_data.connectParams().server));
}

} // namespace kalvero
