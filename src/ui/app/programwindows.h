#pragma once
// The windows every run creates once, after the data module, and the main
// menu entries that open them: reference books, types, selection dialog,
// estimate window, report module with its preview, settings, converter, and
// the service and help commands.

#include <QList>
#include <QObject>
#include <functional>
#include <memory>

class QWidget;

namespace kalvero {

class TFMain;
class TFData;
class TFSprav;
class TFTypes;
class TFVib;
class TFSmeta;
class TFPrint;
class TFCfg;
class TFConv;
class TJournal;
class TFStore;
class TFPreview;
class Operations;

class ProgramWindows : public QObject {
    Q_OBJECT
public:
    ProgramWindows(TFMain& main, TFData& data);
    ~ProgramWindows() override;

    TFSprav* sprav() const { return m_sprav.get(); }
    TFTypes* types() const { return m_types.get(); }
    TFVib* vib() const { return m_vib.get(); }
    TFSmeta* smeta() const { return m_smeta.get(); }
    TFPrint* print() const { return m_print.get(); }
    TFCfg* cfg() const { return m_cfg.get(); }
    TFConv* conv() const { return m_conv.get(); }
    TJournal* journal() const { return m_journal.get(); }
    TFStore* store() const { return m_store.get(); }
    TFPreview* preview() const { return m_preview; }

    // Every window of the program, in the start order: a language file is
    // applied to each (a window without a section in it keeps its texts).
    QList<QWidget*> languageWindows() const;
    // The windows and non-visual modules the language template is written
    // from, in the start order.
    QList<QObject*> templateSources() const;

    // Service and help commands of the main menu.
    void N_ResClick();
    void N_ClrClick();
    void N_HelpClick();
    void N_HNewClick();
    void N5Click();

private:
    void connectMenu(const char* action, std::function<void()> handler);
    void wireMenus();

    TFMain& m_main;
    TFData& m_data;
    std::unique_ptr<TFSprav> m_sprav;
    std::unique_ptr<TFTypes> m_types;
    std::unique_ptr<TFVib> m_vib;
    std::unique_ptr<TFSmeta> m_smeta;
    std::unique_ptr<TFPrint> m_print;
    std::unique_ptr<TFCfg> m_cfg;
    std::unique_ptr<TFConv> m_conv;
    std::unique_ptr<Operations> m_ops;
    std::unique_ptr<TFStore> m_store;
    std::unique_ptr<TJournal> m_journal;
    TFPreview* m_preview = nullptr; // owned by the main window
};

} // namespace kalvero
