/*
 * Turns the words of a kalvero-cli command line into a CliRequest, throwing CliUsageError with a
 * Russian message and the command's name whenever the words do not fit. parseCliArguments handles
 * a leading INI word, help and version first. It then looks up the command, and splitWords
 * separates options from positional words using that command's option table. A reader per command
 * checks the positional count and the option combinations and fills the request fields. One table
 * of printout names serves both the parser's checks and printHandlerOf, and every lookup table is
 * a function-local static built on first use.
 */
#include "cli/cliargs.h"

#include "core/data/config.h"
#include "core/estimate/estimateops.h"

#include <QHash>
#include <QSet>

namespace kalvero {

namespace {

// Program name that cliVersionText puts before the version.
const QString kProgram = QStringLiteral("kalvero-cli");

// Pairs a printout word typed on the command line with the handler name that printHandlerOf
// returns for it.
struct PrintoutName {
    QString name;
    QString handler;
};

// The order here is the order in which cliPrintoutNames lists the names, and so the order shown in
// the print error messages.
const QList<PrintoutName>& printouts() {
    static const QList<PrintoutName> list{
        {QStringLiteral("smeta"), QStringLiteral("Np_SmetaClick")},
        {QStringLiteral("sections"), QStringLiteral("Np_SmetaRClick")},
        {QStringLiteral("koef"), QStringLiteral("Np_KfClick")},
        {QStringLiteral("pays"), QStringLiteral("Np_Ras_OplClick")},
        {QStringLiteral("act"), QStringLiteral("N_PrnAktClick")},
        {QStringLiteral("objparam"), QStringLiteral("N_PObjParam")},
        {QStringLiteral("tools"), QStringLiteral("N_PrnToolsClick")},
        {QStringLiteral("journal"), QStringLiteral("N_PrnJornalClick")},
    };
    return list;
}

// Only the five real commands are listed: help and version words are recognised in
// parseCliArguments before this lookup, and the lookup is case-sensitive.
const QHash<QString, CliCommand>& commandNames() {
    static const QHash<QString, CliCommand> names{
        {QStringLiteral("backup"), CliCommand::Backup}, {QStringLiteral("restore"), CliCommand::Restore},
        {QStringLiteral("import"), CliCommand::Import}, {QStringLiteral("print"), CliCommand::Print},
        {QStringLiteral("check"), CliCommand::Check},
    };
    return names;
}

// Options of each command; true for those that take a value.
const QHash<QString, bool>& optionsOf(CliCommand command) {
    static const QHash<QString, bool> none;
    static const QHash<QString, bool> backup{{QStringLiteral("--keep"), true}};
    static const QHash<QString, bool> import{{QStringLiteral("--append"), false}};
    static const QHash<QString, bool> print{
        {QStringLiteral("--estimate"), true}, {QStringLiteral("--id"), true},
        {QStringLiteral("--section"), true},  {QStringLiteral("--status"), true},
        {QStringLiteral("--from"), true},     {QStringLiteral("--to"), true},
        {QStringLiteral("--pdf"), true},      {QStringLiteral("--xlsx"), true},
        {QStringLiteral("--rtf"), true},
    };
    switch (command) {
    case CliCommand::Backup:
        return backup;
    case CliCommand::Import:
        return import;
    case CliCommand::Print:
        return print;
    default:
        return none;
    }
}

// All three spellings are accepted as the first word; after a command name only --help and -h
// switch to help.
bool isHelpWord(const QString& word) {
    return word == QLatin1String("--help") || word == QLatin1String("-h") || word == QLatin1String("help");
}

// The words after the command: options with their values, and the rest in order.
struct CommandWords {
    QHash<QString, QString> options; // name: value ("" for a flag)
    QStringList positional;
};

// Any word not starting with "--", and a bare "--", is positional, so "-x" lands among positional
// words. "--name=value" is split at its first '='. An option that takes a value reads it inline or
// from the next word, so "--keep 5" and "--keep=5" both give 5, while "--keep=" or a trailing
// "--keep" throws. The next word is taken even if it starts with "--". A flag written with '=', an
// option outside the command's table or a repeated option throws.
CommandWords splitWords(const QStringList& words, CliCommand command, const QString& name) {
    const QHash<QString, bool>& known = optionsOf(command);
    CommandWords result;
    for (int i = 0; i < words.size(); ++i) {
        const QString& word = words.at(i);
        if (!word.startsWith(QLatin1String("--")) || word == QLatin1String("--")) {
            result.positional << word;
            continue;
        }
        const qsizetype equals = word.indexOf(u'=');
        const QString option = equals < 0 ? word : word.left(equals);
        if (!known.contains(option))
            throw CliUsageError(QStringLiteral("Неизвестный параметр «%1» команды %2.").arg(option, name),
                                name);
        if (result.options.contains(option))
            throw CliUsageError(QStringLiteral("Параметр %1 указан дважды.").arg(option), name);
        QString value;
        if (known.value(option)) {
            if (equals >= 0)
                value = word.mid(equals + 1);
            else if (i + 1 < words.size())
                value = words.at(++i);
            if (value.isEmpty())
                throw CliUsageError(QStringLiteral("Параметру %1 нужно значение.").arg(option), name);
        } else if (equals >= 0) {
            throw CliUsageError(QStringLiteral("Параметр %1 не принимает значения.").arg(option), name);
        }
        result.options.insert(option, value);
    }
    return result;
}

// An empty or non-numeric value fails toLongLong and throws with the text quoted; a number below
// the minimum throws too, e.g. "--section 0" against minimum 1.
qint64 integerOption(const CommandWords& words, const QString& option, const QString& command,
                     qint64 minimum) {
    bool ok = false;
    const qint64 value = words.options.value(option).toLongLong(&ok);
    if (!ok)
        throw CliUsageError(QStringLiteral("Значение параметра %1 должно быть целым числом: «%2».")
                                .arg(option, words.options.value(option)),
                            command);
    if (value < minimum)
        throw CliUsageError(
            QStringLiteral("Значение параметра %1 должно быть не меньше %2.").arg(option).arg(minimum),
            command);
    return value;
}

// The value is trimmed and tried in kShortDateFormat first, then as yyyy-MM-dd. The error always
// names print, the only command with date options.
QDate dateOption(const CommandWords& words, const QString& option) {
    const QString text = words.options.value(option).trimmed();
    for (const QString& format : {kShortDateFormat, QStringLiteral("yyyy-MM-dd")}) {
        const QDate date = QDate::fromString(text, format);
        if (date.isValid())
            return date;
    }
    throw CliUsageError(
        QStringLiteral("Дата «%1» не распознана: пишите ДД.ММ.ГГГГ или ГГГГ-ММ-ДД.").arg(text),
        QStringLiteral("print"));
}

// Requires exactly count positional words. With too few the given message is thrown; with too many
// the first extra word is quoted, e.g. "restore a b c" quotes «c». The empty message passed for
// count 0 can never be used.
void expectPositional(const CommandWords& words, int count, const QString& missing, const QString& command) {
    if (words.positional.size() < count)
        throw CliUsageError(missing, command);
    if (words.positional.size() > count)
        throw CliUsageError(QStringLiteral("Лишний параметр «%1».").arg(words.positional.at(count)), command);
}

// --keep must be at least 1 and is capped at 100000, e.g. 250000 becomes 100000. Without --keep,
// request.keep is left as it was.
void readBackup(const CommandWords& words, CliRequest& request) {
    expectPositional(words, 0, QString(), QStringLiteral("backup"));
    if (words.options.contains(QStringLiteral("--keep")))
        request.keep = int(std::min<qint64>(
            integerOption(words, QStringLiteral("--keep"), QStringLiteral("backup"), 1), 100000));
}

// The first positional word is the backup file and the second the new database file.
void readRestore(const CommandWords& words, CliRequest& request) {
    expectPositional(words, 2, QStringLiteral("Укажите файл копии и новый файл базы данных."),
                     QStringLiteral("restore"));
    request.backupFile = words.positional.at(0);
    request.newDatabase = words.positional.at(1);
}

// The book name is matched in lower case, so "Works" is accepted, but the error quotes the word as
// typed. --append is a flag, and its presence alone sets append.
void readImport(const CommandWords& words, CliRequest& request) {
    const QString command = QStringLiteral("import");
    expectPositional(words, 2, QStringLiteral("Укажите справочник (works, materials или tools) и файл CSV."),
                     command);
    static const QHash<QString, CsvBook> books{{QStringLiteral("works"), CsvBook::Works},
                                               {QStringLiteral("materials"), CsvBook::Materials},
                                               {QStringLiteral("tools"), CsvBook::Tools}};
    const QString book = words.positional.at(0).toLower();
    if (!books.contains(book))
        throw CliUsageError(QStringLiteral("Неизвестный справочник «%1»: works, materials или tools.")
                                .arg(words.positional.at(0)),
                            command);
    request.book = books.value(book);
    request.csvFile = words.positional.at(1);
    request.append = words.options.contains(QStringLiteral("--append"));
}

// Exactly one of the three output options is required. With none, or with two or more, the call
// throws, even though the loop has already stored the last one found.
void readOutput(const CommandWords& words, CliRequest& request) {
    static const QList<QPair<QString, ExportFormat>> formats{{QStringLiteral("--pdf"), ExportFormat::Pdf},
                                                             {QStringLiteral("--xlsx"), ExportFormat::Xlsx},
                                                             {QStringLiteral("--rtf"), ExportFormat::Rtf}};
    int given = 0;
    for (const auto& [option, format] : formats) {
        if (!words.options.contains(option))
            continue;
        ++given;
        request.format = format;
        request.output = words.options.value(option);
    }
    if (given != 1)
        throw CliUsageError(
            QStringLiteral("Укажите один файл результата: --pdf ФАЙЛ, --xlsx ФАЙЛ или --rtf ФАЙЛ."),
            QStringLiteral("print"));
}

// Every selection is optional. A section must be at least 1, the status word is matched in lower
// case, and the dates come both or not at all. Equal dates are allowed; only from later than to
// throws.
void readJournalSelection(const CommandWords& words, CliRequest& request) {
    const QString command = QStringLiteral("print");
    if (words.options.contains(QStringLiteral("--section")))
        request.section = integerOption(words, QStringLiteral("--section"), command, 1);
    if (words.options.contains(QStringLiteral("--status"))) {
        static const QHash<QString, int> statuses{{QStringLiteral("new"), kStatusNew},
                                                  {QStringLiteral("work"), kStatusWork},
                                                  {QStringLiteral("closed"), kStatusClosed}};
        const QString status = words.options.value(QStringLiteral("--status")).toLower();
        if (!statuses.contains(status))
            throw CliUsageError(QStringLiteral("Значение параметра --status: new, work или closed."),
                                command);
        request.status = statuses.value(status);
    }
    const bool from = words.options.contains(QStringLiteral("--from"));
    const bool to = words.options.contains(QStringLiteral("--to"));
    if (from != to)
        throw CliUsageError(QStringLiteral("Укажите обе даты: --from и --to."), command);
    if (from) {
        request.from = dateOption(words, QStringLiteral("--from"));
        request.to = dateOption(words, QStringLiteral("--to"));
        if (request.from > request.to)
            throw CliUsageError(QStringLiteral("Неверный диапазон: дата --from позже даты --to."), command);
    }
}

// Exactly one way of naming the estimate: given both, the first message is thrown, given neither,
// the second. A number may be 0, while an id must be at least 1 and is stored as int.
void readEstimate(const CommandWords& words, CliRequest& request) {
    const QString command = QStringLiteral("print");
    const bool byNumber = words.options.contains(QStringLiteral("--estimate"));
    const bool byId = words.options.contains(QStringLiteral("--id"));
    if (byNumber == byId)
        throw CliUsageError(byNumber ? QStringLiteral("Укажите смету одним способом: --estimate или --id.")
                                     : QStringLiteral("Укажите смету: --estimate НОМЕР или --id КОД."),
                            command);
    if (byNumber)
        request.estimateNumber = integerOption(words, QStringLiteral("--estimate"), command, 0);
    else
        request.estimateId = int(integerOption(words, QStringLiteral("--id"), command, 1));
}

// Checks run in this order: one positional printout name, matched in lower case, then the output
// file, then options that belong to the other kind of printout, then the journal selection or the
// estimate. For example, "print journal --id 3 --pdf a.pdf" fails on --id.
void readPrint(const CommandWords& words, CliRequest& request) {
    const QString command = QStringLiteral("print");
    expectPositional(words, 1,
                     QStringLiteral("Укажите отчет: %1.").arg(cliPrintoutNames().join(QStringLiteral(", "))),
                     command);
    request.printout = words.positional.at(0).toLower();
    if (!cliPrintoutNames().contains(request.printout))
        throw CliUsageError(QStringLiteral("Неизвестный отчет «%1». Отчеты: %2.")
                                .arg(words.positional.at(0), cliPrintoutNames().join(QStringLiteral(", "))),
                            command);
    readOutput(words, request);
    const bool journal = request.printout == QLatin1String("journal");
    const QStringList journalOnly{QStringLiteral("--section"), QStringLiteral("--status"),
                                  QStringLiteral("--from"), QStringLiteral("--to")};
    const QStringList estimateOnly{QStringLiteral("--estimate"), QStringLiteral("--id")};
    for (const QString& option : journal ? estimateOnly : journalOnly) {
        if (words.options.contains(option))
            throw CliUsageError(
                journal ? QStringLiteral("Параметр %1 не относится к печати журнала.").arg(option)
                        : QStringLiteral("Параметр %1 относится только к печати журнала.").arg(option),
                command);
    }
    if (journal)
        readJournalSelection(words, request);
    else
        readEstimate(words, request);
}

} // namespace

// A first word equal to INI in any case sets iniFile and is dropped, e.g. "ini print smeta --id 7
// --pdf out.pdf". A help topic is lowercased and must be empty or a command name. After a real
// command, --help or -h anywhere among the later words gives help on that command, before any
// option is checked.
CliRequest parseCliArguments(const QStringList& arguments) {
    QStringList words = arguments;
    CliRequest request;
    if (!words.isEmpty() && words.first().compare(QLatin1String("INI"), Qt::CaseInsensitive) == 0) {
        request.iniFile = true;
        words.removeFirst();
    }
    if (words.isEmpty())
        throw CliUsageError(QStringLiteral("Не указана команда."), QString());
    const QString name = words.takeFirst();
    if (isHelpWord(name)) {
        request.command = CliCommand::Help;
        request.helpTopic = words.value(0).toLower();
        if (!request.helpTopic.isEmpty() && !commandNames().contains(request.helpTopic))
            throw CliUsageError(QStringLiteral("Неизвестная команда «%1».").arg(words.value(0)), QString());
        return request;
    }
    if (name == QLatin1String("--version") || name == QLatin1String("-v")) {
        request.command = CliCommand::Version;
        return request;
    }
    if (!commandNames().contains(name))
        throw CliUsageError(QStringLiteral("Неизвестная команда «%1».").arg(name), QString());
    if (words.contains(QLatin1String("--help")) || words.contains(QLatin1String("-h"))) {
        request.command = CliCommand::Help;
        request.helpTopic = name;
        return request;
    }
    request.command = commandNames().value(name);
    const CommandWords split = splitWords(words, request.command, name);
    switch (request.command) {
    case CliCommand::Backup:
        readBackup(split, request);
        break;
    case CliCommand::Restore:
        readRestore(split, request);
        break;
    case CliCommand::Import:
        readImport(split, request);
        break;
    case CliCommand::Print:
        readPrint(split, request);
        break;
    case CliCommand::Check:
        // Check takes no options, so splitWords has already rejected any; it only has to forbid
        // positional words.
        expectPositional(split, 0, QString(), name);
        break;
    default:
        break;
    }
    return request;
}

// Built once from printouts(), keeping its order.
const QStringList& cliPrintoutNames() {
    static const QStringList names = [] {
        QStringList list;
        for (const PrintoutName& p : printouts())
            list << p.name;
        return list;
    }();
    return names;
}

// Returns an empty string for a name that is not in the table.
QString printHandlerOf(const QString& printout) {
    for (const PrintoutName& p : printouts()) {
        if (p.name == printout)
            return p.handler;
    }
    return QString();
}

// kVersionText comes from the config header.
QString cliVersionText() {
    return kProgram + QLatin1Char(' ') + kVersionText;
}

} // namespace kalvero
