#pragma once
// The main window: menu bar, section panel and journal area, status bar with
// version, database and date. Its creation holds the single-instance lock,
// chooses the settings store and reads the configuration values.

#include <QLockFile>
#include <QMainWindow>
#include <QStringList>
#include <memory>

class QLabel;
class QMenu;
class QTimer;

namespace kalvero {

class FormPlacement;
class TFData;
class TFIni;
class TJournal;

// What the start of the program depends on besides the program itself.
struct StartParams {
    QStringList parameters; // command-line parameters after the program name
    QString executablePath; // full path of the program
    QString lockFolder;     // folder of the single-instance lock; the temporary folder when empty
    QString configFolder;   // replaces the user's configuration folder when not empty
    bool ctrlHeld = false;  // Ctrl held down at start (acts like "NOTINI")

    static StartParams fromApplication();
};

class TFMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TFMain(const StartParams& params, QWidget* parent = nullptr);
    ~TFMain() override;

    // True when another copy holds the lock: the program must end at once.
    bool alreadyRunning() const { return m_alreadyRunning; }

    void setIniWindow(TFIni* ini) { m_ini = ini; }
    void setDataModule(TFData* data);
    TFData* dataModule() const { return m_data; }
    TFIni* iniWindow() const { return m_ini; }
    // The estimate journal and the section tree filling the window.
    void setJournal(TJournal* journal) { m_journal = journal; }
    TJournal* journal() const { return m_journal; }

    void FormShow();
    bool FormCloseQuery();
    void FormClose();
    void N_ExitClick();
    void N_IniClick();

    // Text of the status bar's database pane.
    void setConnectionPane(const QString& text);

    static QString clockText(const QDate& date);
    // The window's size before any placement is saved.
    static QSize firstSize();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void FormCreate(const StartParams& params);
    bool acquireSingleInstance(const QString& lockFolder);
    void buildFrame();
    void buildMenus();
    void buildStatusBar();
    QMenu* addMenu(QMenu* parent, const QString& name, const QString& text);
    QAction* addItem(QMenu* menu, const QString& name, const QString& text);
    void updateClock();

    std::unique_ptr<QLockFile> m_lock;
    bool m_alreadyRunning = false;
    bool m_shown = false;
    TFIni* m_ini = nullptr;
    TFData* m_data = nullptr;
    TJournal* m_journal = nullptr;
    FormPlacement* m_placement = nullptr;
    QLabel* m_ver = nullptr;
    QLabel* m_conn = nullptr;
    QLabel* m_clock = nullptr;
    QTimer* m_clockTimer = nullptr;
};

} // namespace kalvero
