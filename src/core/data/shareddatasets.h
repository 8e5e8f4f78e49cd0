#pragma once
// The shared datasets of the data module: one instance each for the whole
// run, the common state of every window. Statements, keys, generators, master
// links, field labels and formats, defaults and calculated fields live here.
// The rows of the estimate, its lines, the sections and the settings row are
// written by the operations (Operations::bind hands the datasets their
// writers); every dataset re-reads itself when a change of its tables is
// announced on the connection.

#include "core/data/dataset.h"

#include <QDate>
#include <functional>
#include <memory>
#include <vector>

namespace kalvero {

class SharedDatasets {
public:
    explicit SharedDatasets(FbConnection& connection);
    virtual ~SharedDatasets();
    SharedDatasets(const SharedDatasets&) = delete;
    SharedDatasets& operator=(const SharedDatasets&) = delete;

    // Estimates and their lines
    Dataset* Q_Smeta;
    Dataset* Q_S_Mater;
    Dataset* Q_S_Works;
    Dataset* Q_S_Koef;
    Dataset* Q_S_Payment;
    Dataset* Q_Obj_Param;
    Dataset* Q_S_Tool;
    // Type hierarchies of the eight books
    Dataset* Q_Type_Cust;
    Dataset* Q_Type_Cont;
    Dataset* Q_Type_Obj;
    Dataset* Q_Type_Work;
    Dataset* Q_Type_Mater;
    Dataset* Q_Type_Koef;
    Dataset* Q_Type_Tool;
    Dataset* Q_Type_Store;
    // Items of the books, each following its type dataset
    Dataset* Q_Custom;
    Dataset* Q_Contr;
    Dataset* Q_Obj;
    Dataset* Q_Work;
    Dataset* Q_Mater;
    Dataset* Q_Koef;
    Dataset* Q_Tools;
    Dataset* Q_Store;
    // Stores
    Dataset* Q_Stores;
    Dataset* Q_ST_Mater;
    Dataset* QQ_ST_Mater;
    Dataset* Q_ST_Opers;
    Dataset* Q_Worker;
    // Free tool units (no estimate) of the store selected in Q_Store, with the
    // store's name as STORE: the tools page of the store window. Not opened
    // with the others; the store window opens it.
    Dataset* Q_S_ToolFree;
    // Settings, currencies, sections, stored scripts
    Dataset* Q_Cfg;
    Dataset* Q_Curr;
    Dataset* Q_Tree;
    Dataset* Q_SelTree;
    Dataset* Q_Script;

    // Opens the datasets that are open for the whole run, in their fixed order.
    void openAll();
    void closeAll();
    // The datasets opened by openAll(), in order.
    QList<Dataset*> openingOrder() const;
    Dataset* byName(const QString& name) const;

    // Program-wide main currency code: taken from the settings row when the
    // datasets open, kept current by the settings window.
    QString mainCurrency;

    // Texts of the estimate window's status list (new, in work, finished);
    // empty while the main window is not shown, which leaves STAT empty.
    std::function<QStringList()> statusItems;
    // Today's date for new estimates (replaceable in tests).
    std::function<QDate()> today = [] { return QDate::currentDate(); };

    // Event handlers of the datasets.
    void Q_SmetaAfterInsert(Dataset& ds);
    void Q_SmetaCalcFields(Dataset& ds);
    void Q_S_MaterAfterInsert(Dataset& ds);
    void Q_S_MaterCalcFields(Dataset& ds);
    void Q_S_WorksAfterInsert(Dataset& ds);
    void Q_S_WorksCalcFields(Dataset& ds);
    void Q_S_PaymentCalcFields(Dataset& ds);

    // Texts of the three status codes as the program builds them.
    static QStringList defaultStatusItems();

protected:
    // Destroys every dataset (before the connection they use goes away).
    void releaseDatasets();

private:
    Dataset* make(const QString& name, const QStringList& sql, const QString& table, const QString& key,
                  const QString& generator);
    void setupEstimate();
    void setupLines();
    void setupBooks();
    void setupStores();
    void setupSettings();

    FbConnection& m_connection;
    std::vector<std::unique_ptr<Dataset>> m_all;
};

// Sum of a material or work line: PRICE × NUM × KOEF in extended precision,
// null when any of the three is empty.
QVariant lineSum(const QVariant& price, const QVariant& num, const QVariant& koef);
// Date shown for an expense/payment line: the earlier of the two dates
// (DATE_R when equal), else DATE_R, else DATE_O, which for an empty DATE_O is
// day 0 of the date scale (30.12.1899).
QDateTime paymentDate(const QVariant& dateR, const QVariant& dateO);

} // namespace kalvero
