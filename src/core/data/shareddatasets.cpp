/*
 * Builds and owns every dataset the windows share. Each one is made once by make, which keeps it
 * in m_all and gives it its statement and, when a table is named, the table, key and generator it
 * writes through. The setup steps then attach labels, formats, hidden columns, defaults, master
 * links, lookups and the event handlers defined below. The constructor runs these steps in a fixed
 * order because later steps link to datasets made earlier. openAll opens or refreshes the
 * long-lived datasets in openingOrder, closeAll closes all of them, and releaseDatasets destroys
 * them and nulls every member pointer.
 */
#include "core/data/shareddatasets.h"

namespace kalvero {

namespace {

// Sets the caption of a field, and its display format only when one is given; an empty format
// leaves whatever format the field already had.
void label(Dataset* ds, const QString& field, const QString& text, const QString& format = QString()) {
    Field& f = ds->fieldDef(field);
    f.displayLabel = text;
    if (!format.isEmpty())
        f.displayFormat = format;
}

// Hides each listed field from the grids; the fields stay in the dataset and can still be read and
// written.
void hide(Dataset* ds, const QStringList& fields) {
    for (const QString& f : fields)
        ds->fieldDef(f).visible = false;
}

} // namespace

// Worked through: price 12.5, NUM 4 and KOEF 1.1 multiply as long double to 55, which comes back
// as a double. A value that is not null but is not a number converts to 0 here, so such a line
// sums to 0 rather than null.
QVariant lineSum(const QVariant& price, const QVariant& num, const QVariant& koef) {
    if (price.isNull() || num.isNull() || koef.isNull())
        return {};
    long double sum = static_cast<long double>(price.toDouble());
    sum *= num.toDouble();
    sum *= koef.toDouble();
    return double(sum);
}

// Both dates are converted up front, but each is used only after its variant is checked for null.
// Example: DATE_O one day before DATE_R gives DATE_O at midnight; equal dates take DATE_R because
// o < r is false. With both empty the fixed fallback date is returned, so DATE_ALL is never null.
QDateTime paymentDate(const QVariant& dateR, const QVariant& dateO) {
    const QDate r = dateR.toDate(), o = dateO.toDate();
    if (!dateR.isNull() && !dateO.isNull())
        return (o < r ? o : r).startOfDay();
    if (!dateR.isNull())
        return r.startOfDay();
    if (!dateO.isNull())
        return o.startOfDay();
    return QDate(1899, 12, 30).startOfDay();
}

// The order follows the status codes: index 0 for code 0, index 1 for code 10 and index 2 for code
// 20, as Q_SmetaCalcFields reads them.
QStringList SharedDatasets::defaultStatusItems() {
    return {QStringLiteral("Новая"), QStringLiteral("Рабочая"), QStringLiteral("Завершена")};
}

// The setup order is required. Q_Smeta's currency lookup needs Q_Curr from setupSettings. The line
// datasets' lookups need the type datasets from setupBooks, and their master link needs Q_Smeta
// from setupEstimate. The stock and free-tool datasets of setupStores follow Q_Store from
// setupBooks.
SharedDatasets::SharedDatasets(FbConnection& connection) : m_connection(connection) {
    setupSettings();
    setupBooks();
    setupEstimate();
    setupLines();
    setupStores();
}

SharedDatasets::~SharedDatasets() = default;

// Clearing m_all destroys every dataset. The loop then sets all 34 member pointers to null, so
// none is left pointing at a destroyed dataset.
void SharedDatasets::releaseDatasets() {
    m_all.clear();
    for (Dataset** ds :
         {&Q_Smeta,      &Q_S_Mater,   &Q_S_Works,  &Q_S_Koef,    &Q_S_Payment,  &Q_Obj_Param, &Q_S_Tool,
          &Q_Type_Cust,  &Q_Type_Cont, &Q_Type_Obj, &Q_Type_Work, &Q_Type_Mater, &Q_Type_Koef, &Q_Type_Tool,
          &Q_Type_Store, &Q_Custom,    &Q_Contr,    &Q_Obj,       &Q_Work,       &Q_Mater,     &Q_Koef,
          &Q_Tools,      &Q_Store,     &Q_Stores,   &Q_ST_Mater,  &QQ_ST_Mater,  &Q_ST_Opers,  &Q_Worker,
          &Q_Cfg,        &Q_Curr,      &Q_Tree,     &Q_SelTree,   &Q_Script,     &Q_S_ToolFree})
        *ds = nullptr;
}

// Every dataset is owned by m_all, so the returned pointer stays valid until releaseDatasets runs
// or this object is destroyed. With an empty table name no update table is set; key and generator
// are then unused. Q_SelTree and Q_Worker are made this way and then set read-only.
Dataset* SharedDatasets::make(const QString& name, const QStringList& sql, const QString& table,
                              const QString& key, const QString& generator) {
    m_all.push_back(std::make_unique<Dataset>(m_connection, name));
    Dataset* ds = m_all.back().get();
    ds->setSql(sql);
    if (!table.isEmpty())
        ds->setUpdateTable(table, key, generator);
    return ds;
}

void SharedDatasets::setupSettings() {
    Q_Cfg = make("Q_Cfg", {"SELECT * FROM CFG"}, "CFG", "CFG_ID", "GEN_CFG_ID");
    Q_Curr = make("Q_Curr", {"SELECT * FROM CURR"}, "CURR", "ID", "GEN_CURR_ID");
    label(Q_Curr, "NAME", "Наименование");
    label(Q_Curr, "KOD", "Код");
    hide(Q_Curr, {"ID"});

    // Q_Tree and Q_SelTree read the same table; only Q_Tree is given TREE to write through.
    Q_Tree = make("Q_Tree", {"SELECT * FROM TREE"}, "TREE", "TRE_ID", "GEN_TREE_ID");
    Q_Tree->setReturning(false);
    Q_SelTree = make("Q_SelTree", {"SELECT * FROM TREE"}, QString(), QString(), QString());
    Q_SelTree->setReadOnly(true);
    Q_Script = make("Q_Script", {"SELECT * FROM SCRIPT"}, "SCRIPT", "SCR_ID", "GEN_SCRIPT_ID");
}

void SharedDatasets::setupBooks() {
    struct Book {
        Dataset** types;
        Dataset** items;
        const char* typeName;
        const char* itemName;
        const char* typeTable;
        const char* itemTable;
        const char* itemKey;
        const char* itemGenerator;
    };
    // Eight books, each a type table and an item table; the loop below builds both datasets of a
    // book from one entry.
    const Book books[] = {
        {&Q_Type_Cust, &Q_Custom, "Q_Type_Cust", "Q_Custom", "TYPE_CUST", "CUSTOMERS", "ID_CUSTOMERS",
         "GEN_CUSTOMERS_ID"},
        {&Q_Type_Cont, &Q_Contr, "Q_Type_Cont", "Q_Contr", "TYPE_CONT", "CONTRACTORS", "ID_CONTRACTOR",
         "GEN_CONTRACTORS_ID"},
        {&Q_Type_Obj, &Q_Obj, "Q_Type_Obj", "Q_Obj", "TYPE_OBJ", "OBJECTS", "ID_OBJECT", "GEN_OBJECTS_ID"},
        {&Q_Type_Work, &Q_Work, "Q_Type_Work", "Q_Work", "TYPE_WORK", "WORKS", "ID_WORKS", "GEN_WORKS_ID"},
        {&Q_Type_Mater, &Q_Mater, "Q_Type_Mater", "Q_Mater", "TYPE_MATER", "MATERIALS", "ID_MATERIAL",
         "GEN_MATERIALS_ID"},
        {&Q_Type_Koef, &Q_Koef, "Q_Type_Koef", "Q_Koef", "TYPE_KOEF", "KOEF", "ID_KOEF", "GEN_KOEF_ID"},
        {&Q_Type_Tool, &Q_Tools, "Q_Type_Tool", "Q_Tools", "TYPE_TOOL", "TOOLS", "ID_TOOL", "GEN_TOOLS_ID"},
        {&Q_Type_Store, &Q_Store, "Q_Type_Store", "Q_Store", "TYPE_STORE", "STORES", "ID_STORE",
         "GEN_STORES_ID"},
    };
    for (const Book& b : books) {
        // The type dataset's key is always ID_TYPE and its generator name is derived from its
        // table, e.g. TYPE_CUST gives GEN_TYPE_CUST_ID.
        Dataset* types = make(b.typeName, {QStringLiteral("SELECT * FROM %1").arg(b.typeTable)}, b.typeTable,
                              "ID_TYPE", QStringLiteral("GEN_%1_ID").arg(b.typeTable));
        label(types, "NAME", "Тип");
        hide(types, {"ID_TYPE", "ID_PARENT"});
        // The items statement takes an :ID_TYPE parameter and is tied to its type dataset by
        // setMaster just below, so the rows shown follow the current type, ordered by name.
        Dataset* items = make(b.itemName,
                              {QStringLiteral("SELECT * FROM %1").arg(b.itemTable),
                               "WHERE ID_TYPE = :ID_TYPE ", "ORDER BY NAME"},
                              b.itemTable, b.itemKey, b.itemGenerator);
        items->setMaster(types, "ID_TYPE", "ID_TYPE", "ID_TYPE");
        hide(items, {b.itemKey, "ID_TYPE"});
        *b.types = types;
        *b.items = items;
    }
    // Captions of the book columns.
    label(Q_Custom, "NAME", "Заказчик");
    label(Q_Custom, "CONTACT", "Контакты");
    label(Q_Custom, "INFO", "Информация");
    label(Q_Contr, "NAME", "Подрядчик");
    label(Q_Contr, "CONTACT", "Контакты");
    label(Q_Contr, "INFO", "Информация");
    label(Q_Obj, "NAME", "Объект");
    label(Q_Work, "NAME", "Название");
    label(Q_Work, "ED", "Ед.");
    label(Q_Work, "PRICE", "Цена", "0.00");
    label(Q_Mater, "NAME", "Название");
    label(Q_Mater, "ED", "Ед.");
    label(Q_Mater, "PRICE", "Стоимость", "0.00");
    label(Q_Mater, "INFO", "Описание");
    label(Q_Koef, "NAME", "Название");
    label(Q_Koef, "PRICE", "Коэф.", "0.000");
    // New book coefficients start at 1, the factor that leaves a sum unchanged.
    Q_Koef->fieldDef("PRICE").defaultValue = 1.0;
    label(Q_Tools, "NAME", "Название");
    label(Q_Tools, "ED", "Ед.");
    label(Q_Tools, "PRICE", "Цена", "0.00");
    label(Q_Tools, "INFO", "Описание");
    label(Q_Tools, "AMORTIZ", "% амортиз.");
    label(Q_Store, "NAME", "Название");
    label(Q_Store, "CONTACT", "Контакты");
    label(Q_Store, "INFO", "Информация");
}

void SharedDatasets::setupEstimate() {
    // With :GR set to 1 the second condition holds for every row, so all estimates are read; any
    // other value keeps only that group's estimates.
    Q_Smeta = make("Q_Smeta", {"SELECT * FROM SMETA", "WHERE ID_GROUPS=:GR OR :GR=1", "ORDER BY DATES"},
                   "SMETA", "ID_SMETA", "GEN_SMETA_ID");
    Q_Smeta->setParam("GR", 1);
    label(Q_Smeta, "ID_SMETA", "ID");
    Q_Smeta->fieldDef("ID_GROUPS").required = true;
    label(Q_Smeta, "DATES", "Дата");
    label(Q_Smeta, "NUMBERS", "Номер");
    label(Q_Smeta, "ADDRESS", "Адрес");
    label(Q_Smeta, "NEED", "Задание");
    label(Q_Smeta, "SUMMA", "Сумма", ",0.00");
    // SUMMA is shown with thousands separators but edited without them.
    Q_Smeta->fieldDef("SUMMA").editFormat = "0.00";
    label(Q_Smeta, "CURR", "Валюта");
    label(Q_Smeta, "RATE", "Курс");
    label(Q_Smeta, "SUMMACURR", "Сумма в валюте", ",0.00");
    label(Q_Smeta, "INFO", "Информация");
    // The four total columns show as money and start at 0 in a new row.
    for (const char* f : {"S_MATER", "S_WORK", "S_KOEF", "S_PAY"}) {
        Q_Smeta->fieldDef(f).displayFormat = ",0.00";
        Q_Smeta->fieldDef(f).defaultValue = 0.0;
    }
    hide(Q_Smeta,
         {"ID_GROUPS", "STATUS", "ID_CUSTOMERS", "ID_OBJECTS", "ID_CONTRACTORS", "S_MATER", "S_WORK"});
    label(Q_Smeta, "CUSTOM_NAME", "Заказчик");
    label(Q_Smeta, "CUSTOM_KONT", "Контакты зак.");
    label(Q_Smeta, "CUSTOM_INFO", "Информация зак.");
    label(Q_Smeta, "OBJECT_NAME", "Объект");
    label(Q_Smeta, "CONTR_NAME", "Подрядчик");
    label(Q_Smeta, "CONTR_KONT", "Контакты подр.");
    label(Q_Smeta, "CONTR_INFO", "Информация подр.");
    // STAT is not stored in the table; Q_SmetaCalcFields fills it from STATUS for each row.
    Q_Smeta->addCalculatedField("STAT", QMetaType::QString).displayLabel = "Статус";
    // CURREN shows the SHORT column of the Q_Curr row whose KOD equals this estimate's CURR.
    Q_Smeta->addLookupField("CURREN", Q_Curr, "CURR", "KOD", "SHORT").displayLabel = "Вал.";
    // The handlers capture this; the datasets live in m_all, a member, so they are destroyed no
    // later than this object.
    Q_Smeta->AfterInsert = [this](Dataset& ds) { Q_SmetaAfterInsert(ds); };
    Q_Smeta->OnCalcFields = [this](Dataset& ds) { Q_SmetaCalcFields(ds); };
}

void SharedDatasets::setupLines() {
    // Every estimate line dataset has this shape: key ID, its own generator, following Q_Smeta
    // through ID_SMETA, with the three key columns hidden.
    auto detail = [this](const QString& name, const QStringList& sql, const QString& table,
                         const QString& generator) {
        Dataset* ds = make(name, sql, table, "ID", generator);
        ds->setMaster(Q_Smeta, "ID_SMETA", "ID_SMETA", "ID_SMETA");
        hide(ds, {"ID", "ID_SMETA", "ID_TYPE"});
        return ds;
    };
    Q_S_Mater = detail("Q_S_Mater", {"SELECT * FROM S_MATERIALS", "WHERE ID_SMETA = :ID_SMETA"},
                       "S_MATERIALS", "GEN_S_MATERIALS_ID");
    label(Q_S_Mater, "NAME", "Название");
    label(Q_S_Mater, "ED", "Ед.");
    label(Q_S_Mater, "PRICE", "Цена", "0.00");
    // A new material line starts priced at 0 and with KOEF 1, so lineSum yields a number as soon
    // as NUM is entered.
    Q_S_Mater->fieldDef("PRICE").defaultValue = 0.0;
    label(Q_S_Mater, "NUM", "Колич.", "0.0");
    label(Q_S_Mater, "INFO", "Описание");
    label(Q_S_Mater, "KOEF", "Коэф.", "0.000");
    Q_S_Mater->fieldDef("KOEF").defaultValue = 1.0;
    // SUMMA is not read from the table; Q_S_MaterCalcFields computes it for each row.
    Q_S_Mater->addCalculatedField("SUMMA", QMetaType::Double).displayLabel = "Сумма";
    Q_S_Mater->fieldDef("SUMMA").displayFormat = "0.00";
    // TYPES shows the NAME of the Q_Type_Mater row whose ID_TYPE matches the line's.
    Q_S_Mater->addLookupField("TYPES", Q_Type_Mater, "ID_TYPE", "ID_TYPE", "NAME").displayLabel = "Тип";
    Q_S_Mater->AfterInsert = [this](Dataset& ds) { Q_S_MaterAfterInsert(ds); };
    Q_S_Mater->OnCalcFields = [this](Dataset& ds) { Q_S_MaterCalcFields(ds); };

    Q_S_Works = detail("Q_S_Works", {"SELECT * FROM S_WORKS", "WHERE ID_SMETA = :ID_SMETA"}, "S_WORKS",
                       "GEN_S_WORKS_ID");
    label(Q_S_Works, "NAME", "Название");
    label(Q_S_Works, "ED", "Ед.");
    label(Q_S_Works, "PRICE", "Цена", "0.00");
    label(Q_S_Works, "NUM", "Колич.", "0.00");
    label(Q_S_Works, "INFO", "Описание");
    label(Q_S_Works, "KOEF", "Коэф.", "0.000");
    // Unlike materials, PRICE has no default here, so a new work line has no sum until its price
    // is set.
    Q_S_Works->fieldDef("KOEF").defaultValue = 1.0;
    label(Q_S_Works, "SHIFR", "Шифр");
    Q_S_Works->addCalculatedField("SUMMA", QMetaType::Double).displayLabel = "Сумма";
    Q_S_Works->fieldDef("SUMMA").displayFormat = "0.00";
    Q_S_Works->addLookupField("TYPES", Q_Type_Work, "ID_TYPE", "ID_TYPE", "NAME").displayLabel = "Раздел";
    Q_S_Works->AfterInsert = [this](Dataset& ds) { Q_S_WorksAfterInsert(ds); };
    Q_S_Works->OnCalcFields = [this](Dataset& ds) { Q_S_WorksCalcFields(ds); };

    Q_S_Koef =
        detail("Q_S_Koef", {"SELECT * FROM S_KOEF", "WHERE ID_SMETA = :ID_SMETA"}, "S_KOEF", "GEN_S_KOEF_ID");
    label(Q_S_Koef, "NAME", "Название");
    label(Q_S_Koef, "PRICE", "Коэф.", "0.000");
    Q_S_Koef->fieldDef("PRICE").defaultValue = 1.0;

    Q_S_Payment = detail("Q_S_Payment", {"SELECT * FROM S_PAYMENT", "WHERE ID_SMETA = :ID_SMETA"},
                         "S_PAYMENT", "GEN_S_PAYMENT_ID");
    label(Q_S_Payment, "DATE_R", "Дата рас.");
    label(Q_S_Payment, "SUMMA_R", "Сумма рас.", "0.00");
    label(Q_S_Payment, "DATE_O", "Дата опл.");
    label(Q_S_Payment, "SUMMA_O", "Сумма опл.", "0.00");
    label(Q_S_Payment, "INFO", "Описание");
    // BALANCE and DATE_ALL are not stored; Q_S_PaymentCalcFields fills both for each row.
    Q_S_Payment->addCalculatedField("BALANCE", QMetaType::Double).displayLabel = "Баланс";
    Q_S_Payment->fieldDef("BALANCE").displayFormat = "0.00";
    Q_S_Payment->addCalculatedField("DATE_ALL", QMetaType::QDateTime).displayLabel = ">";
    Q_S_Payment->OnCalcFields = [this](Dataset& ds) { Q_S_PaymentCalcFields(ds); };

    Q_Obj_Param =
        detail("Q_Obj_Param", {"SELECT * FROM OBJ_PARAM", "WHERE ID_SMETA = :ID_SMETA ", "ORDER BY NAME"},
               "OBJ_PARAM", "GEN_OBJ_PARAM_ID");
    label(Q_Obj_Param, "NAME", "Название");
    label(Q_Obj_Param, "PARAM", "Параметр");

    // The store name comes from a left join, so a unit with no store still appears, with STORE
    // null.
    Q_S_Tool = detail("Q_S_Tool",
                      {"select t.*,s.NAME as STORE from S_TOOLS t",
                       "left join STORES s on t.ID_STORE=s.ID_STORE", "where ID_SMETA=:ID_SMETA"},
                      "S_TOOLS", "GEN_S_TOOLS_ID");
    hide(Q_S_Tool, {"ID_STORE", "ED", "PRICE_BEG", "NUM", "AMORTIZ"});
    label(Q_S_Tool, "NAME", "Название");
    label(Q_S_Tool, "SHIFR", "Инв.номер");
    label(Q_S_Tool, "PRICE", "Ост.стоим.", "0.00");
    label(Q_S_Tool, "INFO", "Описание");
    label(Q_S_Tool, "STORE", "Место хран.");
    // STORE is a column of the joined STORES table, not of S_TOOLS, so it is not edited here.
    Q_S_Tool->fieldDef("STORE").readOnly = true;
}

void SharedDatasets::setupStores() {
    Q_Stores = make("Q_Stores", {"select * from STORES"}, "STORES", "ID_STORE", "GEN_STORES_ID");
    label(Q_Stores, "NAME", "Название");
    hide(Q_Stores, {"ID_STORE", "ID_TYPE"});

    // The shared column layout of the two stock datasets over ST_MATERIALS.
    auto stock = [](Dataset* ds) {
        hide(ds, {"ID", "ID_TYPE", "ID_STORE"});
        label(ds, "NAME", "Название");
        label(ds, "ED", "Ед.");
        label(ds, "PRICE", "Цена", "0.00");
        label(ds, "NUM", "Колич.");
        label(ds, "INFO", "Описание");
        label(ds, "KOEF", "Коэф.");
    };
    // Shows the stock lines of the store selected in Q_Store, filled into :ID_STORE.
    Q_ST_Mater = make("Q_ST_Mater", {"SELECT * FROM ST_MATERIALS", "WHERE ID_STORE = :ID_STORE"},
                      "ST_MATERIALS", "ID", "GEN_ST_MATERIALS_ID");
    Q_ST_Mater->setMaster(Q_Store, "ID_STORE", "ID_STORE", "ID_STORE");
    stock(Q_ST_Mater);
    // All stock lines; the caller supplies the key of a new line.
    QQ_ST_Mater = make("QQ_ST_Mater", {"select * from ST_MATERIALS"}, "ST_MATERIALS", "ID", QString());
    QQ_ST_Mater->setReturning(false);
    stock(QQ_ST_Mater);

    Q_ST_Opers = make("Q_ST_Opers", {"SELECT * FROM ST_OPERS"}, "ST_OPERS", "ID", "GEN_ST_OPERS_ID");
    // Lists contractors for reading only; it has no table to write through.
    Q_Worker = make("Q_Worker", {"select * from CONTRACTORS"}, QString(), QString(), QString());
    Q_Worker->setReadOnly(true);

    // Shows only the units of the current store that are on no estimate (ID_SMETA null). Releasing
    // a unit from an estimate moves it from Q_S_Tool's rows into these.
    Q_S_ToolFree =
        make("Q_S_ToolFree",
             {"select t.*,s.NAME as STORE from S_TOOLS t", "left join STORES s on t.ID_STORE=s.ID_STORE",
              "where (t.ID_SMETA is null) and t.ID_STORE=:ID_STORE"},
             "S_TOOLS", "ID", "GEN_S_TOOLS_ID");
    Q_S_ToolFree->setMaster(Q_Store, "ID_STORE", "ID_STORE", "ID_STORE");
    // The same columns as the estimate's tool list, so one grid layout serves both.
    hide(Q_S_ToolFree, {"ID", "ID_TYPE", "ID_SMETA", "ID_STORE", "ED", "PRICE_BEG", "NUM", "AMORTIZ"});
    label(Q_S_ToolFree, "NAME", "Название");
    label(Q_S_ToolFree, "SHIFR", "Инв.номер");
    label(Q_S_ToolFree, "PRICE", "Ост.стоим.", "0.00");
    label(Q_S_ToolFree, "INFO", "Описание");
    label(Q_S_ToolFree, "STORE", "Место хран.");
    // A unit changes its store only by a transfer; the name shown is the store's.
    Q_S_ToolFree->fieldDef("STORE").readOnly = true;
}

// Types come before their items, and Q_Smeta before its lines, so each master is open before the
// datasets that follow it. Q_SelTree, Q_Script, Q_Stores, QQ_ST_Mater, Q_Worker and Q_S_ToolFree
// are not listed, and openAll leaves them as they are.
QList<Dataset*> SharedDatasets::openingOrder() const {
    return {Q_Type_Cust,  Q_Type_Work, Q_Type_Cont, Q_Type_Obj,  Q_Type_Mater, Q_Type_Koef, Q_Type_Tool,
            Q_Type_Store, Q_Cfg,       Q_Curr,      Q_Tree,      Q_Smeta,      Q_Custom,    Q_Contr,
            Q_Obj,        Q_Obj_Param, Q_Mater,     Q_Work,      Q_Koef,       Q_Tools,     Q_Store,
            Q_S_Mater,    Q_S_Works,   Q_S_Koef,    Q_S_Payment, Q_S_Tool,     Q_ST_Mater,  Q_ST_Opers};
}

// Calling openAll again re-reads the datasets that are already open instead of reopening them.
void SharedDatasets::openAll() {
    for (Dataset* ds : openingOrder()) {
        if (ds->isActive())
            ds->refresh();
        else
            ds->open();
    }
    // Read after the loop so that Q_Cfg is open; the value comes from Q_Cfg's current row.
    mainCurrency = Q_Cfg->value("CURRMAIN").toString();
}

// Closes all 34 datasets, including the ones openAll leaves alone.
void SharedDatasets::closeAll() {
    for (auto& ds : m_all)
        ds->close();
}

// Matches names without regard to case; returns the first match, or null when none matches.
Dataset* SharedDatasets::byName(const QString& name) const {
    for (const auto& ds : m_all)
        if (ds->name().compare(name, Qt::CaseInsensitive) == 0)
            return ds.get();
    return nullptr;
}

// ---------------------------------------------------------------------------
// Event handlers

void SharedDatasets::Q_SmetaAfterInsert(Dataset& ds) {
    // With Q_Cfg closed the last number is null, which toInt turns into 0, so the new estimate
    // gets 1. The number set here is only shown: EstimateOps::saveEstimateRow takes a new number
    // when it stores a new estimate.
    const QVariant last = Q_Cfg->isActive() ? Q_Cfg->value("NUMBERS") : QVariant();
    ds.setValue("NUMBERS", last.toInt() + 1);
    // Without the settings row the currency stays null; the rate starts at 1 either way.
    ds.setValue("CURR", Q_Cfg->isActive() ? Q_Cfg->value("CURRMAIN") : QVariant());
    ds.setValue("RATE", 1.0);
}

void SharedDatasets::Q_SmetaCalcFields(Dataset& ds) {
    // With no status texts available, STAT is left unset.
    const QStringList items = statusItems ? statusItems() : QStringList();
    if (items.isEmpty())
        return;
    const QVariant status = ds.value("STATUS");
    if (status.isNull())
        return;
    // Codes 0, 10 and 20 map to the first, second and third text; any other code leaves STAT
    // unset. items.value returns an empty string past the end of the list, so a short list gives
    // an empty STAT.
    switch (status.toInt()) {
    case 0:
        ds.setValue("STAT", items.value(0));
        break;
    case 10:
        ds.setValue("STAT", items.value(1));
        break;
    case 20:
        ds.setValue("STAT", items.value(2));
        break;
    default:
        break;
    }
}

void SharedDatasets::Q_S_MaterAfterInsert(Dataset& ds) {
    // A null KOEF converts to an empty string, so a new line whose KOEF was not filled gets 1 and
    // its sum does not stay null.
    if (ds.value("KOEF").toString().isEmpty())
        ds.setValue("KOEF", 1.0);
}

namespace {

// Field names of the per-row handlers, built once.
const QString kPrice = QStringLiteral("PRICE"), kNum = QStringLiteral("NUM"), kKoef = QStringLiteral("KOEF"),
              kSumma = QStringLiteral("SUMMA");

} // namespace

void SharedDatasets::Q_S_MaterCalcFields(Dataset& ds) {
    ds.setValue(kSumma, lineSum(ds.value(kPrice), ds.value(kNum), ds.value(kKoef)));
}

// Same rule as for material lines: an unfilled KOEF becomes 1.
void SharedDatasets::Q_S_WorksAfterInsert(Dataset& ds) {
    if (ds.value("KOEF").toString().isEmpty())
        ds.setValue("KOEF", 1.0);
}

void SharedDatasets::Q_S_WorksCalcFields(Dataset& ds) {
    ds.setValue(kSumma, lineSum(ds.value(kPrice), ds.value(kNum), ds.value(kKoef)));
}

void SharedDatasets::Q_S_PaymentCalcFields(Dataset& ds) {
    ds.setValue("BALANCE", ds.value("SUMMA_R").toDouble() - ds.value("SUMMA_O").toDouble());
    ds.setValue("DATE_ALL", paymentDate(ds.value("DATE_R"), ds.value("DATE_O")));
}

} // namespace kalvero
