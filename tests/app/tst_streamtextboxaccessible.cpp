// The receive and echo box as assistive technology reads it: text, caret, pieces of text,
// and one announcement per pass of the event loop however the text arrived.

#include <QtTest>

#include "accessibilityevents.h"
#include "streamtextbox.h"

#include <QAccessible>

namespace {

// What an announcement said, kept after the event itself is gone.
struct Heard
{
    // Only TextInserted, TextUpdated or TextCaretMoved is ever stored, because the sink returns
    // early for any other type, so InvalidEvent never reaches events.
    QAccessible::Event type = QAccessible::InvalidEvent;
    int position = -1; // of an insertion or update; the caret for a caret move
    QString text;      // inserted, or the new text of an update
};

// Installs itself as the accessibility sink for as long as it lives and records each text
// announcement in arrival order. Copying is deleted because the sink lambda captures this, so a
// copy would still feed the original's list.
class Listener
{
public:
    Listener()
    {
        // setAccessibilitySink hands back the sink it replaces; it is kept so the destructor can
        // put it back.
        m_previous = setAccessibilitySink([this](QAccessibleEvent &event) {
            Heard heard;
            heard.type = event.type();
            if (event.type() == QAccessible::TextInserted) {
                // The static_cast is valid only because the type was checked first; a TextInserted
                // event is a QAccessibleTextInsertEvent.
                auto &inserted = static_cast<QAccessibleTextInsertEvent &>(event);
                heard.position = inserted.changePosition();
                heard.text = inserted.textInserted();
            } else if (event.type() == QAccessible::TextUpdated) {
                auto &updated = static_cast<QAccessibleTextUpdateEvent &>(event);
                heard.position = updated.changePosition();
                // Only the new text of an update is kept, which is what the clearing test compares
                // with an empty string.
                heard.text = updated.textInserted();
            } else if (event.type() == QAccessible::TextCaretMoved) {
                heard.position = static_cast<QAccessibleTextCursorEvent &>(event).cursorPosition();
            } else {
                // Any other event type is dropped so the tests count text announcements only.
                return;
            }
            events.append(heard);
        });
    }
    // Restores the earlier sink so announcements made after this test do not reach a destroyed
    // listener.
    ~Listener() { setAccessibilitySink(m_previous); }
    Listener(const Listener &) = delete;
    Listener &operator=(const Listener &) = delete;

    QList<Heard> events;

private:
    AccessibilitySink m_previous;
};

// Returns null when the box has no accessible interface or that interface has no text part, so
// every caller checks the result with QVERIFY.
QAccessibleTextInterface *textOf(StreamTextBox &box)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
    return iface ? iface->textInterface() : nullptr;
}

} // namespace

class TestStreamTextBoxAccessible : public QObject
{
    Q_OBJECT

private slots:
    void readsAsReadOnlyText();
    void pieces_data();
    void pieces();
    void wrappedRowIsALineOfItsParagraph();
    void appendsAreAnnouncedOncePerPass();
    void clearingAndCaretAreAnnounced();
    void nothingIsBuiltWhileNobodyListens();
    void selectionIsReportedAndMade_data();
    void selectionIsReportedAndMade();
};

// Checks what a screen reader is told about the box: the role, the read-only multi-line state, the
// full text including control characters, a slice by offsets, and the caret read and set through
// the interface.
void TestStreamTextBoxAccessible::readsAsReadOnlyText()
{
    StreamTextBox box;
    box.resize(200, 80);
    box.setText(QStringLiteral("L: FM=9\r\n"));
    // Appends three raw characters after the nine of the first line, so the box holds 12
    // characters, and characterCount must equal that length.
    box.append(QString::fromLatin1("\0\xff\x1b", 3));
    box.setSelStart(4);

    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&box);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::EditableText);
    QVERIFY(iface->state().readOnly);
    QVERIFY(iface->state().multiLine);
    QAccessibleTextInterface *text = iface->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), box.length());
    // The characters themselves, control characters and NUL included, not how they look.
    QCOMPARE(text->text(0, text->characterCount()), box.text());
    // Offsets 3 to 7 skip the three characters "L: " and end before CR LF, so the slice is exactly
    // "FM=9".
    QCOMPARE(text->text(3, 7), QStringLiteral("FM=9"));
    QCOMPARE(text->cursorPosition(), 4);
    // A caret set through the interface moves the box's own SelStart and selects nothing, so
    // selectionCount stays 0.
    text->setCursorPosition(2);
    QCOMPARE(box.selStart(), 2);
    QCOMPARE(text->selectionCount(), 0);
}

// Each row gives a text, an offset into it and a boundary type, and the pieces expected at, before
// and after that offset.
void TestStreamTextBoxAccessible::pieces_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("boundary");
    QTest::addColumn<QString>("at");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");

    // The boundaries are stored as plain int columns, and pieces() casts them back to
    // TextBoundaryType.
    const int character = QAccessible::CharBoundary;
    const int word = QAccessible::WordBoundary;
    const int sentence = QAccessible::SentenceBoundary;
    const int line = QAccessible::LineBoundary;
    const int paragraph = QAccessible::ParagraphBoundary;
    const int whole = QAccessible::NoBoundary;

    QTest::newRow("character") << "abc" << 1 << character << "b"
                               << "a"
                               << "c";
    // Offset 3 equals the length, so nothing is at it and the last character is before it.
    QTest::newRow("character at the end") << "abc" << 3 << character << ""
                                          << "c"
                                          << "";
    // In "send the string", "the" spans offsets 5 to 8 and offset 6 falls inside it; each single
    // space around it counts as a piece of its own.
    QTest::newRow("word") << "send the string" << 6 << word << "the"
                          << " "
                          << " ";
    // "Hello there. " takes 13 characters with its trailing space, so offset 14 lies in "Bye
    // now.", and nothing follows that last sentence.
    QTest::newRow("sentence") << "Hello there. Bye now." << 14 << sentence << "Bye now."
                              << "Hello there. "
                              << "";
    // "one\r\n" covers offsets 0 to 4, so offset 6 is in "two\r\n"; each line keeps its CR LF.
    QTest::newRow("line ended by CR LF") << "one\r\ntwo\r\nthree" << 6 << line << "two\r\n"
                                         << "one\r\n"
                                         << "three";
    QTest::newRow("line of the caret at the very end") << "ab" << 2 << line << "ab"
                                                       << ""
                                                       << "";
    // After a final line break, the end offset sits on an empty line of its own.
    QTest::newRow("empty line after a final break") << "ab\n"
                                                    << 3 << line << ""
                                                    << "ab\n"
                                                    << "";
    // Offset 2 is the LF of "a\r\n", so it belongs to that paragraph; the LF CR that follows is
    // one break, forming an empty paragraph.
    QTest::newRow("paragraph after a CR LF") << "a\r\n\n\rb" << 2 << paragraph << "a\r\n"
                                             << ""
                                             << "\n\r";
    QTest::newRow("an empty paragraph of LF CR") << "a\r\n\n\rb" << 4 << paragraph << "\n\r"
                                                 << "a\r\n"
                                                 << "b";
    // Two CRs in a row are two breaks, so the second CR at offset 2 is a paragraph by itself.
    QTest::newRow("paragraphs of lone breaks") << "x\r\ry" << 2 << paragraph << "\r"
                                               << "x\r"
                                               << "y";
    // With NoBoundary the whole text is the piece at any offset, and nothing lies before or after
    // it.
    QTest::newRow("everything") << "a\r\nb" << 1 << whole << "a\r\nb"
                                << ""
                                << "";
}

// For each row, checks each returned piece and that its reported start and end read back the same
// text.
void TestStreamTextBoxAccessible::pieces()
{
    QFETCH(QString, text);
    QFETCH(int, offset);
    QFETCH(int, boundary);
    QFETCH(QString, at);
    QFETCH(QString, before);
    QFETCH(QString, after);
    StreamTextBox box;
    box.resize(400, 120); // wide enough that nothing wraps
    // Line pieces follow the box's rows, so the box is shown at a real size before it is asked.
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    box.setText(text);
    QAccessibleTextInterface *iface = textOf(box);
    QVERIFY(iface);
    const auto type = QAccessible::TextBoundaryType(boundary);
    // Seeded with -2, a value no answer uses, so a call that leaves them unwritten fails the
    // checks below.
    int start = -2;
    int end = -2;
    QCOMPARE(iface->textAtOffset(offset, type, &start, &end), at);
    QCOMPARE(iface->text(start, end), at);
    // The offset lies inside the piece, its end included, so a caret at the very end still counts
    // as on its line.
    QVERIFY(start <= offset && offset <= qMax(end, start));
    QCOMPARE(iface->textBeforeOffset(offset, type, &start, &end), before);
    QCOMPARE(iface->text(start, end), before);
    QCOMPARE(iface->textAfterOffset(offset, type, &start, &end), after);
    QCOMPARE(iface->text(start, end), after);

    // An offset past length plus one is out of range: the piece is empty and start is -1.
    QCOMPARE(iface->textAtOffset(text.size() + 1, type, &start, &end), QString());
    QCOMPARE(start, -1);
}

void TestStreamTextBoxAccessible::wrappedRowIsALineOfItsParagraph()
{
    StreamTextBox box;
    // At 80 pixels wide, the 100 characters of twenty "word " pieces must wrap, so rowCount
    // exceeds 3.
    box.resize(80, 120);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // 20 × 5 = 100 characters, plus CR LF, gives a paragraph of 102.
    const QString paragraph = QStringLiteral("word ").repeated(20) + QStringLiteral("\r\n");
    box.setText(paragraph + QStringLiteral("next"));
    QVERIFY(box.rowCount() > 3);
    QAccessibleTextInterface *iface = textOf(box);
    QVERIFY(iface);
    int start = -1;
    int end = -1;
    const QString line = iface->textAtOffset(7, QAccessible::LineBoundary, &start, &end);
    // The line at offset 7 is only the first row, a proper prefix of the paragraph.
    QVERIFY2(line.size() < paragraph.size() && paragraph.startsWith(line), qPrintable(line));
    // A paragraph ignores wrapping and spans all 102 characters including its CR LF.
    QCOMPARE(iface->textAtOffset(7, QAccessible::ParagraphBoundary, &start, &end), paragraph);
    // The rows of the paragraph, read one after the other, give the paragraph.
    QString rows;
    int offset = 0;
    while (offset < paragraph.size()) {
        rows += iface->textAtOffset(offset, QAccessible::LineBoundary, &start, &end);
        // Each row must end past where it began, or the loop would never finish.
        QVERIFY(end > offset);
        offset = end;
    }
    QCOMPARE(rows, paragraph);
    // Each character is drawn where the box says, inside the box.
    const QRect first = iface->characterRect(0);
    QVERIFY(first.isValid());
    QCOMPARE(iface->offsetAtPoint(first.center()), 0);
    QCOMPARE(iface->offsetAtPoint(iface->characterRect(1).center()), 1);
}

void TestStreamTextBoxAccessible::appendsAreAnnouncedOncePerPass()
{
    Listener listener;
    StreamTextBox box;
    box.resize(200, 80);
    // Many pieces before the event loop runs, as a flood arrives: one announcement.
    for (int i = 0; i < 500; ++i)
        box.append(QStringLiteral("ab"));
    // Leaving the caret at the end means no separate caret announcement follows the insertion.
    box.setSelStart(box.length());
    // Nothing is announced while the loop has not run; QTRY_COMPARE lets it run.
    QVERIFY(listener.events.isEmpty());
    QTRY_COMPARE(listener.events.size(), 1);
    QCOMPARE(listener.events[0].type, QAccessible::TextInserted);
    QCOMPARE(listener.events[0].position, 0);
    // 500 pieces of "ab" are 1000 characters, announced as one insertion at 0.
    QCOMPARE(listener.events[0].text, QStringLiteral("ab").repeated(500));

    // The next pass announces only what came since, starting where the last one ended.
    box.append(QStringLiteral("\r\n"));
    box.append(QStringLiteral("OK"));
    box.setSelStart(box.length());
    QTRY_COMPARE(listener.events.size(), 2);
    QCOMPARE(listener.events[1].type, QAccessible::TextInserted);
    // 1000 is where the first announcement ended.
    QCOMPARE(listener.events[1].position, 1000);
    QCOMPARE(listener.events[1].text, QStringLiteral("\r\nOK"));
    // Waiting longer shows that no further announcement trails the second.
    QTest::qWait(50);
    QCOMPARE(listener.events.size(), 2);
}

void TestStreamTextBoxAccessible::clearingAndCaretAreAnnounced()
{
    StreamTextBox box;
    box.resize(200, 80);
    box.setText(QStringLiteral("old text"));
    // Created after setText, so the announcement of the first text is not heard.
    Listener listener;

    box.setSelStart(3); // a caret that is not where an insertion leaves it
    QTRY_COMPARE(listener.events.size(), 1);
    QCOMPARE(listener.events[0].type, QAccessible::TextCaretMoved);
    QCOMPARE(listener.events[0].position, 3);

    box.append(QStringLiteral("!")); // the caret stays at 3
    QTRY_COMPARE(listener.events.size(), 2);
    QCOMPARE(listener.events[1].type, QAccessible::TextInserted);

    box.setText(QString()); // Clear
    // Clearing is announced at once, before the event loop runs; the caret move to 0 comes only on
    // the next pass.
    QCOMPARE(listener.events.size(), 3);
    QCOMPARE(listener.events[2].type, QAccessible::TextUpdated);
    QCOMPARE(listener.events[2].position, 0);
    QCOMPARE(listener.events[2].text, QString());
    QTRY_COMPARE(listener.events.size(), 4);
    QCOMPARE(listener.events[3].type, QAccessible::TextCaretMoved);
    QCOMPARE(listener.events[3].position, 0);
}

void TestStreamTextBoxAccessible::nothingIsBuiltWhileNobodyListens()
{
    // The test needs a desktop with no assistive technology listening.
    if (QAccessible::isActive())
        QSKIP("an assistive technology listens on this desktop");
    StreamTextBox box;
    box.resize(200, 80);
    box.append(QStringLiteral("unheard"));
    // Lets the pass run that would have announced "unheard".
    QCoreApplication::processEvents();
    // Someone starts listening now: what came before is not announced late.
    Listener listener;
    QTest::qWait(20);
    QVERIFY(listener.events.isEmpty());
    box.append(QStringLiteral("!"));
    QTRY_COMPARE(listener.events.size(), 1);
    // 7 is the length of "unheard", so the new announcement starts at the current end, not at 0.
    QCOMPARE(listener.events[0].position, 7);
    QCOMPARE(listener.events[0].text, QStringLiteral("!"));
}

void TestStreamTextBoxAccessible::selectionIsReportedAndMade_data()
{
    QTest::addColumn<int>("anchor");
    QTest::addColumn<int>("caret");
    QTest::addColumn<bool>("byReader"); // made through the accessible interface, or in the box
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    // Each row makes a selection from anchor to caret and expects it reported as start and end,
    // lower offset first.
    QTest::newRow("forwards, by the reader") << 1 << 4 << true << 1 << 4;
    QTest::newRow("backwards, in the box") << 5 << 2 << false << 2 << 5;
    // The text has 9 characters, so a caret of 99 is clamped to 9.
    QTest::newRow("past the end, clamped") << 3 << 99 << true << 3 << 9;
    // An empty selection counts as none, and selection(0, …) reports 0 and 0.
    QTest::newRow("empty: none") << 2 << 2 << false << 0 << 0;
}

void TestStreamTextBoxAccessible::selectionIsReportedAndMade()
{
    QFETCH(int, anchor);
    QFETCH(int, caret);
    QFETCH(bool, byReader);
    QFETCH(int, start);
    QFETCH(int, end);
    StreamTextBox box;
    box.setText(QString::fromLatin1("ab\0cd\r\nef", 9));
    QAccessibleTextInterface *text = QAccessible::queryAccessibleInterface(&box)->textInterface();
    QVERIFY(text);
    if (byReader)
        text->setSelection(0, anchor, caret);
    else
        box.select(anchor, caret);

    const bool selected = start != end;
    QCOMPARE(text->selectionCount(), selected ? 1 : 0);
    int from = -1, to = -1;
    text->selection(0, &from, &to);
    QCOMPARE(from, start);
    QCOMPARE(to, end);
    QCOMPARE(box.selectedText(), box.text().mid(start, end - start));
    // The caret is the moving end of the selection, clamped to the text length.
    QCOMPARE(text->cursorPosition(), qMin(caret, box.length()));

    // Removing the selection through the interface also clears the box's own selection.
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    QVERIFY(!box.hasSelection());
}

QTEST_MAIN(TestStreamTextBoxAccessible)
#include "tst_streamtextboxaccessible.moc"
