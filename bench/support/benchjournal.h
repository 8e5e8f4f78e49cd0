#pragma once
// The journal the benchmarks measure against: 100 000 estimates in seven
// sections, three statuses and 2 000 dates, written in one statement.

#include "core/data/fb.h"

inline constexpr int kBenchEstimates = 100000;

inline void fillJournal(kalvero::FbConnection& c) {
    c.execute(
        QStringLiteral(
            "EXECUTE BLOCK AS DECLARE I INT = 0; BEGIN "
            "WHILE (I < %1) DO BEGIN "
            "INSERT INTO SMETA (ID_SMETA, ID_GROUPS, NUMBERS, STATUS, DATES, ADDRESS, NEED, SUMMA, CURR, "
            "RATE, SUMMACURR, CUSTOM_NAME, OBJECT_NAME, CONTR_NAME, S_MATER, S_WORK, S_KOEF, S_PAY) VALUES "
            "(:I + 1, MOD(:I, 7), :I + 1, MOD(:I, 3) * 10, DATEADD(MOD(:I, 2000) DAY TO DATE '2015-01-01'), "
            "'ул. Строителей, д. ' || :I, 'Ремонт квартиры', :I * 1.5, 'RUR', 1, :I * 1.5, "
            "'ООО Заказчик ' || MOD(:I, 500), 'Квартира', 'ИП Подрядчик', 100, 200, 1.2, 0); I = I + 1; "
            "END END")
            .arg(kBenchEstimates));
}
