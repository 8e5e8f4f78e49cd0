// The shipped language files on the whole program: every window built over a
// real database, the files chosen in the settings window as a user does.

#include "core/data/inistore.h"
#include "core/settings/inilang.h"
#include "scriptedprompts.h"
#include "tempdatabase.h"
#include "ui/app/fjournal.h"
#include "ui/app/fmain.h"
#include "ui/app/programwindows.h"
#include "ui/app/startup.h"
#include "ui/estimate/fsmeta.h"
#include "ui/refbooks/fsprav.h"
#include "ui/settings/fcfg.h"
#include "ui/settings/inilangwidgets.h"
#include "ui/stores/fstore.h"
#include "ui/widgets/datagrid.h"
#include "ui/widgets/dbedits.h"
#include "ui/widgets/dbtreeview.h"

#include <QAbstractButton>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QFile>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <memory>

using namespace kalvero;

namespace {

// Components whose texts are data, or names that stay as they are in every
// language: they keep their texts, and nothing else may be marked so.
const QStringList kDataComponents = {
    "FMain/S_Ver",          // version
    "FMain/S_Conn",         // database path
    "FMain/RzClockStatus1", // today's date with the weekday
    "FCfg/CB_Lang",         // each language is named in its own words
    "FTypes/CBox1",         // the books' category list: no list of the file format
    "FConv/RG1",            // the choice of book: no list of the file format
    "FSprav/G2",            // columns follow the book shown: titles from the T_<book>_<field> texts
    "FStore/E_Worker",      // the people who took part in transfers
    "FStore/L_Name",        // the stock row's name
    "FStore/L_Ed",          // the stock row's unit
    "FVib/DBT_Name",        // the chosen item's name
    "FVib/L_ED",            // the chosen item's unit
    "FPreview/L_Pages",     // the count of pages
};

bool hasCyrillic(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x0400 && c.unicode() <= 0x04FF)
            return true;
    }
    return false;
}

// Another window of the program (class "T" + its name), walked on its own.
bool isOwnWindow(const QObject* object) {
    const QString name = object->objectName();
    const QString className = QString::fromLatin1(object->metaObject()->className()).section("::", -1);
    return object->isWidgetType() && static_cast<const QWidget*>(object)->isWindow() &&
           name.startsWith('F') && className == 'T' + name;
}

bool switchedOff(const QObject* object, const char* property) {
    const QVariant flag = object->property(property);
    return flag.isValid() && !flag.toBool();
}

// Every text a user can see in a window (shown or not), keyed by
// "Window/path:what"; unnamed objects go by class and position.
using Texts = QMap<QString, QString>;

void textsOf(QObject* o, const QString& at, Texts& texts) {
    const auto put = [&](const QString& what, const QString& text) {
        if (!text.isEmpty())
            texts[at + ':' + what] = text;
    };
    const bool dataCaption = switchedOff(o, kLangCaptionProperty);
    if (auto* action = qobject_cast<QAction*>(o)) {
        if (!action->isSeparator()) {
            put("text", action->text());
            put("tip", action->toolTip());
        }
        return;
    }
    if (auto* menu = qobject_cast<QMenu*>(o))
        put("title", menu->title());
    if (auto* label = qobject_cast<QLabel*>(o); label && !dataCaption)
        put("text", label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(o)) {
        // The choices of a group kept out of language files are its items.
        if (button->objectName().isEmpty() && o->parent() && switchedOff(o->parent(), kLangItemsProperty))
            return;
        put("text", button->text());
    }
    if (auto* box = qobject_cast<QGroupBox*>(o))
        put("title", box->title());
    if (auto* tabs = qobject_cast<QTabWidget*>(o)) {
        for (int i = 0; i < tabs->count(); ++i) {
            put(QString("tab%1").arg(i), tabs->tabText(i));
            put(QString("tabtip%1").arg(i), tabs->tabToolTip(i));
        }
    }
    if (auto* widget = qobject_cast<QWidget*>(o)) {
        put("tip", widget->toolTip());
        if (widget->isWindow())
            put("title", widget->windowTitle());
    }
    const int caption = o->metaObject()->indexOfProperty("caption");
    if (caption >= 0 && o->metaObject()->property(caption).metaType().id() == QMetaType::QString)
        put("caption", o->property("caption").toString());
    if (switchedOff(o, kLangItemsProperty))
        return;
    if (auto* combo = qobject_cast<QComboBox*>(o)) {
        for (int i = 0; i < combo->count(); ++i)
            put(QString("item%1").arg(i), combo->itemText(i));
    }
    if (auto* table = qobject_cast<QTableView*>(o); table && table->model()) {
        for (int i = 0; i < table->model()->columnCount(); ++i)
            put(QString("column%1").arg(i), table->model()->headerData(i, Qt::Horizontal).toString());
    }
    if (auto* tree = qobject_cast<QTreeView*>(o); tree && tree->model()) {
        const QAbstractItemModel* model = tree->model();
        std::function<void(const QModelIndex&, const QString&)> nodes = [&](const QModelIndex& parent,
                                                                            const QString& path) {
            for (int row = 0; row < model->rowCount(parent); ++row) {
                const QModelIndex node = model->index(row, 0, parent);
                put(path + QString::number(row), node.data().toString());
                nodes(node, path + QString::number(row) + '.');
            }
        };
        nodes(tree->rootIndex(), "node");
    }
}

void collectTexts(QObject* parent, const QString& path, Texts& texts) {
    int index = 0;
    for (QObject* child : parent->children()) {
        ++index;
        // The calendar speaks Russian whatever the language: its month and weekday names.
        if (isOwnWindow(child) || qobject_cast<QCalendarWidget*>(child))
            continue;
        const QString name = child->objectName().isEmpty()
                                 ? QString("%1#%2").arg(child->metaObject()->className()).arg(index)
                                 : child->objectName();
        const QString at = path + '/' + name;
        textsOf(child, at, texts);
        collectTexts(child, at, texts);
    }
}

Texts windowTexts(QWidget* window) {
    Texts texts;
    texts[window->objectName() + ":title"] = window->windowTitle();
    collectTexts(window, window->objectName(), texts);
    return texts;
}

// What differs between two collections of texts, one line per text.
QStringList differences(const Texts& expected, const Texts& actual) {
    QStringList lines;
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (actual.value(it.key()) != it.value())
            lines << it.key() + ": \"" + it.value() + "\" became \"" + actual.value(it.key()) + '"';
    }
    for (auto it = actual.cbegin(); it != actual.cend(); ++it) {
        if (!expected.contains(it.key()))
            lines << it.key() + ": new text \"" + it.value() + '"';
    }
    return lines;
}

// The descendants of `parent` that belong to its window (not to a nested one).
QList<QObject*> ownDescendants(QObject* parent) {
    QList<QObject*> found;
    for (QObject* child : parent->children()) {
        if (isOwnWindow(child))
            continue;
        found << child << ownDescendants(child);
    }
    return found;
}

// The named descendant of `window` (its own, not a nested window's).
QObject* componentOf(QObject* window, const QString& name) {
    for (QObject* child : window->children()) {
        if (isOwnWindow(child))
            continue;
        if (child->objectName() == name)
            return child;
        if (QObject* found = componentOf(child, name))
            return found;
    }
    return nullptr;
}

// The key lines of a language file: (section, key, value) in file order.
struct Entry {
    QString section, key, value;
    bool operator==(const Entry&) const = default;
};

QList<Entry> entriesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<Entry> entries;
    QString section;
    for (QString line : QString::fromUtf8(file.readAll()).split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        if (line.startsWith('[')) {
            section = line.mid(1, line.indexOf(']') - 1);
            continue;
        }
        const qsizetype eq = line.indexOf('=');
        entries << Entry{section, line.left(eq), line.mid(eq + 1)};
    }
    return entries;
}

QString shippedFile(const QString& name) {
    return qEnvironmentVariable("KALVERO_SOURCE_DIR") + "/dist/" + name;
}

// An installation: the database and the shipped language files in the
// program folder, the settings store and the lock in folders of their own.
// Each start is one run of the program on it.
struct Installation {
    TempDatabase db;
    QTemporaryDir config;
    QTemporaryDir lock;
    ScriptedPrompts prompts;

    Installation() {
        for (const QString& name : {kLangFileRussian, kLangFileEnglish})
            QFile::copy(shippedFile(name), db.folder() + name);
    }
    std::unique_ptr<KalveroProgram> start() {
        StartParams params;
        params.executablePath = db.folder() + "kalvero";
        params.configFolder = config.path();
        params.lockFolder = lock.path();
        auto program = std::make_unique<KalveroProgram>();
        if (!program->create(params) || !program->windows())
            return nullptr;
        return program;
    }
};

QList<QWidget*> windowsOf(const KalveroProgram& program) {
    return program.windows()->languageWindows();
}

Texts programTexts(const KalveroProgram& program) {
    Texts texts;
    for (QWidget* window : windowsOf(program))
        texts.insert(windowTexts(window));
    return texts;
}

// Chooses a language in the settings window's list, as a user does.
void choose(const KalveroProgram& program, const QString& language) {
    auto* list = program.windows()->cfg()->findChild<QComboBox*>("CB_Lang");
    QVERIFY(list);
    const int index = list->findText(language);
    QVERIFY(index >= 0);
    QVERIFY(list->currentIndex() != index);
    list->setCurrentIndex(index);
}

QStringList russianTexts(const Texts& texts) {
    QStringList found;
    for (auto it = texts.cbegin(); it != texts.cend(); ++it) {
        if (hasCyrillic(it.value()))
            found << it.key() + " = " + it.value();
    }
    return found;
}

template <class T> T* find(QWidget* window, const QString& name) {
    return qobject_cast<T*>(componentOf(window, name));
}

QStringList columnTitles(const DataGrid* grid) {
    QStringList titles;
    for (int i = 0; i < grid->model()->columnCount(); ++i)
        titles << grid->columnTitle(i);
    return titles;
}

} // namespace

class TestLangProgram : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(QFile::exists(shippedFile(kLangFileEnglish)), "KALVERO_SOURCE_DIR is not set");
    }

    // Every key of both shipped files names a component the program has, both
    // files hold the same keys, and Russian.lng is the template as the program writes it.
    void shippedFilesMatchTheWindows() {
        Installation installation;
        auto program = installation.start();
        QVERIFY(program);

        const QList<Entry> russian = entriesOf(shippedFile(kLangFileRussian));
        const QList<Entry> english = entriesOf(shippedFile(kLangFileEnglish));
        QVERIFY(russian.size() > 400);
        QCOMPARE(english.size(), russian.size());
        for (int i = 0; i < russian.size(); ++i) {
            QCOMPARE(english[i].section, russian[i].section);
            QCOMPARE(english[i].key, russian[i].key);
        }

        QMap<QString, QObject*> owners;
        for (QObject* owner : program->windows()->templateSources())
            owners[owner->objectName()] = owner;
        QStringList stale;
        for (const QList<Entry>* file : {&russian, &english}) {
            for (const Entry& entry : *file) {
                QObject* owner = owners.value(entry.section);
                const QString rest = entry.key.mid(entry.section.size() + 1);
                const QString name = rest.section('.', 0, 0);
                const bool named = owner && entry.key.startsWith(entry.section + '.') &&
                                   (rest == "Caption" || componentOf(owner, name));
                if (!named || entry.value.isEmpty())
                    stale << entry.section + ": " + entry.key;
            }
        }
        QVERIFY2(stale.isEmpty(), qPrintable(stale.join('\n')));

        QTemporaryDir dir;
        LangTemplateWriter writer(dir.filePath(kLangFileTemplate));
        writeLanguageSections(writer, program->windows()->templateSources());
        QVERIFY(writer.save());
        const QList<Entry> written = entriesOf(dir.filePath(kLangFileTemplate));
        QStringList missing, extra;
        for (const Entry& entry : written)
            if (!russian.contains(entry))
                missing << entry.key + '=' + entry.value;
        for (const Entry& entry : russian)
            if (!written.contains(entry))
                extra << entry.key + '=' + entry.value;
        QVERIFY2(missing.isEmpty(), qPrintable("not in Russian.lng:\n" + missing.join('\n')));
        QVERIFY2(extra.isEmpty(), qPrintable("not written by the program:\n" + extra.join('\n')));
        QCOMPARE(written, russian);
    }

    // English in every window: no Russian word left in any text the files
    // cover; only data, marked as such, keeps its text.
    void englishLeavesNoRussianText() {
        Installation installation;
        auto program = installation.start();
        QVERIFY(program);
        choose(*program, kLangChoiceEnglish);

        QStringList left = russianTexts(programTexts(*program));
        QVERIFY2(left.isEmpty(), qPrintable("still Russian:\n" + left.join('\n')));

        QStringList marked;
        for (QWidget* window : windowsOf(*program)) {
            for (QObject* o : ownDescendants(window)) {
                if (!switchedOff(o, kLangItemsProperty) && !switchedOff(o, kLangCaptionProperty))
                    continue;
                const bool boundToData = dynamic_cast<const FieldBound*>(o) || qobject_cast<TDBTreeView*>(o);
                const QString id = window->objectName() + '/' + o->objectName();
                if (!boundToData && !kDataComponents.contains(id))
                    marked << id;
            }
        }
        QVERIFY2(marked.isEmpty(), qPrintable("kept out of language files: " + marked.join(", ")));

        // Some of what a builder reads.
        TFMain* main = program->mainWindow();
        QCOMPARE(main->findChild<QAction*>("N_Exit")->text(), QString("Exit"));
        QCOMPARE(main->findChild<QMenu*>("N_Smeta")->title(), QString("Estimates"));
        QCOMPARE(main->findChild<QAction*>("N_SWork")->text(), QString("In progress"));
        QCOMPARE(main->findChild<QAction*>("N_Work")->text(), QString("Works"));
        QCOMPARE(main->findChild<QMenu*>("N_HelpMenu")->title(), QString("Help"));
        QCOMPARE(main->findChild<QAction*>("N_Help")->text(), QString("Help contents"));
        TFSmeta* smeta = program->windows()->smeta();
        QCOMPARE(smeta->windowTitle(), QString("Estimate"));
        QCOMPARE(smeta->statusTexts(), QStringList({"New", "In progress", "Completed"}));
        QCOMPARE(find<QTabWidget>(smeta, "PGCont1")->tabText(1), QString("Works"));
    }

    // A hint that repeated its caption repeats the translated caption.
    void hintsFollowTranslatedCaptions() {
        Installation installation;
        auto program = installation.start();
        QVERIFY(program);
        TFMain* main = program->mainWindow();
        auto* add = main->findChild<QAction*>("aMainAdd");
        auto* button = main->findChild<QToolButton*>("B_Ins_Sm");
        QCOMPARE(add->toolTip(), QString("Добавить смету"));
        QCOMPARE(button->toolTip(), QString("Добавить смету"));

        choose(*program, kLangChoiceEnglish);
        QCOMPARE(add->text(), QString("Add estimate"));
        QCOMPARE(add->toolTip(), QString("Add estimate"));
        QCOMPARE(button->text(), QString("Add estimate"));
        QCOMPARE(button->toolTip(), QString("Add estimate"));
        auto* addMaterial = program->windows()->smeta()->findChild<QAction*>("aMatAdd");
        QCOMPARE(addMaterial->toolTip(), addMaterial->text());
        QVERIFY(!hasCyrillic(addMaterial->toolTip()));
        // A hint of its own keeps its own translation.
        QCOMPARE(main->findChild<QToolButton*>("BFind")->toolTip(), QString("Find estimates"));

        choose(*program, kLangChoiceRussian);
        QCOMPARE(add->toolTip(), QString("Добавить смету"));
        QCOMPARE(button->toolTip(), QString("Добавить смету"));
    }

    // Russian.lng changes nothing; after English it gives back every text as built.
    void russianRestoresBuiltTexts() {
        Installation installation;
        auto program = installation.start();
        QVERIFY(program);
        const Texts built = programTexts(*program);
        QVERIFY(built.size() > 500);

        const auto russian = LangFile::open(installation.db.folder(), kLangFileRussian);
        QVERIFY(russian);
        applyLanguage(windowsOf(*program), *russian);
        QStringList changed = differences(built, programTexts(*program));
        QVERIFY2(changed.isEmpty(), qPrintable("Russian.lng changed:\n" + changed.join('\n')));

        choose(*program, kLangChoiceEnglish);
        QVERIFY(differences(built, programTexts(*program)).size() > 400);
        choose(*program, kLangChoiceRussian);
        changed = differences(built, programTexts(*program));
        QVERIFY2(changed.isEmpty(), qPrintable("not as built:\n" + changed.join('\n')));
    }

    // Captions the windows give their dialogs when showing them, and the
    // labels of the books' fields, follow the language too.
    void captionsSetOnShowingFollowTheLanguage() {
        Installation installation;
        auto program = installation.start();
        QVERIFY(program);
        TFStore* store = program->windows()->store();
        choose(*program, kLangChoiceEnglish);
        store->setMode(TFStore::Mode::Materials);
        QCOMPARE(store->windowTitle(), QString("Materials"));
        store->setMode(TFStore::Mode::Tools);
        QCOMPARE(store->windowTitle(), QString("Tools"));
        store->setMode(TFStore::Mode::All);
        QCOMPARE(store->windowTitle(), QString("Stores"));
        // The books' columns are named texts of the reference-book window.
        auto* books = program->windows()->sprav()->findChild<DataGrid*>("G2");
        QCOMPARE(columnTitles(books), QStringList({"Customer", "Contacts", "Information"}));

        choose(*program, kLangChoiceRussian);
        store->setMode(TFStore::Mode::Materials);
        QCOMPARE(store->windowTitle(), QString("Материалы"));
        QCOMPARE(columnTitles(books), QStringList({"Заказчик", "Контакты", "Информация"}));
    }

    // The journal's layout keeps order, widths and visibility; the titles are
    // those of the language in force, whatever language the layout was saved in.
    void journalLayoutKeepsTheLanguagesTitles() {
        Installation installation;
        QStringList builtTitles;
        {
            auto program = installation.start();
            QVERIFY(program);
            TJournal* journal = program->windows()->journal();
            DataGrid* grid = journal->Grd1();
            builtTitles = columnTitles(grid);
            QCOMPARE(builtTitles.first(), QString("Статус"));

            choose(*program, kLangChoiceEnglish);
            const QStringList englishTitles = columnTitles(grid);
            QCOMPARE(englishTitles.first(), QString("Status"));
            QVERIFY(russianTexts({{"titles", englishTitles.join(' ')}}).isEmpty());

            QHeaderView* header = grid->horizontalHeader();
            const int sum = grid->columnOf("SUMMA");
            header->moveSection(header->visualIndex(sum), 0);
            header->resizeSection(grid->columnOf("ADDRESS"), 233);
            header->setSectionHidden(grid->columnOf("NEED"), true);
            journal->FormClose(); // saved with the English titles

            choose(*program, kLangChoiceRussian);
            header->moveSection(0, header->count() - 1);
            header->setSectionHidden(grid->columnOf("NEED"), false);
            journal->FormActivate();
            QCOMPARE(columnTitles(grid), builtTitles);
            QCOMPARE(header->logicalIndex(0), sum);
            QCOMPARE(header->sectionSize(grid->columnOf("ADDRESS")), 233);
            QVERIFY(header->isSectionHidden(grid->columnOf("NEED")));

            choose(*program, kLangChoiceEnglish);
            journal->FormActivate();
            QCOMPARE(columnTitles(grid), englishTitles);
            choose(*program, kLangChoiceRussian);
        }
        // The next run, in Russian, restores the layout saved in English.
        auto program = installation.start();
        QVERIFY(program);
        DataGrid* grid = program->windows()->journal()->Grd1();
        program->windows()->journal()->FormActivate();
        QCOMPARE(columnTitles(grid), builtTitles);
        QCOMPARE(grid->horizontalHeader()->logicalIndex(0), grid->columnOf("SUMMA"));
    }

    // The choice is remembered in the settings store and applied to every
    // window at the next start; choosing Russian again brings every text back.
    void choiceSurvivesRestart() {
        Installation installation;
        Texts built;
        {
            auto program = installation.start();
            QVERIFY(program);
            built = programTexts(*program);
            QCOMPARE(storedLanguage(Ini1()), QString());
            choose(*program, kLangChoiceEnglish);
            QCOMPARE(Ini1().value("LANG/LANGUAGE").toString(), kLangChoiceEnglish);
        }
        {
            auto program = installation.start();
            QVERIFY(program);
            QCOMPARE(program->windows()->cfg()->findChild<QComboBox*>("CB_Lang")->currentText(),
                     kLangChoiceEnglish);
            const QStringList left = russianTexts(programTexts(*program));
            QVERIFY2(left.isEmpty(), qPrintable("still Russian after the start:\n" + left.join('\n')));
            QCOMPARE(program->windows()->store()->windowTitle(), QString("Stores"));
            choose(*program, kLangChoiceRussian);
            QCOMPARE(storedLanguage(Ini1()), kLangChoiceRussian);
        }
        auto program = installation.start();
        QVERIFY(program);
        QCOMPARE(program->windows()->cfg()->findChild<QComboBox*>("CB_Lang")->currentText(),
                 kLangChoiceRussian);
        const QStringList changed = differences(built, programTexts(*program));
        QVERIFY2(changed.isEmpty(), qPrintable(changed.join('\n')));
        QCOMPARE(installation.prompts.texts(), QStringList());
    }
};

QTEST_MAIN(TestLangProgram)
#include "tst_langprogram.moc"
