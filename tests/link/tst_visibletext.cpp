/*
 * Checks that zarnel::VisibleText keeps printable ASCII as it is and writes line ends, control
 * characters and bytes above 0x7e as backslash escapes. A literal backslash is doubled, so an
 * escape cannot be confused with text.
 */
#include "visibletext.h"

#include <QtTest>

class TestVisibleText : public QObject
{
    Q_OBJECT

private slots:
    void visibleText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("printable") << "L: FM=9 ~"
                                   << "L: FM=9 ~";
        QTest::newRow("line ends") << "L\r\n"
                                   << "L\\r\\n";
        QTest::newRow("backslash") << "a\\r"
                                   << "a\\\\r";
        // The explicit length keeps the leading NUL in the string.
        QTest::newRow("controls") << QString::fromLatin1("\x00\x1b\x7f", 3) << "\\x00\\x1b\\x7f";
        QTest::newRow("Latin-1") << QString::fromLatin1("\xe9\xff") << "\\xe9\\xff";
        QTest::newRow("empty") << ""
                               << "";
    }
    void visibleText()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(zarnel::VisibleText(text), shown);
    }
};

QTEST_GUILESS_MAIN(TestVisibleText)
#include "tst_visibletext.moc"
