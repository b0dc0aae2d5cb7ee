/*
 * Checks the zarnel settings language: parsing NAME=VALUE assignments, applying them to the four
 * hex fields FM, BD, CH and PN, refusing bad or overlapping assignments with helpful text, and
 * reading JSON profiles back into assignments. Most cases are data-driven. A _data slot builds the
 * rows, and its partner slot fetches them, parses, applies the result to a known start and
 * compares the four fields as hex digits. Other cases cover the help syntax, duplicate JSON keys,
 * characters the line cannot carry and the comparison of wanted fields with read ones.
 */
#include "configprotocol.h"
#include "jsonkeys.h"
#include "zarnelsettings.h"

#include <QtTest>

using zarnel::Fields;

// Qt Test runs each private slot as a test function, and takes a slot of the same name plus _data
// as its table of rows.
class TestZarnelSettings : public QObject
{
    Q_OBJECT

private slots:
    // The window's words, case-insensitive, short forms and raw fields, applied to the
    // window's start-up fields (FM=9 BD=4 CH=0 PN=0).
    void assignmentChangesFields_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("fields"); // FM BD CH PN as four digits

        // From FM=9, interface=RS-485 gives D: the assignment sets the bit worth 4 in FM and
        // leaves the other bits and fields alone.
        QTest::newRow("interface word") << "interface=RS-485"
                                        << "D400";
        QTest::newRow("interface no dash") << "INTERFACE=rs485"
                                           << "D400";
        // Master sets the bit worth 2 in FM, so 9 becomes B.
        QTest::newRow("mode lower case") << "mode=master"
                                         << "B400";
        // Full duplex clears the bit worth 1, so 9 becomes 8; the first word of Full-Duplex is
        // enough.
        QTest::newRow("duplex first word") << "duplex=full"
                                           << "8400";
        QTest::newRow("duplex whole word") << "Duplex=Full-Duplex"
                                           << "8400";
        // async clears the bit worth 8, so 9 becomes 1.
        QTest::newRow("sync") << "sync=async"
                              << "1400";
        // Baud rates are counted by their place in the offered list, 600 at 0 up to 57600 at 7, so
        // 19200 is BD=5 and the start value 4 is 9600.
        QTest::newRow("baud") << "baud=19200"
                              << "9500";
        QTest::newRow("baud slowest") << "baud=600"
                                      << "9000";
        // format=E,8,1 turns BD 4 into C: it sets the bit worth 8 while the baud bits below it
        // stay 4.
        QTest::newRow("format keeps baud") << "format=E,8,1"
                                           << "9C00";
        // A channel value is one hex digit, matched without regard to case.
        QTest::newRow("channel letter") << "channel=a"
                                        << "94A0";
        QTest::newRow("pn") << "pn=7"
                            << "9407";
        // A raw label sets the whole digit at once, replacing all four FM bits.
        QTest::newRow("raw FM") << "FM=f"
                                << "F400";
        QTest::newRow("raw BD") << "bd=C"
                                << "9C00";
        QTest::newRow("interface lower with dash") << "interface=rs-485"
                                                   << "D400";
        QTest::newRow("duplex lower with dash") << "duplex=full-duplex"
                                                << "8400";
    }
    void assignmentChangesFields()
    {
        QFETCH(QString, text);
        QFETCH(QString, fields);
        // The one-text overload splits NAME=VALUE itself; error is read only when no assignment
        // comes back.
        const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
        QVERIFY2(a.assignment, qPrintable(a.error));
        // Apply takes start fields and a list of assignments and returns the changed fields; one
        // assignment is given here.
        const Fields f = zarnel::Apply(Fields{9, 4, 0, 0}, {*a.assignment});
        // Rendering the four fields as hex digits lets each row state every field in one
        // four-character string.
        const QString got = QString(zarnel::HexDigit(f.fm)) + zarnel::HexDigit(f.bd) +
                            zarnel::HexDigit(f.ch) + zarnel::HexDigit(f.pn);
        QCOMPARE(got, fields);
    }

    // A wrong name or value is refused with the words that would be accepted.
    void badAssignmentSaysWhatIsAccepted_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("mentions");
        // An unknown name is echoed and answered with the known words and the raw labels.
        QTest::newRow("unknown name")
            << "chanel=A" << QStringList{"chanel", "channel", "interface", "pn", "FM, BD, CH, PN"};
        // Channel values are single hex digits, so G falls outside 0 to F and the message gives
        // the range.
        QTest::newRow("channel out of range") << "channel=G" << QStringList{"\"G\"", "0, 1", "F"};
        // 10 is two digits, not a decimal form of A, so it is refused and the letters are offered.
        QTest::newRow("decimal channel") << "channel=10" << QStringList{"\"10\"", "A, B"};
        QTest::newRow("baud not offered") << "baud=115200" << QStringList{"600", "57600"};
        // rs begins both interface words, so neither is chosen and both are listed.
        QTest::newRow("ambiguous short form") << "interface=rs" << QStringList{"RS-232, RS-485"};
        QTest::newRow("format") << "format=O,8,1" << QStringList{"N,8,1, E,8,1"};
        // Text without an equals sign fails before any name lookup and names the expected form.
        QTest::newRow("no value") << "channel" << QStringList{"NAME=VALUE"};
        QTest::newRow("empty value") << "mode=" << QStringList{"Slave, Master"};
        // Raw values are one hex digit, so 16 is refused although it reads as a number.
        QTest::newRow("raw digit") << "FM=16" << QStringList{"FM", "\"16\""};
        // A dash belongs to the value unless it joins two words: -1 is not 1.
        QTest::newRow("negative pn") << "pn=-1" << QStringList{"pn", "\"-1\""};
        QTest::newRow("negative raw PN") << "PN=-1" << QStringList{"\"-1\""};
        QTest::newRow("negative raw CH") << "CH=-A" << QStringList{"CH", "\"-A\""};
        // A dash joins two words only inside a value, so a dash at the start or end of a word
        // leaves the value unmatched.
        QTest::newRow("leading dash on a word") << "interface=-rs485" << QStringList{"RS-232"};
        QTest::newRow("trailing dash") << "duplex=full-" << QStringList{"Full-Duplex"};
        QTest::newRow("dash before a number") << "baud=-9600" << QStringList{"\"-9600\""};
    }
    void badAssignmentSaysWhatIsAccepted()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, mentions);
        const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
        // Every row expects refusal; each listed fragment must then appear in the error text.
        QVERIFY(!a.assignment);
        for (const QString &m : mentions)
            QVERIFY2(a.error.contains(m), qPrintable(a.error + " lacks " + m));
    }

    // Each setting of the help text, with each value it shows, is accepted as the value at
    // its place in the list; and no setting is left out.
    void settingsSyntaxIsAccepted()
    {
        // The help text is a list of NAME=v1|v2|... parts separated by a comma and a space, and
        // the value at index i must parse to the number i.
        const QStringList parts = zarnel::SettingsSyntax().split(QStringLiteral(", "));
        QStringList names;
        for (const QString &part : parts) {
            const qsizetype eq = part.indexOf('=');
            QVERIFY2(eq > 0, qPrintable(part));
            const QString name = part.left(eq);
            names << name;
            QStringList values = part.mid(eq + 1).split('|');
            // 0..F stands for all sixteen hex digits, expanded here so each one is checked at its
            // own index.
            if (values.size() == 1 && values[0] == "0..F") {
                values = QStringList{};
                for (int v = 0; v < 16; ++v)
                    values << QString(zarnel::HexDigit(v));
            }
            // A setting with a single value could not be changed, so at least two are required.
            QVERIFY2(values.size() >= 2, qPrintable(part));
            for (int i = 0; i < values.size(); ++i) {
                const zarnel::AssignmentResult a = zarnel::ParseAssignment(name, values[i]);
                QVERIFY2(a.assignment, qPrintable(part + ": " + a.error));
                // The two-argument overload takes the name and the value separately.
                QCOMPARE(a.assignment->value, i);
            }
        }
        // The names in help order must equal SettingNames in the same order, so a setting missing
        // from either side fails.
        QCOMPARE(names, zarnel::SettingNames());
        QVERIFY(
            zarnel::SettingsSyntax().contains("baud=600|1200|2400|4800|9600|19200|38400|57600"));
    }

    // What read --json writes is a profile that sets the same fields again.
    void profileRoundTrip()
    {
        // Every field is nonzero and each differs from the others, so a part lost or swapped on
        // the way shows in the final comparison.
        const Fields f{0xD, 0xE, 0xA, 0x3};
        QJsonObject doc;
        doc.insert("port", "COM1");
        doc.insert("speed", 9600);
        doc.insert("settings", zarnel::SettingsJson(f));
        doc.insert("fields", zarnel::FieldsJson(f));
        // port, speed and raw are the other keys that read writes; the parser must accept them
        // although they set nothing.
        doc.insert("raw", "L: FM=D BD=E CH=A PN=3\r\n");
        const zarnel::ProfileResult p = zarnel::ParseProfile(QJsonDocument(doc).toJson());
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(p.assignments.size(), 8);
        // Applied to default-constructed Fields, the eight assignments must rebuild every bit of
        // f, so together they cover all four fields.
        QVERIFY(zarnel::Apply(Fields{}, p.assignments) == f);
    }

    // Assignments that the order alone would settle are refused, naming both.
    void duplicateSettings_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("error"); // empty: accepted
        // The rule works by setting, not by value: the same value twice is still refused, and
        // names match without case.
        QTest::newRow("setting twice")
            << QStringList{"channel=A", "channel=B"} << "\"channel\" is given twice";
        QTest::newRow("same value twice")
            << QStringList{"mode=master", "MODE=Master"} << "\"mode\" is given twice";
        // pn is both a word and a raw label; given either way twice, it counts as one setting.
        QTest::newRow("pn as word and label")
            << QStringList{"pn=1", "PN=2"} << "\"pn\" is given twice";
        // The message names both settings in the order given, with raw labels in upper case
        // whatever was typed, as the next row's ch shows.
        QTest::newRow("raw then word")
            << QStringList{"CH=A", "channel=B"} << "\"CH\" and \"channel\" both set the field CH";
        QTest::newRow("word then raw")
            << QStringList{"channel=A", "ch=B"} << "\"channel\" and \"CH\" both set the field CH";
        // A raw FM overlaps every FM word, even though interface touches only one of its bits.
        QTest::newRow("FM with interface")
            << QStringList{"FM=9", "interface=rs485"} << "\"FM\" and \"interface\"";
        QTest::newRow("FM with sync") << QStringList{"sync=async", "fm=1"} << "\"sync\" and \"FM\"";
        QTest::newRow("BD with baud") << QStringList{"BD=4", "baud=9600"} << "\"BD\" and \"baud\"";
        QTest::newRow("BD with format")
            << QStringList{"format=E,8,1", "BD=4"} << "\"format\" and \"BD\"";
        // The eight words touch separate parts of the four fields, so none overlaps another.
        QTest::newRow("all eight words")
            << QStringList{"interface=rs485", "mode=master",  "duplex=full", "sync=sync",
                           "baud=9600",       "format=E,8,1", "channel=1",   "pn=2"}
            << "";
        QTest::newRow("four raw fields") << QStringList{"FM=9", "BD=4", "CH=0", "PN=0"} << "";
        // A raw label clashes only with words for its own field.
        QTest::newRow("raw field with another field's word")
            << QStringList{"FM=9", "baud=9600", "channel=3"} << "";
    }
    void duplicateSettings()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, error);
        QList<zarnel::Assignment> assignments;
        for (const QString &text : texts) {
            const zarnel::AssignmentResult a = zarnel::ParseAssignment(text);
            QVERIFY2(a.assignment, qPrintable(a.error));
            assignments << *a.assignment;
        }
        // DuplicateSetting returns empty when nothing overlaps; otherwise the message names the
        // clash.
        const QString got = zarnel::DuplicateSetting(assignments);
        if (error.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got));
        else
            QVERIFY2(got.contains(error), qPrintable(got));
    }

    // Profiles that are accepted, and the fields they give from FM=9 BD=4 CH=0 PN=0.
    void goodProfile_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("fields");
        QTest::newRow("number for a digit") << QByteArray(R"({"settings":{"pn":7}})") << "9407";
        // Duplicate keys are checked per object, so FM may appear in both settings and fields.
        QTest::newRow("same key in two objects")
            << QByteArray(
                   R"({"settings":{"FM":"D"},"fields":{"FM":"D","BD":"4","CH":"0","PN":"0"}})")
            << "D400";
        // fields is only checked, never applied: its FM=1 and PN=5 raise no disagreement because
        // no setting names those parts. The result 90A0 keeps FM 9 and PN 0 from the start and
        // takes BD 0 from baud=600.
        QTest::newRow("fields agree with some settings")
            << QByteArray(R"({"settings":{"channel":"A","baud":"600"},)"
                          R"("fields":{"FM":"1","BD":"0","CH":"A","PN":"5"}})")
            << "90A0";
        // The raw value is a string holding escaped text shaped like keys, so neither its pn nor
        // its settings counts, and PN becomes 1.
        QTest::newRow("a key's text inside a value")
            << QByteArray("{\"settings\":{\"pn\":\"1\"},\"raw\":\"{\\\"pn\\\":\\\"2\\\", "
                          "\\\"settings\\\":{}}\"}")
            << "9401";
        // device is accepted at the top level too, alongside port, speed and raw.
        QTest::newRow("what read records")
            << QByteArray(
                   R"({"port":"COM1","device":"/dev/ttyUSB0","speed":9600,"raw":"L","settings":{"CH":"3"}})")
            << "9430";
    }
    void goodProfile()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, fields);
        const zarnel::ProfileResult p = zarnel::ParseProfile(json);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Profiles are applied to the same start as the assignment rows, so fields left unset stay
        // 9, 4, 0 and 0.
        const Fields f = zarnel::Apply(Fields{9, 4, 0, 0}, p.assignments);
        QCOMPARE(QString(zarnel::HexDigit(f.fm)) + zarnel::HexDigit(f.bd) + zarnel::HexDigit(f.ch) +
                     zarnel::HexDigit(f.pn),
                 fields);
    }

    // Each fragment fixes both the message wording and where it points, such as settings.mode or
    // fields: FM.
    void badProfileIsRefused_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("mention");
        QTest::newRow("unknown top key")
            << QByteArray(R"({"settings":{"pn":"1"},"colour":1})") << "unknown key \"colour\"";
        QTest::newRow("unknown setting")
            << QByteArray(R"({"settings":{"pn":"1","power":"hi"}})") << "unknown setting \"power\"";
        QTest::newRow("bad value")
            << QByteArray(R"({"settings":{"mode":"boss"}})") << "\"boss\" is not a value";
        QTest::newRow("not json") << QByteArray("channel=A") << "not JSON";
        QTest::newRow("no settings") << QByteArray(R"({"port":"COM1"})") << "no \"settings\"";
        QTest::newRow("value not text")
            << QByteArray(R"({"settings":{"mode":[1]}})") << "settings.mode";
        QTest::newRow("empty settings")
            << QByteArray(R"({"settings":{}})") << "\"settings\" is empty";
        // A negative number is refused with the same text that the string -1 would give.
        QTest::newRow("negative number")
            << QByteArray(R"({"settings":{"pn":-1}})") << "pn: \"-1\" is not a value";
        QTest::newRow("negative text")
            << QByteArray(R"({"settings":{"PN":"-1"}})") << "\"-1\" is not a value";
        QTest::newRow("fraction") << QByteArray(R"({"settings":{"pn":1.5}})") << "\"1.5\"";
        // Duplicate keys are refused at every level, and the message names the object that holds
        // them.
        QTest::newRow("two settings objects")
            << QByteArray(R"({"settings":{"pn":"1"},"settings":{"pn":"2"}})")
            << "the key \"settings\" is given twice";
        QTest::newRow("key twice in settings")
            << QByteArray(R"({"settings":{"pn":"1","channel":"A","pn":"2"}})")
            << "the key \"pn\" is given twice in \"settings\"";
        QTest::newRow("key twice, once escaped")
            << QByteArray("{\"settings\":{\"pn\":\"1\",\"p\\u006e\":\"1\"}}")
            << "\"pn\" is given twice";
        QTest::newRow("key twice in fields")
            << QByteArray(R"({"settings":{"pn":"1"},"fields":{"FM":"9","FM":"9"}})")
            << "\"FM\" is given twice in \"fields\"";
        // Objects inside arrays are checked too, and are reported under the array's key.
        QTest::newRow("key twice in an array's object")
            << QByteArray(R"({"settings":{"pn":"1"},"raw":[{"a":1,"a":2}]})")
            << "\"a\" is given twice in \"raw\"";
        // Setting names ignore case, so pn and PN are one setting although they are different JSON
        // keys.
        QTest::newRow("setting in two cases")
            << QByteArray(R"({"settings":{"pn":"1","PN":"1"}})") << "\"pn\" is given twice";
        QTest::newRow("raw field and its word")
            << QByteArray(R"({"settings":{"CH":"1","channel":"2"}})")
            << "\"CH\" and \"channel\" both set the field CH";
        QTest::newRow("FM and duplex")
            << QByteArray(R"({"settings":{"duplex":"full","FM":"F"}})") << "\"FM\" and \"duplex\"";
        QTest::newRow("BD and format")
            << QByteArray(R"({"settings":{"format":"N,8,1","BD":"4"}})") << "\"BD\" and \"format\"";
        // The message gives the setting, its value in settings and what fields says, here CH=0.
        QTest::newRow("fields disagree")
            << QByteArray(
                   R"({"settings":{"channel":"A"},"fields":{"FM":"9","BD":"4","CH":"0","PN":"0"}})")
            << "\"fields\" disagree with \"settings\": channel is A in \"settings\" but 0";
        // Agreement is checked per part of a digit: mode reads Slave from the bit worth 2 of FM=9.
        QTest::newRow("fields disagree inside FM")
            << QByteArray(
                   R"({"settings":{"mode":"master"},"fields":{"FM":"9","BD":"4","CH":"0","PN":"0"}})")
            << "mode is Master in \"settings\" but Slave";
        // fields must be an object holding the four raw labels; a missing label, a word in place
        // of one or a non-object all get the same message.
        QTest::newRow("fields incomplete")
            << QByteArray(R"({"settings":{"channel":"A"},"fields":{"CH":"A"}})")
            << "FM, BD, CH and PN";
        QTest::newRow("fields not an object")
            << QByteArray(R"({"settings":{"channel":"A"},"fields":"940A"})") << "FM, BD, CH and PN";
        QTest::newRow("fields bad digit")
            << QByteArray(
                   R"({"settings":{"channel":"A"},"fields":{"FM":"G","BD":"4","CH":"A","PN":"0"}})")
            << "fields: FM: \"G\"";
        QTest::newRow("fields with a word")
            << QByteArray(
                   R"({"settings":{"channel":"A"},"fields":{"FM":"9","BD":"4","channel":"A","PN":"0"}})")
            << "FM, BD, CH and PN";
        // speed must be a whole number; text and fractions are refused alike.
        QTest::newRow("speed not a number")
            << QByteArray(R"({"settings":{"pn":"1"},"speed":"fast"})") << "\"speed\"";
        QTest::newRow("speed a fraction")
            << QByteArray(R"({"settings":{"pn":"1"},"speed":9600.5})") << "\"speed\"";
        QTest::newRow("port not text")
            << QByteArray(R"({"settings":{"pn":"1"},"port":1})") << "\"port\" is not text";
        QTest::newRow("raw not text")
            << QByteArray(R"({"settings":{"pn":"1"},"raw":{}})") << "\"raw\" is not text";
    }
    void badProfileIsRefused()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, mention);
        const zarnel::ProfileResult p = zarnel::ParseProfile(json);
        // A refused profile yields no assignments at all, so a caller never applies part of a bad
        // profile.
        QVERIFY(p.assignments.isEmpty());
        QVERIFY2(p.error.contains(mention), qPrintable(p.error));
    }

    // Keys compared as JSON means them: after unescaping, at any depth, inside strings not.
    void duplicateJsonKeys_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("key"); // empty: none
        QTest::addColumn<QString>("path");
        // A key reused in nested objects or in sibling array elements is no duplicate; only the
        // keys of one object are compared.
        QTest::newRow("none") << QByteArray(R"({"a":{"a":1},"b":[{"a":2},{"a":3}]})") << ""
                              << "";
        // Both keys unescape to the same text, which is reported unescaped, with an empty path at
        // the top level.
        QTest::newRow("escaped quote") << QByteArray("{\"a\\\"b\":1,\"a\\u0022b\":2}") << "a\"b"
                                       << "";
        // A surrogate-pair escape and the literal character are the same key.
        QTest::newRow("surrogate pair")
            << QByteArray("{\"\\ud83d\\ude00\":1,\"😀\":2}") << QString::fromUtf8("😀") << "";
        // The path joins object keys with dots, and the array under y adds no segment, so k is
        // reported at x.y.z.
        QTest::newRow("deep") << QByteArray(R"({"x":{"y":[0,{"z":{"k":1,"k":2}}]}})") << "k"
                              << "x.y.z";
        // Quotes and commas inside a string value form no keys, so nothing clashes.
        QTest::newRow("key text in a value")
            << QByteArray("{\"a\":\"\\\",\\\"a\\\":\",\"b\":\"a\"}") << ""
            << "";
        // Text that is not JSON yields no duplicate.
        QTest::newRow("not JSON") << QByteArray("]]}}\"a\":{\"a\"") << ""
                                  << "";
    }
    void duplicateJsonKeys()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, key);
        QFETCH(QString, path);
        const auto twice = zarnel::FirstDuplicateKey(json);
        // An empty key column means that no duplicate is expected.
        QCOMPARE(twice.has_value(), !key.isEmpty());
        if (twice) {
            QCOMPARE(twice->key, key);
            QCOMPARE(twice->path, path);
        }
    }

    // The line takes codes 0 to 255: the first character beyond, counted as people count.
    void firstUnsendable_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position"); // 0: all can be sent
        QTest::addColumn<uint>("code");
        QTest::newRow("Latin-1 only") << QString::fromUtf8("caf\xc3\xa9 \xc3\xbf\x01") << 0 << 0u;
        QTest::newRow("empty") << QString() << 0 << 0u;
        QTest::newRow("euro first") << QString::fromUtf8("\xe2\x82\xacuro") << 1 << 0x20ACu;
        // Positions count code points from 1: 0x1F600 takes two UTF-16 units but is one position,
        // and only the first unsendable character is reported.
        QTest::newRow("after one beyond U+FFFF")
            << QString::fromUtf8("a\xf0\x9f\x98\x80\xe2\x82\xac") << 2 << 0x1F600u;
        // 0x100 is the lowest code that is refused.
        QTest::newRow("just past 255") << QString::fromUtf8("ab\xc4\x80") << 3 << 0x100u;
    }
    void firstUnsendable()
    {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(uint, code);
        const auto found = zarnel::FirstUnsendable(text);
        // A result exists exactly when the row gives a nonzero position.
        QCOMPARE(found.has_value(), position != 0);
        if (found) {
            QCOMPARE(found->position, qsizetype(position));
            // The code is the full code point, not a UTF-16 unit.
            QCOMPARE(uint(found->code), code);
        }
    }

    // Only what is asked is compared; a field that differs is named with both words.
    void compareNamesWhatDiffers()
    {
        const auto ch = *zarnel::ParseAssignment("channel=A").assignment;
        const auto pn = *zarnel::ParseAssignment("pn=3").assignment;
        const Fields wanted{9, 4, 10, 3};
        // Only channel and pn are compared. FM and BD differ between wanted and read but were not
        // asked for, and pn agrees at 3, which leaves one mismatch.
        const QList<zarnel::Mismatch> m = zarnel::Compare({ch, pn}, wanted, Fields{1, 0, 0, 3});
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].name, QString("channel"));
        QCOMPARE(m[0].wanted, QString("A"));
        QCOMPARE(m[0].read, QString("0"));
        // ChangedLabels compares whole fields and returns a label with its equals sign for each
        // one that differs, here CH (0 to A) and PN (0 to 3).
        QCOMPARE(zarnel::ChangedLabels(Fields{9, 4, 0, 0}, wanted), QStringList({"CH=", "PN="}));
    }
};

// Runs the tests without a GUI application object; the moc include supplies the Q_OBJECT code for
// a class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestZarnelSettings)
#include "tst_zarnelsettings.moc"
