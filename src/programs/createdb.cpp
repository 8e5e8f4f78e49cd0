// Creates an empty Kalvero database file: kalvero-createdb PATH
#include "core/data/database.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

using namespace kalvero;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    // Exit code 2 marks wrong usage, 1 a failure to create.
    if (argc != 2) {
        err << "Использование: kalvero-createdb ПУТЬ_К_БАЗЕ" << Qt::endl;
        return 2;
    }
    FbConnectParams params;
    // The argument is decoded in the local 8-bit encoding and made absolute, so the messages name
    // the full path.
    params.database = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // An existing file is refused before anything is created.
    if (QFileInfo::exists(params.database)) {
        err << "Файл уже существует: " << params.database << Qt::endl;
        return 1;
    }
    try {
        createKalveroDatabase(params);
    } catch (const FbError& e) {
        err << "Не удалось создать базу данных: " << e.message() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Создана база данных " << params.database << Qt::endl;
    return 0;
}
