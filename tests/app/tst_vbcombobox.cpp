// The form's editable drop-down list: which actions count as choosing an entry.

#define QTEST_QPA_MOUSE_HANDLING
#include <QtTest>

#include "vbcombobox.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QVBoxLayout>

// Checks which actions on the editable list raise Click and what ListIndex and Text end up as.
class TestVbComboBox : public QObject
{
    Q_OBJECT

public:
    // Each value names one way of acting on the combo box, carried out in choosing().
    enum Action {
        SetListIndex,
        SetListIndexAfterTyping,
        ArrowDown,
        ArrowUp,
        PopupByKeyboard,
        PopupByMouse,
        Type,
        TypeThenLeave,
        TypeThenArrowDown,
        SetText,
    };

private slots:
    void init();
    void cleanup();

    void choosing_data();
    void choosing();
    void enterNeverAddsAnEntry_data();
    void enterNeverAddsAnEntry();
    void addItemLeavesFieldAndIndex();
    void setListIndexOutOfRangeIsIgnored();

private:
    // Owns the window; the combo box and the line edit are its children, so reset destroys them
    // and the raw pointers are invalid after cleanup.
    std::unique_ptr<QWidget> m_window;
    VbComboBox *m_combo = nullptr;
    // A second widget that focus can move to, so the combo box can lose focus.
    QLineEdit *m_other = nullptr;
};

// Declared so that Action can be a column of test data.
Q_DECLARE_METATYPE(TestVbComboBox::Action)

void TestVbComboBox::init()
{
    // Each test gets a new window with entries COM1 to COM4 and index 1 chosen.
    m_window = std::make_unique<QWidget>();
    auto *layout = new QVBoxLayout(m_window.get());
    m_combo = new VbComboBox(m_window.get());
    m_other = new QLineEdit(m_window.get());
    layout->addWidget(m_combo);
    layout->addWidget(m_other);
    for (const char *entry : {"COM1", "COM2", "COM3", "COM4"})
        m_combo->AddItem(QLatin1String(entry));
    // Happens before any test creates its QSignalSpy, so any Click from it is not counted.
    m_combo->setListIndex(1);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    // Key clicks go to the combo box, so it must have focus first.
    m_combo->setFocus();
    QTRY_VERIFY(m_combo->hasFocus());
}

void TestVbComboBox::cleanup()
{
    m_window.reset();
}

void TestVbComboBox::choosing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("listIndex");
    QTest::addColumn<QString>("text");

    // Start: COM2 chosen (index 1).
    QTest::newRow("program sets ListIndex") << SetListIndex << "" << 1 << 3 << "COM4";
    // Setting ListIndex to the already chosen index 1 after typing still raises one Click and
    // brings back the text "COM2".
    QTest::newRow("program sets ListIndex over typed text")
        << SetListIndexAfterTyping << "xyz" << 1 << 1 << "COM2";
    QTest::newRow("arrow down in the field") << ArrowDown << "" << 1 << 2 << "COM3";
    QTest::newRow("arrow up in the field") << ArrowUp << "" << 1 << 0 << "COM1";
    QTest::newRow("entry picked in the list by keyboard")
        << PopupByKeyboard << "" << 1 << 2 << "COM3";
    QTest::newRow("entry picked in the list by mouse") << PopupByMouse << "" << 1 << 3 << "COM4";
    QTest::newRow("typing text of no entry") << Type << "COM7" << 0 << -1 << "COM7";
    // Typing the exact text of an entry chooses its index 2 but raises no Click.
    QTest::newRow("typing the text of an entry") << Type << "COM3" << 0 << 2 << "COM3";
    // Matching is case-sensitive: "com3" matches no entry.
    QTest::newRow("typing an entry in other case") << Type << "com3" << 0 << -1 << "com3";
    QTest::newRow("typing an entry, then leaving the field")
        << TypeThenLeave << "COM3" << 0 << 2 << "COM3";
    QTest::newRow("typing no entry, then leaving the field")
        << TypeThenLeave << "XYZ7" << 0 << -1 << "XYZ7";
    // Typing "COM7" gives index -1, yet Down moves on from COM2, chosen before the typing, to COM3
    // at index 2, with one Click.
    QTest::newRow("arrow after typing chooses again")
        << TypeThenArrowDown << "COM7" << 1 << 2 << "COM3";
    QTest::newRow("program sets Text of no entry") << SetText << "abc" << 0 << -1 << "abc";
}

void TestVbComboBox::choosing()
{
    QFETCH(Action, action);
    QFETCH(QString, typed);
    QFETCH(int, clicks);
    QFETCH(int, listIndex);
    QFETCH(QString, text);

    QSignalSpy click(m_combo, &VbComboBox::Click);
    // selectAll first, so the typed text replaces "COM2" instead of adding to it.
    auto type = [&] {
        m_combo->lineEdit()->selectAll();
        QTest::keyClicks(m_combo, typed);
    };
    switch (action) {
    case SetListIndex:
        m_combo->setListIndex(3);
        break;
    case SetListIndexAfterTyping:
        type();
        m_combo->setListIndex(1);
        break;
    case ArrowDown:
        QTest::keyClick(m_combo, Qt::Key_Down);
        break;
    case ArrowUp:
        QTest::keyClick(m_combo, Qt::Key_Up);
        break;
    case PopupByKeyboard: {
        m_combo->showPopup();
        QAbstractItemView *view = m_combo->view();
        QTRY_VERIFY(view->isVisible());
        // Down moves the highlight from COM2 to COM3, and Return chooses it.
        QTest::keyClick(view, Qt::Key_Down);
        QTest::keyClick(view, Qt::Key_Return);
        QTRY_VERIFY(!view->isVisible());
        break;
    }
    case PopupByMouse: {
        m_combo->showPopup();
        QAbstractItemView *view = m_combo->view();
        QTRY_VERIFY(view->isVisible());
        // The centre of row 3's rectangle, which is COM4.
        const QPoint at = view->visualRect(m_combo->model()->index(3, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
        QTRY_VERIFY(!view->isVisible());
        break;
    }
    case Type:
        type();
        break;
    case TypeThenLeave:
        type();
        // Moving focus away does not choose anything on its own.
        m_other->setFocus();
        QTRY_VERIFY(m_other->hasFocus());
        break;
    case TypeThenArrowDown:
        type();
        QTest::keyClick(m_combo, Qt::Key_Down);
        break;
    case SetText:
        m_combo->setText(typed);
        break;
    }

    QCOMPARE(click.count(), clicks);
    QCOMPARE(m_combo->listIndex(), listIndex);
    QCOMPARE(m_combo->text(), text);
}

void TestVbComboBox::enterNeverAddsAnEntry_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("listIndex");
    QTest::newRow("text of no entry") << "COM9" << -1;
    QTest::newRow("text of an entry") << "COM4" << 3;
}

// Return after typing keeps the four entries, whereas a plain editable QComboBox by default
// inserts typed text on Return. It also raises no Click.
void TestVbComboBox::enterNeverAddsAnEntry()
{
    QFETCH(QString, typed);
    QFETCH(int, listIndex);
    QSignalSpy click(m_combo, &VbComboBox::Click);
    m_combo->lineEdit()->selectAll();
    QTest::keyClicks(m_combo, typed);
    QTest::keyClick(m_combo, Qt::Key_Return);

    QCOMPARE(m_combo->count(), 4);
    QCOMPARE(m_combo->text(), typed);
    QCOMPARE(m_combo->listIndex(), listIndex);
    QCOMPARE(click.count(), 0);
}

void TestVbComboBox::addItemLeavesFieldAndIndex()
{
    // A box outside the shared window, with no entries and nothing chosen.
    VbComboBox fresh;
    fresh.setText(QStringLiteral("Combo1"));
    QSignalSpy click(&fresh, &VbComboBox::Click);
    fresh.AddItem(QStringLiteral("first"));
    fresh.AddItem(QStringLiteral("second"));
    QCOMPARE(fresh.count(), 2);
    QCOMPARE(fresh.text(), QStringLiteral("Combo1"));
    QCOMPARE(fresh.listIndex(), -1);
    QCOMPARE(click.count(), 0);
}

// Indices 4 and -2 lie outside 0 to 3 and are ignored; -1 clears both the index and the text; none
// of these raises Click.
void TestVbComboBox::setListIndexOutOfRangeIsIgnored()
{
    QSignalSpy click(m_combo, &VbComboBox::Click);
    m_combo->setListIndex(4);
    m_combo->setListIndex(-2);
    QCOMPARE(m_combo->listIndex(), 1);
    QCOMPARE(m_combo->text(), QStringLiteral("COM2"));
    m_combo->setListIndex(-1);
    QCOMPARE(m_combo->listIndex(), -1);
    QCOMPARE(m_combo->text(), QString());
    QCOMPARE(click.count(), 0);
}

QTEST_MAIN(TestVbComboBox)
#include "tst_vbcombobox.moc"
