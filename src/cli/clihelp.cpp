// The help texts of kalvero-cli.
#include "cli/cliargs.h"

namespace kalvero {

namespace {

// Also serves as the help for an empty or unknown topic. The exit codes listed here are kExitDone,
// kExitFailed and kExitUsage. The password variable is kPasswordVariable, and progress goes to
// stderr with the result to stdout, as CommandLine writes them; a change there must be repeated
// here.
const char* const kProgramHelp = R"(kalvero-cli — работа с базой Kalvero без окна: резервная копия,
восстановление, загрузка справочников, печать в файл, проверка базы.

Использование:
  kalvero-cli [INI] КОМАНДА [ПАРАМЕТРЫ]

Команды:
  backup [--keep N]                  резервная копия базы данных
  restore КОПИЯ.fbk НОВАЯ.FDB        восстановление копии в новый файл базы
  import works|materials|tools ФАЙЛ.csv [--append]
                                     загрузка справочника из файла CSV
  print ОТЧЕТ ... (--pdf|--xlsx|--rtf) ФАЙЛ
                                     печать сметы или журнала в файл
  check                              проверка базы данных
  help [КОМАНДА]                     эта справка или справка команды
  --version                          версия

База данных, сервер и клиентская библиотека берутся из настроек программы
Kalvero, установленной в той же папке. INI первым параметром — настройки из
файла kalvero.ini рядом с программой, как у kalvero с тем же параметром.

Если для базы задан пароль доступа, он берется из переменной окружения
KALVERO_PASSWORD, а без нее запрашивается. Неверный пароль — отказ.

Ход работы выводится в поток ошибок (stderr), итог — в стандартный вывод.
Коды завершения: 0 — выполнено; 1 — отказ или ошибка, сообщение в stderr;
2 — неверный вызов.

Примеры:
  kalvero-cli backup --keep 7
  kalvero-cli print smeta --estimate 17 --pdf smeta-17.pdf
  kalvero-cli help print
)";

// CommandLine::backup takes the dated path whenever keep is above 0 and the single-copy path
// otherwise, matching the two cases described here.
const char* const kBackupHelp = R"(kalvero-cli backup [--keep N]

Резервная копия базы данных через службу Firebird (как команда
«Резервировать» программы). Копия пишется под временным именем и занимает
свое место только целиком; ход работы выводится в stderr.

Без --keep копия — файл <имя базы>.fbk в папке программы; прежняя копия
остается рядом как <имя базы>.fbk.bak.

--keep N   копия под именем с датой и временем (KALVERO-20261213-023000.fbk);
           после нее остаются только N самых новых таких копий, более старые
           удаляются.

Примеры:
  kalvero-cli backup
  kalvero-cli backup --keep 14

Ночная копия из cron (каждый день в 2:30, 14 последних копий):
  30 2 * * * KALVERO_PASSWORD=секрет /opt/kalvero/kalvero-cli backup --keep 14
)";

// Matches CommandLine::restore, which keeps server paths as written through localPath and never
// opens the working database.
const char* const kRestoreHelp = R"(kalvero-cli restore КОПИЯ.fbk НОВАЯ.FDB

Восстанавливает резервную копию в новый файл базы данных через службу
Firebird. Существующий файл никогда не перезаписывается: если НОВАЯ.FDB уже
есть, команда отказывается. Пока восстановление идет, база пишется под
временным именем; при ошибке ничего не остается. Рабочая база программы не
затрагивается: чтобы работать с восстановленной, укажите ее в настройках.
Через сервер пути — это пути на машине сервера.

Пример:
  kalvero-cli restore KALVERO-20261213-023000.fbk /home/office/KALVERO-NEW.FDB
)";

// The clearing described here is the !append flag that CommandLine::import passes to
// importCsvCatalogue.
const char* const kImportHelp = R"(kalvero-cli import works|materials|tools ФАЙЛ.csv [--append]

Загружает справочник работ (works), материалов (materials) или инструментов
(tools) с их типами из файла CSV, как конвертер программы: строка без точки с
запятой в начале — тип, с одной — подтип, с двумя — позиция
(;;наименование;ед.;цена).

Без --append справочник сначала очищается. Все делается в одной транзакции:
при любой ошибке справочник остается прежним. Ход загрузки — в stderr, в конце
выводится, сколько загружено типов и позиций.

--append   добавить к справочнику, не очищая его

Примеры:
  kalvero-cli import materials price-2027.csv
  kalvero-cli import works extra-works.csv --append
)";

// Lists the printouts in the same order as the print menu names given for CliRequest::printout; a
// new printout needs a line here too.
const char* const kPrintHelp =
    R"(kalvero-cli print ОТЧЕТ (--estimate НОМЕР | --id КОД) (--pdf|--xlsx|--rtf) ФАЙЛ
kalvero-cli print journal [--section КОД] [--status new|work|closed]
                          [--from ДАТА --to ДАТА] (--pdf|--xlsx|--rtf) ФАЙЛ

Печатает в файл по тем же шаблонам, что и меню «Печать» программы. Файл
появляется под своим именем только целиком.

Отчеты:
  smeta      печать сметы
  sections   печать сметы с разделами
  koef       коэффициенты на смету
  pays       расходы/оплаты
  act        акт
  objparam   параметры объекта
  tools      по инструментам
  journal    журнал смет

--estimate НОМЕР   смета с этим номером (если номер повторяется — укажите --id)
--id КОД           смета с этим кодом (колонка ID журнала)
--section КОД      журнал одного раздела (по умолчанию — все сметы)
--status СОСТОЯНИЕ журнал смет в состоянии new (новые), work (в работе)
                   или closed (закрытые)
--from ДАТА --to ДАТА
                   журнал смет с датами в диапазоне, обе границы включены;
                   дата ДД.ММ.ГГГГ или ГГГГ-ММ-ДД
--pdf ФАЙЛ, --xlsx ФАЙЛ, --rtf ФАЙЛ
                   формат и имя файла результата

Примеры:
  kalvero-cli print smeta --estimate 17 --pdf smeta-17.pdf
  kalvero-cli print act --id 42 --xlsx act-42.xlsx
  kalvero-cli print journal --status work --from 01.12.2026 --to 31.12.2026 --pdf december.pdf
)";

// The exit code 1 comes from the Refusal CommandLine::check throws when any report line reports a
// fault.
const char* const kCheckHelp = R"(kalvero-cli check

Проверяет базу данных через службу Firebird (проверка на ходу: остальные
могут работать с базой). Выводит отчет проверки и итог. Если найдены ошибки,
код завершения 1: сделайте резервную копию и восстановите ее в новый файл.

Пример:
  kalvero-cli check
)";

} // namespace

// Topics match exactly and are case-sensitive: "print" gives the print help, while "Print", "help"
// or an empty topic give the program's help.
QString cliHelpText(const QString& topic) {
    const char* text = kProgramHelp;
    if (topic == QLatin1String("backup"))
        text = kBackupHelp;
    else if (topic == QLatin1String("restore"))
        text = kRestoreHelp;
    else if (topic == QLatin1String("import"))
        text = kImportHelp;
    else if (topic == QLatin1String("print"))
        text = kPrintHelp;
    else if (topic == QLatin1String("check"))
        text = kCheckHelp;
    // The narrow raw literals hold Cyrillic text, so they are decoded as UTF-8 and the source must
    // be stored in UTF-8.
    return QString::fromUtf8(text);
}

} // namespace kalvero
