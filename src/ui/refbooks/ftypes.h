#pragma once
// The type window: the type hierarchy of one reference book at a time, chosen
// in a category list, shown as an editable tree. Types are added beside or
// under the selected one, renamed and deleted.

#include <QDialog>

class QAction;
class QComboBox;
class QMenu;
class QPushButton;
class QSettings;

namespace kalvero {

class Dataset;
class FormPlacement;
class SharedDatasets;
class TDBTreeView;

class TFTypes : public QDialog {
    Q_OBJECT
public:
    TFTypes(SharedDatasets& data, QSettings& ini, QWidget* parent = nullptr);

    // The type dataset of the chosen category (none before the first showing).
    Dataset* DS_Type() const;

    // Handlers, public so that tests can run them as the user would.
    void CBox1Change();
    void N_AddLevelClick();
    void N_AddSubLevelClick();
    void N1Click();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildWindow();
    void FormShow();
    void addType(bool asChild);
    void appendType(qint64 parentId, const QString& name);
    void insertFromTree(const QString& caption);
    void renameCurrent();
    bool currentTypeShown() const;
    void selectShownType();

    SharedDatasets& m_data;
    FormPlacement* m_placement = nullptr;
    QComboBox* m_cBox1 = nullptr;
    TDBTreeView* m_tree1 = nullptr;
    QMenu* m_popup1 = nullptr;
    QAction* m_nAddLevel = nullptr;
    QAction* m_nAddSubLevel = nullptr;
    QAction* m_n1 = nullptr;
    QPushButton* m_bEdit = nullptr;
    QPushButton* m_bClose = nullptr;
};

} // namespace kalvero
