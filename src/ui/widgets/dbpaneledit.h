#pragma once
// TDBPanelEdit: edits the current record of any dataset without a form made
// for it. One label and one bound editor per visible field (or per name in
// VisFiesd), one field per line in field order, the labels right-aligned at
// one edge, in a scrolling box. Rebuilt whenever its dataset opens or closes
// and whenever it is given another dataset.

#include "core/data/dataset.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QStringList>

class QScrollArea;

namespace kalvero {

class TDBPanelEdit;
class TDBPanelEditControls;

enum TDBPanelEditControlType { pectEdit, pectMemo, pectImage, pectLookUp, pectDate, pectTime, pectDateTime };

// One label and its editor. Freeing the pair frees both.
class TDBPanelEditControl {
public:
    explicit TDBPanelEditControl(TDBPanelEditControls* owner);
    ~TDBPanelEditControl();
    TDBPanelEditControl(const TDBPanelEditControl&) = delete;
    TDBPanelEditControl& operator=(const TDBPanelEditControl&) = delete;

    void SetFieldName(const QString& fieldName);
    QWidget* DBControl() const { return FDBControl; }
    QLabel* LControl() const { return FLabel; }
    // The panel's CreateFieldEditor hands the pair its editor.
    void setDBControl(QWidget* editor) { FDBControl = editor; }

private:
    TDBPanelEditControls* FOwner;
    QPointer<QWidget> FDBControl;
    QPointer<QLabel> FLabel;
};

// The pairs of a panel, in line order.
class TDBPanelEditControls {
public:
    explicit TDBPanelEditControls(TDBPanelEdit* panel);
    ~TDBPanelEditControls();
    TDBPanelEditControls(const TDBPanelEditControls&) = delete;
    TDBPanelEditControls& operator=(const TDBPanelEditControls&) = delete;

    TDBPanelEditControl* Add(const QString& fieldName);
    // Null at or beyond Count.
    TDBPanelEditControl* GetDBPanelEditControl(quint16 index) const;
    TDBPanelEditControl* Items(int index) const { return GetDBPanelEditControl(quint16(index)); }
    int Count() const { return int(FList.size()); }
    void Clear();
    TDBPanelEdit* panel() const { return FDBPanelEdit; }

private:
    friend class TDBPanelEditControl;
    QList<TDBPanelEditControl*> FList;
    TDBPanelEdit* FDBPanelEdit;
};

class TDBPanelEdit : public QFrame {
    Q_OBJECT
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE setReadOnly)
    Q_PROPERTY(bool Refreshed READ Refreshed WRITE setRefreshed)
    Q_PROPERTY(int HeigthSteps READ HeigthSteps WRITE setHeigthSteps)
    Q_PROPERTY(int WidthSteps READ WidthSteps WRITE setWidthSteps)
    Q_PROPERTY(int LeftStart READ LeftStart WRITE setLeftStart)
    Q_PROPERTY(int TopStart READ TopStart WRITE setTopStart)
    Q_PROPERTY(QStringList VisFiesd READ VisFiesd WRITE setVisFiesd)
public:
    explicit TDBPanelEdit(QWidget* parent = nullptr);
    ~TDBPanelEdit() override;

    Dataset* DataSource() const { return m_dataSource; }
    void setDataSource(Dataset* dataset);
    QFont ControlFont() const { return AFont; }
    void setControlFont(const QFont& font);
    QFont LabelFont() const { return AFontLabel; }
    void setLabelFont(const QFont& font);
    // Kept for the window; the editors follow the dataset, not this flag.
    bool ReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    // Writing true rebuilds the editors and leaves the property false.
    bool Refreshed() const { return FRefreshed; }
    void setRefreshed(bool refreshed);
    int HeigthSteps() const { return HeigthS; }
    void setHeigthSteps(int value);
    int WidthSteps() const { return WidthS; }
    void setWidthSteps(int value);
    int TopStart() const { return Tops; }
    void setTopStart(int value);
    int LeftStart() const { return LeftS; }
    void setLeftStart(int value);
    // Names of the fields to show (any case); empty: every visible field. Takes effect at the next rebuild.
    QStringList VisFiesd() const { return FldList; }
    void setVisFiesd(const QStringList& names) { FldList = names; }
    int BorderWidth() const { return m_borderWidth; }
    void setBorderWidth(int width);
    int BevelWidth() const { return m_bevelWidth; }
    void setBevelWidth(int width) { m_bevelWidth = width; }

    void RefreshControls();
    TDBPanelEditControls& Controls() { return *m_controls; }
    QScrollArea* ScrollBox() const { return m_scrollBox; }
    // Parent of every label and editor.
    QWidget* ScrollContent() const { return m_content; }

    // Width for a field's text in a font: (width of "0") × display width + 10; 100 without a field.
    int FieldTextWidth(const Field* field, const QFont& font) const;
    // Characters a field shows: its display width, else from its size or type.
    static int displayWidthOf(const Field& field);

    // The first editor that takes typing (null without one).
    QWidget* firstEditor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    virtual void CreateFieldEditor(Field* field, TDBPanelEditControl* pair);
    virtual TDBPanelEditControlType GetFieldControlType(Field* field);
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TDBPanelEditControl;
    void linkActiveChanged();
    void placePairs();
    int widestLabel() const;
    void fitContent();
    int editorLeft() const;
    int linesHeight() const;

    QPointer<Dataset> m_dataSource;
    bool m_linkActive = false;
    QScrollArea* m_scrollBox;
    QWidget* m_content;
    bool FRefreshed = false;
    QFont AFont;
    QFont AFontLabel;
    int HeigthS = 0, WidthS = 0, Tops = 0, LeftS = 0;
    QStringList FldList;
    TDBPanelEditControls* m_controls;
    bool m_readOnly = false;
    int m_borderWidth = 5;
    int m_bevelWidth = 1;
};

} // namespace kalvero
