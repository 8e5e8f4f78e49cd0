/*
 * Construction order matters here: fill() and then the optional callback write rows before the
 * datasets open, so everything inserted is visible to them. Each of estimates 15, 16 and 17 is
 * then recalculated, which moves the current record, so estimate 15 is selected again afterwards.
 * Only then are the templates copied and the print module built over the datasets and the copy
 * folder. Its preview hook is replaced by a counter, so print commands in tests record how many
 * previews were asked for and how many pages they had instead of opening a window.
 */
#pragma once
// A journal of three estimates in a real database, the shared datasets open,
// the report module over them and the templates in a program folder of
// their own. Estimate 15 has lines of every kind; among its works and
// materials some have no type or a type that does not exist.

#include "core/data/formatfloat.h"
#include "core/data/shareddatasets.h"
#include "core/estimate/estimateops.h"
#include "core/reports/fprint.h"
#include "tempdatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

using namespace kalvero;

// Money as the journal shows it.
inline QString money(const QVariant& v) {
    // Gives two decimals with grouped thousands, so a stored total can be searched for exactly as
    // the templates print it.
    return FormatFloat(QStringLiteral("#,##0.00"), v.toDouble());
}

// Texts of a prepared report's items, as written before wrapping.
inline QStringList preparedTexts(const PreparedReport& report) {
    // Pages are walked in order and items in their order on each page, so two reports with the
    // same texts in the same places give equal lists; items of other kinds are skipped.
    QStringList texts;
    for (const PreparedPage& page : report.pages)
        for (const PreparedItem& item : page.items)
            if (item.kind == PreparedItemKind::Text)
                texts << item.plainText();
    return texts;
}

// Substring match against each text; an empty list or no match gives false.
inline bool containsText(const QStringList& texts, const QString& part) {
    for (const QString& t : texts)
        if (t.contains(part))
            return true;
    return false;
}

inline QString templatesSourceFolder() {
    // When the variable is unset the result is an empty string, and the constructor's QDir over it
    // then means the current directory.
    const QString root = qEnvironmentVariable("KALVERO_SOURCE_DIR");
    return root.isEmpty() ? QString() : QDir(root).filePath(QStringLiteral("templates"));
}

class PrintFixture {
public:
    // `more` adds rows of its own to the database before the datasets open.
    explicit PrintFixture(const std::function<void(FbConnection&)>& more = {}) {
        fill(db.connection());
        if (more)
            more(db.connection());
        data = std::make_unique<SharedDatasets>(db.connection());
        // Set before openAll(), so the datasets open with the default status items.
        data->statusItems = [] { return SharedDatasets::defaultStatusItems(); };
        data->openAll();
        // Each estimate is recalculated so its stored totals match its lines before any report
        // reads them.
        for (int number : {15, 16, 17})
            calculate(number);
        // calculate() leaves the last estimate current; the reports are expected to print estimate
        // 15.
        showEstimate(15);

        const QDir source(templatesSourceFolder());
        for (const QString& name : source.entryList({QStringLiteral("*.fr3")}, QDir::Files))
            QFile::copy(source.filePath(name), folder.filePath(name));
        // The folder path is passed with a trailing separator.
        print = std::make_unique<TFPrint>(*data, folder.path() + '/');
        // A fixed moment for the report's clock keeps printed timestamps the same on every run.
        print->Rep1.setNow(QDateTime(QDate(2017, 3, 10), QTime(9, 30)));
        // The hook runs in place of a preview window; previewPages stays -1 until the first call.
        print->showPreview = [this](PreparedReport& report) {
            ++previews;
            previewPages = report.pageCount();
        };
    }

    // Members would otherwise be destroyed as print, folder, data, db; the explicit resets also
    // make the datasets go before the temporary folder is removed.
    ~PrintFixture() {
        print.reset();
        data.reset();
    }

    // QVERIFY returns from this void function on failure, so a missing number fails the running
    // test.
    void showEstimate(int number) { QVERIFY(data->Q_Smeta->locate(QStringLiteral("NUMBERS"), number)); }
    // Reads a field of the estimate that is current in the journal, such as its SUMMA.
    QVariant stored(const QString& field) const { return data->Q_Smeta->value(field); }
    QStringList texts() const { return preparedTexts(print->Rep1.prepared()); }
    QString templatePath(const QString& name) const { return folder.filePath(name); }

    // A 40 x 20 PNG of one solid colour, held only in memory, stored as the company logo.
    static QByteArray logoPng() {
        QImage logo(40, 20, QImage::Format_RGB32);
        logo.fill(QColor(0x20, 0x60, 0xc0));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        logo.save(&buffer, "PNG");
        return bytes;
    }

    // Lines for several pages of every document; every fifth name is long
    // enough to take two or three lines in its cell.
    static void addManyLines(FbConnection& c) {
        const QString work =
            QStringLiteral("INSERT INTO S_WORKS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, ID_TYPE, SHIFR) "
                           "VALUES (:ID, 1, :NAME, 'м2', :PRICE, :NUM, 1, :TYPE, :SHIFR)");
        for (int i = 1; i <= 70; ++i) {
            // i % 5 == 0 picks 5, 10, …, 70, so 14 of the 70 works have the long name.
            const QString name = i % 5 == 0
                                     ? QStringLiteral("Работа %1: устройство выравнивающей стяжки пола "
                                                      "толщиной до 50 мм с армированием сеткой")
                                           .arg(i)
                                     : QStringLiteral("Работа %1: монтаж").arg(i);
            // For i = 7: PRICE 70.25, NUM 8.5, TYPE 1 + 7 % 2 = 2, SHIFR "Р-007" (padded to three
            // digits).
            c.execute(work, {{"ID", 100 + i},
                             {"NAME", name},
                             {"PRICE", 10.0 * i + 0.25},
                             {"NUM", 1.5 + i},
                             {"TYPE", 1 + i % 2},
                             {"SHIFR", QStringLiteral("Р-%1").arg(i, 3, 10, QLatin1Char('0'))}});
        }
        const QString mater =
            QStringLiteral("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, "
                           "ID_TYPE) VALUES (:ID, 1, :NAME, 'шт', :PRICE, :NUM, 1, :TYPE)");
        // For i = 4: PRICE 14.0, NUM 6.0, TYPE 1; every fifth material gets the long name.
        for (int i = 1; i <= 45; ++i) {
            const QString name =
                i % 5 == 0 ? QStringLiteral("Материал %1: смесь штукатурная гипсовая для стен").arg(i)
                           : QStringLiteral("Материал %1").arg(i);
            c.execute(
                mater,
                {{"ID", 100 + i}, {"NAME", name}, {"PRICE", 3.5 * i}, {"NUM", 2.0 + i}, {"TYPE", 1 + i % 2}});
        }
        const QString smeta = QStringLiteral(
            "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, ADDRESS, CURR, RATE, "
            "SUMMA, SUMMACURR, CUSTOM_NAME, OBJECT_NAME) VALUES (:ID, 1, :NUM, 0, :DATES, :ADDRESS, "
            "'RUR', 1, :SUMMA, :SUMMA, :CUSTOMER, 'Квартира')");
        // For i = 1: ID_SMETA and NUMBERS 101, SUMMA 1000.5; numbers 101–200 stay clear of 15–17.
        for (int i = 1; i <= 100; ++i)
            c.execute(smeta, {{"ID", 100 + i},
                              {"NUM", 100 + i},
                              {"DATES", QDate(2017, 4, 1).addDays(i)},
                              {"ADDRESS", QStringLiteral("ул. Новая, д. %1").arg(i)},
                              {"SUMMA", 1000.0 * i + 0.5},
                              {"CUSTOMER", QStringLiteral("Заказчик %1").arg(i)}});
    }

    // Declared first, so the connection outlives everything built on it.
    TempDatabase db;
    std::unique_ptr<SharedDatasets> data;
    QTemporaryDir folder;
    std::unique_ptr<TFPrint> print;
    // Both are written only by the preview hook set in the constructor.
    int previews = 0;
    int previewPages = -1;

private:
    // showEstimate() must run first: the ID_SMETA read next comes from whichever row is current.
    void calculate(int number) {
        showEstimate(number);
        EstimateOps ops(db.connection());
        const int id = data->Q_Smeta->value("ID_SMETA").toInt();
        // The coefficient product is updated before the estimate is calculated, both for the same
        // id.
        ops.updateCoefficientProduct(id);
        ops.calculate(id);
    }

    // Updates the existing configuration row CFG_ID 1 rather than inserting one.
    static void fill(FbConnection& c) {
        c.execute(
            QStringLiteral("UPDATE CFG SET NAME=:NAME, INN=:INN, KPP=:KPP, ADDRESS=:ADDRESS, PHONE=:PHONE, "
                           "BANK=:BANK, CHEEF=:CHEEF, LOGO=:LOGO WHERE CFG_ID=1"),
            {{"NAME", QStringLiteral("ООО «СтройМастер»")},
             {"INN", QStringLiteral("7701234567")},
             {"KPP", QStringLiteral("770101001")},
             {"ADDRESS", QStringLiteral("г. Москва, ул. Строителей, д. 5")},
             {"PHONE", QStringLiteral("+7 495 123-45-67")},
             {"BANK", QStringLiteral("ПАО Сбербанк, р/с 40702810900000012345")},
             {"CHEEF", QStringLiteral("Иванов И.И.")},
             {"LOGO", logoPng()}});
        // Two work types, two material types and one store; type 99, used by a work below, is not
        // among them.
        for (const auto& sql :
             {"INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Электромонтажные работы', 0)",
              "INSERT INTO TYPE_WORK (ID_TYPE, NAME, ID_PARENT) VALUES (2, 'Отделочные работы', 0)",
              "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Электротовары', 0)",
              "INSERT INTO TYPE_MATER (ID_TYPE, NAME, ID_PARENT) VALUES (2, 'Сухие смеси', 0)",
              "INSERT INTO TYPE_STORE (ID_TYPE, NAME, ID_PARENT) VALUES (1, 'Склады', 0)",
              "INSERT INTO STORES (ID_STORE, ID_TYPE, NAME) VALUES (1, 1, 'Склад на Садовой')"})
            c.execute(QString::fromUtf8(sql));

        // One statement, bound three times below: ID 1 is estimate 15, ID 2 is 16, ID 3 is 17 in
        // USD at rate 60.
        const QString smeta =
            QStringLiteral("INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, ADDRESS, NEED, "
                           "CURR, RATE, INFO, "
                           "CUSTOM_NAME, CUSTOM_KONT, OBJECT_NAME, CONTR_NAME) VALUES (:ID, 1, :NUM, "
                           ":STATUS, :DATES, :ADDRESS, "
                           ":NEED, :CURR, :RATE, :INFO, :CUSTOMER, :CONTACT, :OBJECT, :CONTRACTOR)");
        c.execute(smeta, {{"ID", 1},
                          {"NUM", 15},
                          {"STATUS", 10},
                          {"DATES", QDate(2017, 2, 25)},
                          {"ADDRESS", QStringLiteral("ул. Ленина, д. 1, кв. 2")},
                          {"NEED", QStringLiteral("Замена электропроводки и отделка")},
                          {"CURR", QStringLiteral("RUR")},
                          {"RATE", 1.0},
                          {"INFO", QStringLiteral("Работы в выходные")},
                          {"CUSTOMER", QStringLiteral("ИП Петров П.П.")},
                          {"CONTACT", QStringLiteral("+7 916 000-11-22")},
                          {"OBJECT", QStringLiteral("Квартира")},
                          {"CONTRACTOR", QStringLiteral("Бригада Сидорова")}});
        c.execute(smeta, {{"ID", 2},
                          {"NUM", 16},
                          {"STATUS", 0},
                          {"DATES", QDate(2017, 3, 1)},
                          {"ADDRESS", QStringLiteral("пр. Мира, д. 10")},
                          {"NEED", QStringLiteral("Покраска")},
                          {"CURR", QStringLiteral("RUR")},
                          {"RATE", 1.0},
                          {"INFO", QVariant()},
                          {"CUSTOMER", QStringLiteral("ООО «Вектор»")},
                          {"CONTACT", QVariant()},
                          {"OBJECT", QStringLiteral("Офис")},
                          {"CONTRACTOR", QVariant()}});
        c.execute(smeta, {{"ID", 3},
                          {"NUM", 17},
                          {"STATUS", 20},
                          {"DATES", QDate(2017, 3, 5)},
                          {"ADDRESS", QStringLiteral("ул. Садовая, д. 3")},
                          {"NEED", QStringLiteral("Монтаж освещения")},
                          {"CURR", QStringLiteral("USD")},
                          {"RATE", 60.0},
                          {"INFO", QVariant()},
                          {"CUSTOMER", QStringLiteral("ЗАО «Гранит»")},
                          {"CONTACT", QVariant()},
                          {"OBJECT", QStringLiteral("Склад")},
                          {"CONTRACTOR", QVariant()}});

        const QString work =
            QStringLiteral("INSERT INTO S_WORKS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, ID_TYPE, SHIFR) "
                           "VALUES (:ID, :SMETA, :NAME, :ED, :PRICE, :NUM, :KOEF, :TYPE, :SHIFR)");
        // A null QVariant: work 4 gets no type and no SHIFR, works 5 and 6 no SHIFR.
        const QVariant none;
        // Columns by position: ID, estimate id, name, unit, price, quantity, coefficient, type,
        // SHIFR; works 1–5 belong to estimate 15 and work 6 to estimate 17.
        const QList<QVariantList> works{
            {1, 1, "Прокладка кабеля в гофре", "м", 45.5, 120.0, 1.0, 1, "ЭМ-01"},
            {2, 1, "Установка розетки", "шт", 350.0, 12.0, 1.0, 1, "ЭМ-07"},
            {3, 1, "Шпаклевка стен под покраску", "м2", 180.0, 35.5, 1.1, 2, "ОТ-03"},
            {4, 1, "Вывоз строительного мусора", "рейс", 1500.0, 1.0, 1.0, none, none},
            {5, 1, "Демонтаж старой проводки", "м", 20.0, 150.0, 1.0, 99, none},
            {6, 3, "Монтаж светильника", "шт", 50.0, 3.0, 1.0, 1, none},
        };
        // Each list is bound by index, so the order of values in the rows above must follow the
        // column order.
        for (const QVariantList& w : works)
            c.execute(work, {{"ID", w[0]},
                             {"SMETA", w[1]},
                             {"NAME", w[2].toString()},
                             {"ED", w[3].toString()},
                             {"PRICE", w[4]},
                             {"NUM", w[5]},
                             {"KOEF", w[6]},
                             {"TYPE", w[7]},
                             {"SHIFR", w[8]}});

        const QString mater =
            QStringLiteral("INSERT INTO S_MATERIALS (ID, ID_SMETA, NAME, ED, PRICE, NUM, KOEF, ID_TYPE) "
                           "VALUES (:ID, :SMETA, :NAME, :ED, :PRICE, :NUM, :KOEF, :TYPE)");
        // Material 3 has no type, material 4 a coefficient of 1.2, and material 5 belongs to
        // estimate 16.
        const QList<QVariantList> materials{
            {1, 1, "Кабель ВВГнг 3x2.5", "м", 62.3, 130.0, 1.0, 1},
            {2, 1, "Шпатлевка финишная", "мешок", 540.0, 6.0, 1.0, 2},
            {3, 1, "Дюбель-хомут", "шт", 2.5, 200.0, 1.0, none},
            {4, 1, "Розетка двойная", "шт", 285.5, 12.0, 1.2, 1},
            {5, 2, "Краска интерьерная", "л", 100.0, 2.0, 1.0, 2},
        };
        for (const QVariantList& m : materials)
            c.execute(mater, {{"ID", m[0]},
                              {"SMETA", m[1]},
                              {"NAME", m[2].toString()},
                              {"ED", m[3].toString()},
                              {"PRICE", m[4]},
                              {"NUM", m[5]},
                              {"KOEF", m[6]},
                              {"TYPE", m[7]}});

        // Estimate 15 also gets two coefficients, two payments (one in the _R date and sum
        // columns, one in the _O ones), three object parameters and a tool; the second tool has a
        // NULL estimate id.
        for (const auto& sql : {
                 "INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (1, 1, 'Работа на высоте', 1.15)",
                 "INSERT INTO S_KOEF (ID, ID_SMETA, NAME, PRICE) VALUES (2, 1, 'Срочность', 1.2)",
                 "INSERT INTO S_PAYMENT (ID, ID_SMETA, DATE_R, SUMMA_R, INFO) "
                 "VALUES (1, 1, '2017-03-01', 3000, 'Закупка материалов')",
                 "INSERT INTO S_PAYMENT (ID, ID_SMETA, DATE_O, SUMMA_O, INFO) VALUES (2, 1, '2017-03-05', "
                 "10000, 'Аванс')",
                 "INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (1, 1, 'Площадь, м2', '54')",
                 "INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (2, 1, 'Высота потолков, м', "
                 "'2.7')",
                 "INSERT INTO OBJ_PARAM (ID, ID_SMETA, NAME, PARAM) VALUES (3, 1, 'Этаж', '3')",
                 "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, ED, PRICE_BEG, PRICE, NUM, INFO, "
                 "AMORTIZ, SHIFR) "
                 "VALUES (1, 1, 1, 'Перфоратор Bosch', 'шт', 12000, 9600, 1, 'с кейсом', 20, 'ИН-0042')",
                 "INSERT INTO S_TOOLS (ID, ID_SMETA, ID_STORE, NAME, ED, PRICE_BEG, PRICE, NUM, AMORTIZ, "
                 "SHIFR) "
                 "VALUES (2, NULL, 1, 'Лазерный уровень', 'шт', 8000, 7000, 1, 10, 'ИН-0051')",
             })
            c.execute(QString::fromUtf8(sql));
    }
};
