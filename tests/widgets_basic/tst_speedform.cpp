/*
 * Checks TSpeedForm, a widget kept on an owner whose scroll-area panel moves onto a TTaskBarForm
 * window, parented to the owner, for each showing and back onto the speed form when that window
 * closes. ShowModal runs that window modally and returns its modal result: 1 when a button or
 * setModalResult sets 1, 2 for cancel, reject, the close box or Escape, and -1 when a showing is
 * already under way. showModalAnd queues the test's actions with a zero timer so they run inside
 * ShowModal's loop. After a showing ends, form() is null. init builds the owner and speed form
 * anew for each test, and cleanup deletes the owner.
 */
#include "scriptedprompts.h"
#include "ui/widgets/speedform.h"

#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace kalvero;

// Runs `whileShown` inside the modal showing, then returns ShowModal's result.
static int showModalAnd(TSpeedForm* speedForm, std::function<void()> whileShown) {
    // The zero delay runs the actions only once ShowModal's event loop is running; with the speed
    // form as context, they are dropped if it is gone first.
    QTimer::singleShot(0, speedForm, whileShown);
    return speedForm->ShowModal();
}

class TestSpeedForm : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void clientSizeFollowsSize_data();
    void clientSizeFollowsSize();
    void userResizeKeptForNextShowing();
    void closingWays_data();
    void closingWays();
    void resultButtonClosesAfterHandlerWithMessage();
    void handlerMayKeepDialogOpen();
    void secondShowModalWhileShowing();
    void controlsStayOnOwnerBetweenShowings();
    void closeQueryCanRefuse();
    void destroyedWhileShowing();

private:
    QWidget* m_owner = nullptr;
    TSpeedForm* m_speedForm = nullptr;
};

void TestSpeedForm::init() {
    m_owner = new QWidget;
    m_owner->setObjectName("FSprav");
    m_owner->resize(800, 600);
    m_speedForm = new TSpeedForm(m_owner);
    m_speedForm->setObjectName("SF_Add");
    m_speedForm->setCaption("Добавить");
    m_owner->show();
}

void TestSpeedForm::cleanup() {
    delete m_owner;
    m_owner = nullptr;
}

void TestSpeedForm::clientSizeFollowsSize_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QSize>("client");
    // A width or height of 0 keeps the designed 200 x 150; the client area is 8 pixels narrower
    // and 27 lower than the set size, so 600 x 210 gives 592 x 183.
    QTest::newRow("designed 200 x 150") << 0 << 0 << QSize(192, 123);
    QTest::newRow("reference book 600 x 210") << 600 << 210 << QSize(592, 183);
}

void TestSpeedForm::clientSizeFollowsSize() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QSize, client);
    if (width)
        m_speedForm->setWidth(width);
    if (height)
        m_speedForm->setHeight(height);
    QCOMPARE(QSize(m_speedForm->clientWidth(), m_speedForm->clientHeight()), client);

    QSize shownSize, panelSize;
    QString title, name;
    bool parentIsOwner = false;
    // Everything is read during the showing, because once ShowModal returns the form is gone.
    const int result = showModalAnd(m_speedForm, [&] {
        TTaskBarForm* form = m_speedForm->form();
        shownSize = form->size();
        panelSize = m_speedForm->scrollArea()->size();
        title = form->windowTitle();
        name = form->objectName();
        // The shown window must be a child of the owner, and the panel's window must be that shown
        // form.
        parentIsOwner = form->parentWidget() == m_owner && m_speedForm->scrollArea()->window() == form;
        form->reject();
    });
    // reject() ends the showing with result 2, the same as cancel.
    QCOMPARE(result, 2);
    QCOMPARE(shownSize, client);
    QCOMPARE(panelSize, client);
    QCOMPARE(title, QString("Добавить"));
    QCOMPARE(name, QString("SF_Add"));
    QVERIFY(parentIsOwner);
    QCOMPARE(m_speedForm->form(), nullptr);
    QCOMPARE(m_speedForm->scrollArea()->parentWidget(), m_speedForm);
    // Back on the speed form, the panel sits at (4, 23) with the client size.
    QCOMPARE(m_speedForm->scrollArea()->geometry(), QRect(QPoint(4, 23), client));
}

void TestSpeedForm::userResizeKeptForNextShowing() {
    m_speedForm->setBorderStyle(TSpeedForm::bsSizeable);
    m_speedForm->setWidth(600);
    m_speedForm->setHeight(210);
    QPointer<TTaskBarForm> firstForm;
    showModalAnd(m_speedForm, [&] {
        firstForm = m_speedForm->form();
        // A user resize of the shown window to 700 x 300 is written back as a speed-form size of
        // 708 x 327, adding the same 8 and 27 pixels, so the next showing opens at 700 x 300.
        firstForm->resize(700, 300);
        firstForm->close();
    });
    QCOMPARE(m_speedForm->size(), QSize(708, 327));
    // Each showing builds a new form, and the first one is deleted once closed.
    QVERIFY(firstForm.isNull());

    QSize secondSize;
    TTaskBarForm* secondForm = nullptr;
    showModalAnd(m_speedForm, [&] {
        secondForm = m_speedForm->form();
        secondSize = secondForm->size();
        secondForm->close();
    });
    QCOMPARE(secondSize, QSize(700, 300));
    QVERIFY(secondForm != nullptr);
}

void TestSpeedForm::closingWays_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("result");
    // Each way of ending a showing and the result ShowModal must return; "Close" calls the speed
    // form's own Close() during the modal showing.
    QTest::newRow("close box") << "close" << 2;
    QTest::newRow("Escape") << "escape" << 2;
    QTest::newRow("button with cancel result") << "cancel" << 2;
    QTest::newRow("button with OK result") << "ok" << 1;
    QTest::newRow("owner sets the result") << "result" << 1;
    QTest::newRow("Close while modal") << "Close" << 2;
}

void TestSpeedForm::closingWays() {
    QFETCH(QString, way);
    QFETCH(int, result);
    auto* ok = new QPushButton("Выбрать", m_speedForm->panel());
    ok->setObjectName("B_Post");
    // The static setModalResult tags a button with the result it ends the showing with; the member
    // call in the "result" row sets the result of the showing under way.
    TSpeedForm::setModalResult(ok, 1);
    auto* cancel = new QPushButton("Отменить", m_speedForm->panel());
    cancel->setObjectName("B_Cancel");
    TSpeedForm::setModalResult(cancel, 2);
    int shownCount = 0, closingCount = 0;
    connect(m_speedForm, &TSpeedForm::showing, this, [&] { ++shownCount; });
    connect(m_speedForm, &TSpeedForm::closing, this, [&] { ++closingCount; });

    const int got = showModalAnd(m_speedForm, [&] {
        TTaskBarForm* form = m_speedForm->form();
        if (way == "close")
            form->close();
        else if (way == "escape")
            QTest::keyClick(form, Qt::Key_Escape);
        else if (way == "cancel")
            QTest::mouseClick(form->findChild<QPushButton*>("B_Cancel"), Qt::LeftButton);
        else if (way == "ok")
            QTest::mouseClick(form->findChild<QPushButton*>("B_Post"), Qt::LeftButton);
        else if (way == "result")
            m_speedForm->setModalResult(1);
        else
            m_speedForm->Close();
    });
    QCOMPARE(got, result);
    QCOMPARE(m_speedForm->modalResult(), result);
    // Every way of closing fires showing and closing exactly once.
    QCOMPARE(shownCount, 1);
    QCOMPARE(closingCount, 1);
}

void TestSpeedForm::resultButtonClosesAfterHandlerWithMessage() {
    ScriptedPrompts prompts;
    auto* post = new QPushButton("Выбрать", m_speedForm->panel());
    post->setObjectName("B_Post");
    TSpeedForm::setModalResult(post, 1);
    bool openDuringHandler = false, openDuringNestedLoop = false;
    connect(post, &QPushButton::clicked, this, [&] {
        openDuringHandler = m_speedForm->form() && m_speedForm->form()->isVisible();
        // prompts.texts() is expected to list this message afterwards.
        MsgError("Неверный диапазон");
        // A real message box runs its own loop: the dialog must outlive it.
        QEventLoop nested;
        // The zero timer fires only once nested.exec() has started, so the check sees the dialog
        // while the inner loop runs.
        QTimer::singleShot(0, &nested, [&] {
            openDuringNestedLoop = m_speedForm->form() && m_speedForm->form()->isVisible();
            nested.quit();
        });
        nested.exec();
    });

    // The button's result of 1 takes effect only after its clicked handler, nested loop included,
    // has returned.
    const int result = showModalAnd(m_speedForm, [&] { QTest::mouseClick(post, Qt::LeftButton); });
    QCOMPARE(result, 1);
    QCOMPARE(prompts.texts(), QStringList{"Неверный диапазон"});
    QVERIFY(openDuringHandler);
    QVERIFY(openDuringNestedLoop);
}

void TestSpeedForm::handlerMayKeepDialogOpen() {
    auto* post = new QPushButton("Сохранить", m_speedForm->panel());
    TSpeedForm::setModalResult(post, 1);
    bool refuse = true;
    // Setting ResultNone in the clicked handler cancels the button's result and keeps the dialog
    // open; with refuse cleared, the second click closes it with 1.
    connect(post, &QPushButton::clicked, this, [&] {
        if (refuse)
            m_speedForm->setModalResult(TSpeedForm::ResultNone);
    });
    bool stillOpen = false;
    const int result = showModalAnd(m_speedForm, [&] {
        post->click();
        stillOpen = m_speedForm->form()->isVisible();
        refuse = false;
        post->click();
    });
    QVERIFY(stillOpen);
    QCOMPARE(result, 1);
}

void TestSpeedForm::secondShowModalWhileShowing() {
    int second = 0;
    TTaskBarForm* formDuringSecond = nullptr;
    const int first = showModalAnd(m_speedForm, [&] {
        TTaskBarForm* form = m_speedForm->form();
        // A nested ShowModal returns -1 at once and leaves the current form in place.
        second = m_speedForm->ShowModal();
        formDuringSecond = m_speedForm->form();
        form->close();
    });
    QCOMPARE(second, -1);
    QCOMPARE(first, 2);
    QVERIFY(formDuringSecond != nullptr); // the second call left the showing alone
    // Non-modal showing counts as showing too.
    m_speedForm->Show();
    QCOMPARE(m_speedForm->ShowModal(), -1);
    // Close() ends the non-modal showing and returns the panel to the speed form, as a modal close
    // does.
    m_speedForm->Close();
    QCOMPARE(m_speedForm->form(), nullptr);
    QCOMPARE(m_speedForm->scrollArea()->parentWidget(), m_speedForm);
}

void TestSpeedForm::controlsStayOnOwnerBetweenShowings() {
    // Put onto the speed form itself: it belongs on the panel.
    auto* edit = new QLineEdit(m_speedForm);
    edit->setObjectName("E_Name");
    // setActiveControl accepts a control belonging to the speed form and refuses one outside it,
    // such as the owner.
    QVERIFY(m_speedForm->setActiveControl(edit));
    QVERIFY(!m_speedForm->setActiveControl(m_owner));
    bool onForm = false, focused = false;
    showModalAnd(m_speedForm, [&] {
        onForm = edit->window() == m_speedForm->form();
        // The edit was made the active control, so it must have focus once the form window is
        // active.
        focused = QTest::qWaitForWindowActive(m_speedForm->form()) && edit->hasFocus();
        QTest::keyClicks(edit, "Lak 7");
        m_speedForm->form()->close();
    });
    QVERIFY(onForm);
    QVERIFY(focused);
    // After the close the edit sits on the panel again, whose window is the owner.
    QCOMPARE(edit->window(), m_owner);
    QVERIFY(m_speedForm->panel()->isAncestorOf(edit));

    QString textInSecond;
    showModalAnd(m_speedForm, [&] {
        // The same edit widget moves with the panel, so the text typed in the first showing is
        // still there in the second.
        textInSecond = m_speedForm->form()->findChild<QLineEdit*>("E_Name")->text();
        m_speedForm->form()->close();
    });
    QCOMPARE(textInSecond, QString("Lak 7"));
}

void TestSpeedForm::closeQueryCanRefuse() {
    int asked = 0;
    // closeQuery passes canClose by reference; here the first close is refused and the second
    // allowed.
    connect(m_speedForm, &TSpeedForm::closeQuery, this, [&](bool& canClose) {
        ++asked;
        canClose = asked > 1;
    });
    bool openAfterRefusal = false;
    const int result = showModalAnd(m_speedForm, [&] {
        m_speedForm->form()->close();
        openAfterRefusal = m_speedForm->form()->isVisible();
        m_speedForm->form()->close();
    });
    QVERIFY(openAfterRefusal);
    QCOMPARE(asked, 2);
    // Both close attempts asked, and the allowed one returns 2 like any close-box close.
    QCOMPARE(result, 2);
}

void TestSpeedForm::destroyedWhileShowing() {
    QPointer<TTaskBarForm> form;
    QPointer<TSpeedForm> speedForm = m_speedForm;
    const int result = showModalAnd(m_speedForm, [&] {
        form = m_speedForm->form();
        // Deleting the speed form inside its own modal loop still lets ShowModal return 2; the
        // form window may be destroyed only after further events, hence the waiting QTRY_VERIFY.
        delete m_speedForm;
    });
    QCOMPARE(result, 2);
    QVERIFY(speedForm.isNull());
    QTRY_VERIFY(form.isNull());
}

QTEST_MAIN(TestSpeedForm)
#include "tst_speedform.moc"
