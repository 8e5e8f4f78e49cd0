// Applying language files to windows and writing the language template,
// on a small window built like the program's (components named as designed).

#include "scriptedprompts.h"
#include "ui/settings/inilangwidgets.h"

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStringEncoder>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>

using namespace kalvero;

// A window of its own that happens to have the main window as parent.
class TFChild : public QDialog {
    Q_OBJECT
public:
    using QDialog::QDialog;
};

// Stands for the pop-up panel form, which publishes its dialog title as "caption".
class CaptionPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    using QWidget::QWidget;
    // Both accessors sit behind the QString "caption" property, the only way the language code
    // reaches this panel: the template is expected to write FMain.SFDates.Caption from it, and a
    // SFDates.Caption key is expected to replace it.
    QString caption() const { return m_caption; }
    void setCaption(const QString& caption) { m_caption = caption; }

private:
    QString m_caption;
};

namespace {

// Builds a T from the forwarded arguments (text and parent, or parent alone) and names it before
// returning, since every language key finds its component by objectName. With no parent argument,
// as for the tab pages, the object is owned by whoever takes it, here addTab.
template <class T, class... Args> T* named(const QString& name, Args&&... args) {
    auto* object = new T(std::forward<Args>(args)...);
    object->setObjectName(name);
    return object;
}

// The main window of the tests with every kind of component the files handle.
struct MainWindow {
    // Owns the whole tree. Every other member is a plain pointer to a child that Qt deletes with
    // this window.
    std::unique_ptr<QWidget> window;
    QMenu* fileMenu;
    QAction *open, *separator, *exit, *add;
    // Labels whose text is ordinary, equal to the label's own name, a dash, empty, or a number
    // with a hint. The template test expects a line only for Label1's caption; none of the other
    // four captions, nor outSum's hint, is written.
    QLabel *search, *selfNamed, *dash, *empty, *out;
    QPushButton* post;
    QToolButton* addButton;
    QPlainTextEdit* memo;
    QComboBox *state, *languages;
    QTreeWidget* tree;
    QTableView* grid;
    QStandardItemModel* gridModel;
    QTabWidget* pages;
    QGroupBox* bank;
    CaptionPanel* dates;
    TFChild* child;
    QPushButton* childPost;

    // The creation order here is the sibling order the template test expects its lines in. Moving
    // a component moves its line in the expected FMain section.
    MainWindow() {
        window = std::make_unique<QWidget>();
        QWidget* w = window.get();
        w->setObjectName("FMain");
        w->setWindowTitle("Сметы");
        auto* layout = new QVBoxLayout(w);

        auto* menuBar = named<QMenuBar>("MainMenu1", w);
        // The menu bar is a child of w, and the menu a child of the bar. Its title keeps the "&"
        // mnemonic, which templates write as it stands.
        fileMenu = named<QMenu>("N_File", "&Файл", menuBar);
        menuBar->addMenu(fileMenu);
        // addAction gives the action no object name, so it is named right after. The menu owns the
        // action.
        open = fileMenu->addAction("Открыть...");
        open->setObjectName("N_Open");
        open->setToolTip("Открыть журнал");
        // Named only so a file can address it. The "excluded list and separator" row expects
        // N_Sep1.Caption to change nothing.
        separator = fileMenu->addSeparator();
        separator->setObjectName("N_Sep1");
        exit = fileMenu->addAction("&Выход");
        exit->setObjectName("N_Exit");

        search = named<QLabel>("Label1", "Поиск", w);
        selfNamed = named<QLabel>("L_Self", "L_Self", w);
        dash = named<QLabel>("L_Dash", "-", w);
        empty = named<QLabel>("L_Empty", "", w);
        out = named<QLabel>("outSum", "125.00", w);
        out->setToolTip("Сумма сметы");
        post = named<QPushButton>("B_Post", "Записать", w);
        post->setToolTip("Записать изменения");
        add = named<QAction>("aMainAdd", "Добавить", w);
        addButton = named<QToolButton>("B_Ins_Sm", w);
        // A tool button with a default action takes its text and tooltip from the action and
        // follows later changes. The hints row expects B_Ins_Sm.Hint to change through
        // aMainAdd.Hint alone.
        addButton->setDefaultAction(add);
        // Three lines, addressed one by one as M_Note.Lines[0..2].
        memo = named<QPlainTextEdit>("M_Note", "Первая\nВторая\nТретья", w);

        state = named<QComboBox>("CB_State", w);
        state->addItems({"Новая", "Рабочая", "Завершена"});
        languages = named<QComboBox>("CB_Lang", w);
        languages->addItems({"Русский", "English"});
        // The property set to false keeps the items out of both directions. No CB_Lang line is
        // expected in the template, and CB_Lang.Items keys change nothing.
        languages->setProperty(kLangItemsProperty, false);

        // Nodes are numbered depth-first in display order: Объекты 0, Дома 1, Крыши 2, Дачи 3,
        // Архив 4. TV_Razdel.Items[i] uses that numbering.
        tree = named<QTreeWidget>("TV_Razdel", w);
        auto* objects = new QTreeWidgetItem(tree, {"Объекты"});
        auto* houses = new QTreeWidgetItem(objects, {"Дома"});
        new QTreeWidgetItem(houses, {"Крыши"});
        new QTreeWidgetItem(objects, {"Дачи"});
        new QTreeWidgetItem(tree, {"Архив"});

        grid = named<QTableView>("Grd1", w);
        // Two rows and three columns, parented to the grid. Only the horizontal header labels are
        // addressed, as Grd1.columns[0..2].
        gridModel = new QStandardItemModel(2, 3, grid);
        gridModel->setHorizontalHeaderLabels({"Номер", "Заказчик", "Сумма"});
        grid->setModel(gridModel);

        pages = named<QTabWidget>("PageControl1", w);
        // The pages are created without a parent; addTab reparents them into the tab widget. The
        // group box sits in page 0 so that it is reached inside a page.
        pages->addTab(named<QWidget>("TabSheet1"), "Реквизиты");
        pages->addTab(named<QWidget>("TabSheet2"), "Валюты");
        bank = named<QGroupBox>("GB_Bank", "Банк", pages->widget(0));

        dates = named<CaptionPanel>("SFDates", w);
        dates->setCaption("Диапазон дат");

        // Its class is "T" followed by its object name, which marks it as a nested window. Its
        // button shares the name B_Post with the main window's, and the nested-window row expects
        // only the main one to change.
        child = named<TFChild>("FChild", w);
        childPost = named<QPushButton>("B_Post", "Записать", child);

        // Layout placement only; every widget already has w as parent, so the sibling order set
        // above is kept.
        for (QWidget* control :
             std::initializer_list<QWidget*>{search, selfNamed, dash, empty, out, post, addButton, memo,
                                             state, languages, tree, grid, pages, dates})
            layout->addWidget(control);
    }

    // Every text a language file may change, by component and property.
    QMap<QString, QString> texts() const {
        // Keys follow the language file's keys without the "FMain." prefix. Comparing the whole
        // map checks that every text a row does not name stays as built.
        QMap<QString, QString> t;
        t["Caption"] = window->windowTitle();
        t["N_File.Caption"] = fileMenu->title();
        t["N_Open.Caption"] = open->text();
        t["N_Open.Hint"] = open->toolTip();
        // Read so a key aimed at the separator would show up as a change.
        t["N_Sep1.Caption"] = separator->text();
        t["N_Exit.Caption"] = exit->text();
        t["aMainAdd.Caption"] = add->text();
        t["aMainAdd.Hint"] = add->toolTip();
        // Comes from the default action, not from a tooltip of the button's own.
        t["B_Ins_Sm.Hint"] = addButton->toolTip();
        for (QLabel* label : {search, selfNamed, dash, empty, out})
            t[label->objectName() + ".Caption"] = label->text();
        t["outSum.Hint"] = out->toolTip();
        t["B_Post.Caption"] = post->text();
        t["B_Post.Hint"] = post->toolTip();
        t["M_Note.Text"] = memo->toPlainText();
        for (int i = 0; i < state->count(); ++i)
            t[QString("CB_State.Items[%1]").arg(i)] = state->itemText(i);
        for (int i = 0; i < languages->count(); ++i)
            t[QString("CB_Lang.Items[%1]").arg(i)] = languages->itemText(i);
        // The iterator walks pre-order, the same depth-first numbering the file's TV_Razdel.Items
        // indices use.
        QTreeWidgetItemIterator node(tree);
        for (int i = 0; *node; ++node, ++i)
            t[QString("TV_Razdel.Items[%1]").arg(i)] = (*node)->text(0);
        for (int i = 0; i < gridModel->columnCount(); ++i)
            t[QString("Grd1.columns[%1]").arg(i)] = gridModel->headerData(i, Qt::Horizontal).toString();
        t["TabSheet1.Caption"] = pages->tabText(0);
        t["TabSheet2.Caption"] = pages->tabText(1);
        t["TabSheet1.Hint"] = pages->tabToolTip(0);
        t["GB_Bank.Caption"] = bank->title();
        t["SFDates.Caption"] = dates->caption();
        t["FChild.Caption"] = child->windowTitle();
        t["FChild.B_Post.Caption"] = childPost->text();
        return t;
    }
};

// On a failed open, QVERIFY records the failure and returns from this helper only; the calling
// test goes on.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QString readText(const QString& path) {
    QFile file(path);
    // Returns an empty string when the file cannot be opened. The Cyrillic comparisons below hold
    // only if the template is written in UTF-8.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The key lines of one section of a profile file, in file order.
QStringList sectionLines(const QString& text, const QString& section) {
    QStringList lines;
    bool inside = false;
    // Splitting on "\r\n" expects CR LF line ends in the template. A header sets inside only when
    // it is exactly [section], a later header ends it, and lines before any header are ignored.
    for (const QString& line : text.split("\r\n", Qt::SkipEmptyParts)) {
        if (line.startsWith('['))
            inside = line == '[' + section + ']';
        else if (inside)
            lines << line;
    }
    return lines;
}

} // namespace

class TestLangWidgets : public QObject {
    Q_OBJECT

private slots:
    // Covers three cases: no English file in an empty folder, so chooseLanguage may give nothing;
    // an empty file; and a file whose only section is another window's, where even an FMain key is
    // ignored because it sits outside [FMain].
    void missingOrForeignFileChangesNothing() {
        MainWindow main;
        const auto before = main.texts();
        QTemporaryDir dir;
        std::optional<LangFile> current;
        if (const LangFile* file = chooseLanguage("English", dir.path(), current))
            applyLanguage({main.window.get()}, *file);
        applyLanguage({main.window.get()}, LangFile::fromBytes(""));
        applyLanguage({main.window.get()},
                      LangFile::fromBytes("[FCfg]\nFCfg.Caption=Settings\nFMain.N_Exit.Caption=Exit\n"));
        QCOMPARE(main.texts(), before);
    }

    // Each row gives a file's bytes and the texts it should change, as "key=value" over texts();
    // every other text must stay as built.
    void apply_data() {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("changes"); // "text=new value" of texts()

        QTest::newRow("one menu caption")
            << QByteArray("[FMain]\nFMain.N_Exit.Caption=Exit\n") << QStringList{"N_Exit.Caption=Exit"};
        QTest::newRow("window caption and title")
            << QByteArray("[FMain]\nFMain.Caption=Estimates\nFMain.N_File.Caption=&File\n")
            << QStringList{"Caption=Estimates", "N_File.Caption=&File"};
        QTest::newRow("memo sentinel and empty line")
            << QByteArray("[FMain]\nFMain.M_Note.Lines[0]=fsdef\nFMain.M_Note.Lines[1]=\n"
                          "FMain.M_Note.Lines[2]=Third\n")
            << QStringList{"M_Note.Text=Первая\n\nThird"};
        // Index 3 is one past each three-entry list, -1 is negative, and 99999999999 does not fit
        // an int. All are ignored, and only the valid Items[1] applies.
        QTest::newRow("indices out of range")
            << QByteArray(
                   "[FMain]\nFMain.CB_State.Items[3]=X\nFMain.CB_State.Items[-1]=X\n"
                   "FMain.CB_State.Items[99999999999]=X\nFMain.M_Note.Lines[3]=X\n"
                   "FMain.TV_Razdel.Items[5]=X\nFMain.Grd1.columns[3]=X\nFMain.CB_State.Items[1]=In work\n")
            << QStringList{"CB_State.Items[1]=In work"};
        // Section names, component names and the Lines/Items/columns words all match regardless of
        // case.
        QTest::newRow("keys without regard to case")
            << QByteArray("[fmain]\nfmain.m_note.LINES[0]=One\nFMAIN.CB_STATE.items[2]=Finished\n"
                          "fmain.n_exit.caption=Exit\nFMain.Grd1.COLUMNS[1]=Customer\n")
            << QStringList{"M_Note.Text=One\nВторая\nТретья", "CB_State.Items[2]=Finished",
                           "N_Exit.Caption=Exit", "Grd1.columns[1]=Customer"};
        QTest::newRow("tree nodes in display order")
            << QByteArray("[FMain]\nFMain.TV_Razdel.Items[0]=Objects\nFMain.TV_Razdel.Items[1]=Houses\n"
                          "FMain.TV_Razdel.Items[2]=Roofs\nFMain.TV_Razdel.Items[3]=Cottages\n"
                          "FMain.TV_Razdel.Items[4]=Archive\n")
            << QStringList{"TV_Razdel.Items[0]=Objects", "TV_Razdel.Items[1]=Houses",
                           "TV_Razdel.Items[2]=Roofs", "TV_Razdel.Items[3]=Cottages",
                           "TV_Razdel.Items[4]=Archive"};
        QTest::newRow("columns, pages, boxes, panels")
            << QByteArray("[FMain]\nFMain.Grd1.columns[0]=No.\nFMain.Grd1.columns[2]=Sum\n"
                          "FMain.TabSheet2.Caption=Currencies\nFMain.TabSheet1.Hint=Company\n"
                          "FMain.GB_Bank.Caption=Bank\nFMain.SFDates.Caption=Dates\n")
            << QStringList{"Grd1.columns[0]=No.",    "Grd1.columns[2]=Sum",  "TabSheet2.Caption=Currencies",
                           "TabSheet1.Hint=Company", "GB_Bank.Caption=Bank", "SFDates.Caption=Dates"};
        QTest::newRow("hints")
            << QByteArray("[FMain]\nFMain.B_Post.Hint=Save changes\nFMain.N_Open.Hint=Open the journal\n"
                          "FMain.aMainAdd.Hint=New estimate\nFMain.outSum.Hint=Total\n")
            << QStringList{"B_Post.Hint=Save changes", "N_Open.Hint=Open the journal",
                           "aMainAdd.Hint=New estimate", "B_Ins_Sm.Hint=New estimate", "outSum.Hint=Total"};
        // Unlike a memo line, an empty value leaves captions, items, columns, nodes and hints as
        // they are.
        QTest::newRow("empty values keep texts")
            << QByteArray("[FMain]\nFMain.Caption=\nFMain.N_Exit.Caption=\nFMain.CB_State.Items[0]=\n"
                          "FMain.Grd1.columns[0]=\nFMain.TV_Razdel.Items[0]=\nFMain.B_Post.Hint=\n")
            << QStringList{};
        QTest::newRow("excluded list and separator")
            << QByteArray("[FMain]\nFMain.CB_Lang.Items[0]=Russian\nFMain.N_Sep1.Caption=Oops\n")
            << QStringList{};
        QTest::newRow("nested window keeps its texts")
            << QByteArray("[FMain]\nFMain.B_Post.Caption=Save\nFMain.FChild.Caption=Child\n")
            << QStringList{"B_Post.Caption=Save"};
        // "[FMain" has no closing bracket and opens no section, so the first N_Exit line is not
        // applied. Then "=", "===", control bytes and a key with no "=" are skipped around the
        // good line.
        QTest::newRow("junk lines around good ones")
            << QByteArray("garbage\n[FMain\nFMain.N_Exit.Caption=Bad\n[FMain]\n=\n===\n\x01\x02[\n"
                          "FMain.N_Exit.Caption=Exit\nFMain.Label1.Caption\n")
            << QStringList{"N_Exit.Caption=Exit"};
        // Encoded as Windows-1251 with CR LF ends; the Cyrillic caption is expected to come back
        // intact.
        QStringEncoder cp1251("Windows-1251");
        QTest::newRow("windows-1251 file")
            << QByteArray(cp1251.encode(QString("[FMain]\r\nFMain.N_Exit.Caption=Выйти из программы\r\n")))
            << QStringList{"N_Exit.Caption=Выйти из программы"};
    }

    // Builds the expected map by patching texts(). QVERIFY2 first checks that every change names
    // an existing key, so a mistyped row fails rather than passing vacuously.
    void apply() {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, changes);
        MainWindow main;
        auto expected = main.texts();
        for (const QString& change : changes) {
            const qsizetype eq = change.indexOf('=');
            QVERIFY2(expected.contains(change.left(eq)), qPrintable(change));
            expected[change.left(eq)] = change.mid(eq + 1);
        }
        QTemporaryDir dir;
        writeBytes(dir.filePath(kLangFileEnglish), content);
        std::optional<LangFile> current;
        // The file is written as the English file in a fresh folder and picked the way the
        // settings window picks it; current starts empty.
        const LangFile* file = chooseLanguage("English", dir.path(), current);
        QVERIFY(file);
        applyLanguage({main.window.get()}, *file);
        QCOMPARE(main.texts(), expected);
    }

    // A final line break starts no line of its own, and is kept.
    void memoFinalLineBreak() {
        MainWindow main;
        main.memo->setPlainText("Первая\nВторая\n");
        applyLanguage(main.window.get(), LangFile::fromBytes("[FMain]\nFMain.M_Note.Lines[1]=Second\n"
                                                             "FMain.M_Note.Lines[2]=Third\n"));
        QCOMPARE(main.memo->toPlainText(), QString("Первая\nSecond\n"));
    }

    // The memo's second line equals the memo's name. Only Lines[0] is expected, so nothing from
    // that line on is written.
    void templateKeys() {
        MainWindow main;
        main.memo->setPlainText("Первая\nM_Note\nпосле имени");
        QObject dataModule;
        dataModule.setObjectName("FData");
        // A data module: a plain object holding a nameless-text child and one action. Only the
        // action yields a line, in a section named after the module.
        named<QObject>("Q_Smeta", &dataModule);
        named<QAction>("aRefresh", "Обновить", &dataModule);
        QTemporaryDir dir;
        QVERIFY(writeLanguageTemplate(dir.path(), {main.window.get(), &dataModule}));
        const QString text = readText(dir.filePath(kLangFileTemplate));

        // No lines are expected for hints equal to their captions, CB_Lang, the separator, the
        // other labels or outSum's hint, or the nested FChild and its button.
        QCOMPARE(sectionLines(text, "FMain"), QStringList({
                                                  "FMain.Caption=Сметы",
                                                  "FMain.N_File.Caption=&Файл",
                                                  "FMain.N_Open.Caption=Открыть...",
                                                  "FMain.N_Open.Hint=Открыть журнал",
                                                  "FMain.N_Exit.Caption=&Выход",
                                                  "FMain.Label1.Caption=Поиск",
                                                  "FMain.B_Post.Caption=Записать",
                                                  "FMain.B_Post.Hint=Записать изменения",
                                                  "FMain.aMainAdd.Caption=Добавить",
                                                  "FMain.B_Ins_Sm.Caption=Добавить",
                                                  "FMain.M_Note.Lines[0]=Первая",
                                                  "FMain.CB_State.Items[0]=Новая",
                                                  "FMain.CB_State.Items[1]=Рабочая",
                                                  "FMain.CB_State.Items[2]=Завершена",
                                                  "FMain.TV_Razdel.Items[0]=Объекты",
                                                  "FMain.TV_Razdel.Items[1]=Дома",
                                                  "FMain.TV_Razdel.Items[2]=Крыши",
                                                  "FMain.TV_Razdel.Items[3]=Дачи",
                                                  "FMain.TV_Razdel.Items[4]=Архив",
                                                  "FMain.Grd1.columns[0]=Номер",
                                                  "FMain.Grd1.columns[1]=Заказчик",
                                                  "FMain.Grd1.columns[2]=Сумма",
                                                  // Qt raises the current page to the end of its siblings.
                                                  "FMain.TabSheet2.Caption=Валюты",
                                                  "FMain.TabSheet1.Caption=Реквизиты",
                                                  "FMain.GB_Bank.Caption=Банк",
                                                  "FMain.SFDates.Caption=Диапазон дат",
                                              }));
        QCOMPARE(sectionLines(text, "FData"), QStringList{"FData.aRefresh.Caption=Обновить"});
    }

    // The file starts with an old N_Exit value, a key this window does not produce, and another
    // section. Writing twice must give the same file both times.
    void templateTwiceKeepsOtherKeys() {
        QTemporaryDir dir;
        const QString path = dir.filePath(kLangFileTemplate);
        writeBytes(path, "[FMain]\r\nFMain.N_Exit.Caption=Old\r\nFMain.Extra.Caption=Keep\r\n"
                         "[Other]\r\nOther.Key=1\r\n");
        MainWindow main;
        QVERIFY(writeLanguageTemplate(dir.path(), {main.window.get()}));
        const QString first = readText(path);
        QVERIFY(writeLanguageTemplate(dir.path(), {main.window.get()}));
        const QString second = readText(path);
        QCOMPARE(second, first);

        QStringList lines = sectionLines(second, "FMain");
        QCOMPARE(lines.filter("FMain.N_Exit.Caption=").size(), 1);
        QVERIFY(lines.contains("FMain.N_Exit.Caption=&Выход"));
        // The keys already in the file stay first and in their order, with N_Exit's value replaced
        // by the built text.
        QCOMPARE(lines.mid(0, 2), QStringList({"FMain.N_Exit.Caption=&Выход", "FMain.Extra.Caption=Keep"}));
        // removeDuplicates returns how many lines it dropped, so 0 means no key was written twice.
        QCOMPARE(lines.removeDuplicates(), 0);
        QCOMPARE(sectionLines(second, "Other"), QStringList{"Other.Key=1"});
    }

    // What the template holds, applied to a window with the built-in texts,
    // gives back the texts the template was written from.
    void templateRoundTrip() {
        // Ten keys change the translated window. aMainAdd.Hint=New differs from its caption, so it
        // must be written as a hint key of its own to survive the trip.
        MainWindow translated;
        applyLanguage({translated.window.get()},
                      LangFile::fromBytes("[FMain]\nFMain.Caption=Estimates\nFMain.N_Exit.Caption=E&xit\n"
                                          "FMain.B_Post.Hint=Save\nFMain.M_Note.Lines[1]=Second\n"
                                          "FMain.CB_State.Items[1]=In work\nFMain.TV_Razdel.Items[2]=Roofs\n"
                                          "FMain.Grd1.columns[2]=Sum\nFMain.TabSheet2.Caption=Currencies\n"
                                          "FMain.SFDates.Caption=Dates\nFMain.aMainAdd.Hint=New\n"));
        QTemporaryDir dir;
        QVERIFY(writeLanguageTemplate(dir.path(), {translated.window.get()}));

        MainWindow fresh;
        const auto file = LangFile::open(dir.path(), kLangFileTemplate);
        QVERIFY(file);
        applyLanguage({fresh.window.get()}, *file);
        QCOMPARE(fresh.texts(), translated.texts());
    }

    // A hint that repeats its caption has no key of its own in the template;
    // it follows the caption a file gives. A hint of its own stays until its key.
    void hintFollowsCaption() {
        // Three extra components: a button whose hint equals its caption, an action with a hint of
        // its own, and an action whose hint repeats a caption with "&" and dots.
        MainWindow main;
        QWidget* w = main.window.get();
        auto* same = named<QPushButton>("B_Same", "Выбрать", w);
        same->setToolTip("Выбрать");
        auto* own = named<QAction>("aOwn", "Рассчитать", w);
        own->setToolTip("Рассчитать смету");
        auto* dots = named<QAction>("aDots", "&Удалить...", w);
        dots->setToolTip("&Удалить...");

        QTemporaryDir dir;
        QVERIFY(writeLanguageTemplate(dir.path(), {w}));
        const QStringList written = sectionLines(readText(dir.filePath(kLangFileTemplate)), "FMain");
        // aMainAdd's and N_Exit's hints are the actions' default tooltips, their text without "&",
        // and B_Ins_Sm takes aMainAdd's. None has a key of its own.
        for (const char* key : {"FMain.aMainAdd.Hint", "FMain.B_Ins_Sm.Hint", "FMain.N_Exit.Hint"})
            QVERIFY2(written.filter(QString(key) + '=').isEmpty(), key);

        applyLanguage(w,
                      LangFile::fromBytes("[FMain]\nFMain.aMainAdd.Caption=Add\nFMain.B_Same.Caption=Select\n"
                                          "FMain.aOwn.Caption=Calculate\nFMain.aDots.Caption=&Delete...\n"
                                          "FMain.N_Exit.Caption=E&xit\nFMain.B_Post.Caption=Save\n"));
        // Captions only: hints equal to their captions follow them ("E&xit" gives the hint
        // "Exit"). The own hint and B_Post's differing hint stay Russian.
        QCOMPARE(main.add->toolTip(), QString("Add"));
        QCOMPARE(main.addButton->toolTip(), QString("Add"));
        QCOMPARE(same->toolTip(), QString("Select"));
        QCOMPARE(dots->toolTip(), QString("&Delete..."));
        QCOMPARE(main.exit->toolTip(), QString("Exit"));
        QCOMPARE(own->toolTip(), QString("Рассчитать смету"));
        QCOMPARE(main.post->toolTip(), QString("Записать изменения"));

        // A hint key wins; a caption left as it is leaves its hint too.
        applyLanguage(w,
                      LangFile::fromBytes("[FMain]\nFMain.aMainAdd.Caption=Add estimate\n"
                                          "FMain.aMainAdd.Hint=New estimate\nFMain.B_Same.Caption=Select\n"));
        // Both keys in one file: the hint key wins over the caption, and the button follows its
        // action.
        QCOMPARE(main.add->toolTip(), QString("New estimate"));
        QCOMPARE(main.addButton->toolTip(), QString("New estimate"));
        QCOMPARE(same->toolTip(), QString("Select"));
    }

    // A label showing data keeps its text and is not written; its hint is interface text.
    void dataCaptionKeptOut() {
        // The property set to false removes only the caption from both the template and applying;
        // the hint is still written and translated.
        MainWindow main;
        main.search->setProperty(kLangCaptionProperty, false);
        main.search->setToolTip("Строка поиска");
        QTemporaryDir dir;
        QVERIFY(writeLanguageTemplate(dir.path(), {main.window.get()}));
        const QStringList written = sectionLines(readText(dir.filePath(kLangFileTemplate)), "FMain");
        QVERIFY(written.filter("FMain.Label1.Caption=").isEmpty());
        QVERIFY(written.contains("FMain.Label1.Hint=Строка поиска"));

        applyLanguage(
            main.window.get(),
            LangFile::fromBytes("[FMain]\nFMain.Label1.Caption=Search\nFMain.Label1.Hint=Search line\n"));
        QCOMPARE(main.search->text(), QString("Поиск"));
        QCOMPARE(main.search->toolTip(), QString("Search line"));
    }

    // A text a window shows only at times is written and translated like a caption.
    void textShownAtTimes() {
        MainWindow main;
        // A text shown only at times, held as a named object under the window, with a leading
        // space that must survive.
        auto* add = new LangText("T_Add", " Добавить", main.window.get());
        QTemporaryDir dir;
        QVERIFY(writeLanguageTemplate(dir.path(), {main.window.get()}));
        // The value is expected in double quotes so its leading space is kept. Applying strips the
        // quotes: " Add".
        QVERIFY(sectionLines(readText(dir.filePath(kLangFileTemplate)), "FMain")
                    .contains("FMain.T_Add.Caption=\" Добавить\""));
        applyLanguage(main.window.get(), LangFile::fromBytes("[FMain]\nFMain.T_Add.Caption=\" Add\"\n"));
        QCOMPARE(add->caption(), QString(" Add"));
    }

    // The target folder does not exist, so writing must fail and report one error prompt. The
    // prompt names the full Custom.lng path in native separators, then a line break.
    void templateFailureReported() {
        ScriptedPrompts prompts;
        MainWindow main;
        QTemporaryDir dir;
        const QString folder = dir.filePath("missing");
        QVERIFY(!writeLanguageTemplate(folder, {main.window.get()}));
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown.at(0).kind, MsgKind::Error);
        QVERIFY(prompts.shown.at(0).text.startsWith("Не удалось записать файл " +
                                                    QDir::toNativeSeparators(folder + "/Custom.lng") + "\n"));
    }
};

// QTEST_MAIN creates the application object the widgets need before running each private slot as a
// test.
QTEST_MAIN(TestLangWidgets)
#include "tst_langwidgets.moc"
