/*
 * Checks FormPlacement, which keeps a window's placement in a QSettings section: it writes Left,
 * Top, Right, Bottom, Maximized and Saved when the window closes and applies them when a window
 * using the same section is shown. Each test opens an INI file in a temporary directory through
 * openStore, and init removes that file, so every test starts with no saved sections. Most tests
 * save with one window and restore with another, so only the stored values can carry the placement
 * over.
 */
#include "ui/widgets/formplacement.h"

#include <QCloseEvent>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace kalvero;

namespace {

// A window that refuses to close, as the main window does when "No" is answered.
class StubbornWindow : public QWidget {
protected:
    // Ignoring the close event makes close() return false, which refusedCloseSavesNothing relies
    // on.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }
};

} // namespace

class TestFormPlacement : public QObject {
    Q_OBJECT
private slots:
    void init();

    void savedByOneRestoredByAnother_data();
    void savedByOneRestoredByAnother();
    void maximizedKeepsNormalPosition();
    void offScreenPositionMovedToOrigin();
    void sectionNamesIgnoreCase();
    void nothingSavedNothingRestored();
    void refusedCloseSavesNothing();

private:
    // Each call opens a new QSettings on the same file, so a store opened after an earlier one is
    // destroyed reads what that one wrote.
    std::unique_ptr<QSettings> openStore() const {
        return std::make_unique<QSettings>(m_dir.filePath("kalvero.ini"), QSettings::IniFormat);
    }

    // Lives as long as the test object; only the INI file inside it is removed between tests.
    QTemporaryDir m_dir;
};

void TestFormPlacement::init() {
    QVERIFY(m_dir.isValid());
    QFile::remove(m_dir.filePath("kalvero.ini"));
}

void TestFormPlacement::savedByOneRestoredByAnother_data() {
    QTest::addColumn<bool>("resizable");
    QTest::newRow("sizeable border") << true;
    QTest::newRow("fixed border") << false;
}

void TestFormPlacement::savedByOneRestoredByAnother() {
    QFETCH(bool, resizable);
    const QRect placed(110, 70, 420, 310);
    const QSize designed(300, 200);
    {
        auto store = openStore();
        QWidget window;
        // A fixed-size window saves only its corner: Right and Bottom are written only for a
        // resizable one.
        if (!resizable)
            window.setFixedSize(placed.size());
        new FormPlacement(&window, *store, "Smeta");
        window.show();
        window.setGeometry(placed);
        window.close();

        QCOMPARE(store->value("Smeta/Left").toInt(), 110);
        QCOMPARE(store->value("Smeta/Top").toInt(), 70);
        QCOMPARE(store->contains("Smeta/Right"), resizable);
        QCOMPARE(store->contains("Smeta/Bottom"), resizable);
        if (resizable) {
            // Right and Bottom are the left edge plus width and the top edge plus height: 110 +
            // 420 = 530 and 70 + 310 = 380.
            QCOMPARE(store->value("Smeta/Right").toInt(), 530);
            QCOMPARE(store->value("Smeta/Bottom").toInt(), 380);
        }
        QCOMPARE(store->value("Smeta/Maximized").toBool(), false);
        QCOMPARE(store->value("Smeta/Saved").toBool(), true);
    }
    auto store = openStore();
    QWidget other;
    // The second window starts at a different size, 300 x 200, or at the same fixed size;
    // restoring must still give exactly the placed rect.
    if (resizable)
        other.resize(designed);
    else
        other.setFixedSize(placed.size());
    new FormPlacement(&other, *store, "Smeta");
    other.show();
    QCOMPARE(other.geometry(), placed);
}

void TestFormPlacement::maximizedKeepsNormalPosition() {
    auto store = openStore();
    {
        QWidget window;
        new FormPlacement(&window, *store, "Form");
        window.setGeometry(60, 50, 500, 400);
        // Maximizing after placing keeps 60, 50, 500 x 400 as the normal geometry, and that is
        // what gets saved, with Right = 60 + 500 = 560.
        window.showMaximized();
        window.close();
    }
    QCOMPARE(store->value("Form/Maximized").toBool(), true);
    QCOMPARE(store->value("Form/Left").toInt(), 60);
    QCOMPARE(store->value("Form/Right").toInt(), 560);

    QWidget other;
    new FormPlacement(&other, *store, "Form");
    other.show();
    // Restoring shows the window maximized again while keeping the saved normal rect underneath.
    QVERIFY(other.isMaximized());
    QCOMPARE(other.normalGeometry(), QRect(60, 50, 500, 400));
}

void TestFormPlacement::offScreenPositionMovedToOrigin() {
    auto store = openStore();
    store->beginGroup("Vib");
    // A 400 x 300 rect far off any screen: restoring keeps its size but moves it to the primary
    // screen's top-left corner.
    store->setValue("Left", -9000);
    store->setValue("Top", 12000);
    store->setValue("Right", -8600);
    store->setValue("Bottom", 12300);
    store->setValue("Maximized", false);
    store->setValue("Saved", true);
    store->endGroup();

    QWidget window;
    new FormPlacement(&window, *store, "Vib");
    window.show();
    QCOMPARE(window.pos(), QGuiApplication::primaryScreen()->geometry().topLeft());
    QCOMPARE(window.size(), QSize(400, 300));
}

// The store window has two keepers, "store" and "Store": one section.
void TestFormPlacement::sectionNamesIgnoreCase() {
    auto store = openStore();
    {
        QWidget window;
        new FormPlacement(&window, *store, "store");
        window.show();
        window.setGeometry(40, 30, 350, 250);
        window.close();
    }
    {
        QWidget window;
        new FormPlacement(&window, *store, "Store");
        window.show();
        QCOMPARE(window.geometry(), QRect(40, 30, 350, 250));
        window.setGeometry(45, 35, 360, 260);
        window.close();
    }
    // The second keeper found the existing lower-case section and wrote into it, so only one group
    // exists and it holds the later Left of 45.
    QCOMPARE(store->childGroups(), QStringList{"store"});
    QCOMPARE(store->value("store/Left").toInt(), 45);
    // findSection returns the stored spelling when a section matches regardless of case, and the
    // given name when none does.
    QCOMPARE(FormPlacement::findSection(*store, "STORE"), QString("store"));
    QCOMPARE(FormPlacement::findSection(*store, "EMater"), QString("EMater"));
}

void TestFormPlacement::nothingSavedNothingRestored() {
    auto store = openStore();
    QWidget window;
    window.setGeometry(20, 25, 330, 220);
    FormPlacement placement(&window, *store, "EWork");
    // With nothing saved, restore() reports false and leaves the window where it was.
    QVERIFY(!placement.restore());
    QCOMPARE(window.geometry(), QRect(20, 25, 330, 220));
}

void TestFormPlacement::refusedCloseSavesNothing() {
    auto store = openStore();
    StubbornWindow window;
    new FormPlacement(&window, *store, "Form");
    window.show();
    QVERIFY(!window.close());
    // A refused close writes nothing, not even the Saved flag.
    QVERIFY(!store->contains("Form/Saved"));
}

QTEST_MAIN(TestFormPlacement)
#include "tst_formplacement.moc"
