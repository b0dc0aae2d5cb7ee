// The window as a screen reader meets it, through the accessibility tree in process: every
// control has a name of its own, every text field can be read, and a stream from the modem
// is announced per draw, not per piece.

#include <QtTest>

#include "accessibilityevents.h"
#include "formtesting.h"
#include "frmzarnel.h"
#include "picturebutton.h"
#include "privateruntime.h"
#include "simulatedzarnel.h"
#include "streamtextbox.h"
#include "vbcombobox.h"

#include <QAccessible>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>

class TestFrmZarnelAccessibility : public QObject
{
    Q_OBJECT

public:
    static void initMain() { UsePrivateRuntimeFolder(); }

private slots:
    void init();
    void cleanup();

    void everyControlHasItsOwnName();
    void everyTextFieldCanBeRead();
    void streamFromTheModemIsAnnouncedPerDraw();

private:
    QList<QAccessibleInterface *> tree() const;

    std::unique_ptr<frmZarnel> m_form;
};

namespace {

// What a user operates or reads, as opposed to labels, fillers and list entries.
bool isControl(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::RadioButton:
    case QAccessible::CheckBox:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ScrollBar:
    case QAccessible::List:
    case QAccessible::Grouping:
    case QAccessible::Border:
        return true;
    default:
        return false;
    }
}

QString describe(QAccessibleInterface *iface)
{
    const QObject *object = iface->object();
    const QString what = object ? (object->objectName().isEmpty()
                                       ? QString::fromLatin1(object->metaObject()->className())
                                       : object->objectName())
                                : QStringLiteral("?");
    return QStringLiteral("%1 (role %2)").arg(what).arg(int(iface->role()));
}

// What the widget itself holds, to compare with what the tree says it holds.
std::optional<QString> ownText(QObject *object)
{
    if (auto *field = qobject_cast<QLineEdit *>(object))
        return field->text();
    if (auto *box = qobject_cast<StreamTextBox *>(object))
        return box->text();
    return std::nullopt;
}

} // namespace

void TestFrmZarnelAccessibility::init()
{
    m_form = std::make_unique<frmZarnel>();
    m_form->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
}

void TestFrmZarnelAccessibility::cleanup()
{
    m_form.reset();
}

QList<QAccessibleInterface *> TestFrmZarnelAccessibility::tree() const
{
    QList<QAccessibleInterface *> all;
    QList<QAccessibleInterface *> pending{QAccessible::queryAccessibleInterface(m_form.get())};
    while (!pending.isEmpty()) {
        QAccessibleInterface *iface = pending.takeFirst();
        if (!iface || all.contains(iface))
            continue;
        all << iface;
        for (int i = 0; i < iface->childCount(); ++i)
            pending << iface->child(i);
    }
    return all;
}

void TestFrmZarnelAccessibility::everyControlHasItsOwnName()
{
    // Both modes on screen at once, so that nothing is skipped as hidden.
    m_form->famSetting->show();
    m_form->famTransmit->show();

    QStringList faults;
    QMultiMap<QString, QString> byName;
    QSet<QObject *> reached;
    const QList<QAccessibleInterface *> all = tree();
    for (QAccessibleInterface *iface : all) {
        reached.insert(iface->object());
        if (!isControl(iface->role()))
            continue;
        // Hidden parts that Qt keeps for itself (the box's horizontal scroll bar) are never
        // met; every control of the window is, shown or not.
        const bool ours = iface->object() && !iface->object()->objectName().isEmpty();
        if (iface->state().invisible && !ours)
            continue;
        const QString name = iface->text(QAccessible::Name).simplified();
        if (name.isEmpty())
            faults << describe(iface) + QStringLiteral(" has no name");
        else
            byName.insert(name.toCaseFolded(), describe(iface));
    }
    for (const QString &name : byName.uniqueKeys()) {
        if (byName.count(name) > 1)
            faults << QStringLiteral("\"%1\" names %2").arg(name, byName.values(name).join(", "));
    }
    // The walk met every control of the window.
    const auto widgets = m_form->findChildren<QWidget *>();
    for (QWidget *widget : widgets) {
        if (!widget->objectName().isEmpty() && !widget->objectName().startsWith("qt_") &&
            !reached.contains(widget))
            faults << widget->objectName() + QStringLiteral(" is not in the tree");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));

    // Names say what a control does, whatever its caption.
    const std::pair<QWidget *, const char *> examples[] = {
        {m_form->cmdSend, "Send the string once"},
        {m_form->cmdAutoSend, "Start sending repeatedly"},
        {m_form->Command1, "Clear the Receive box"},
        {m_form->txtInterval, "Interval in milliseconds"},
        {m_form->txtString, "Transmit string"},
        {m_form->txtLineControl, "Line control"},
        {m_form->cboSetChannel, "Channel"},
    };
    for (const auto &[widget, name] : examples) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
        QCOMPARE(iface->text(QAccessible::Name), QLatin1String(name));
    }
    QCOMPARE(m_form->cmdSend->text(), QStringLiteral("Send"));
    QCOMPARE(m_form->cmdAutoSend->text(), QStringLiteral("Send"));
    // A list's value is what its field shows; its label is related to it.
    QAccessibleInterface *port = QAccessible::queryAccessibleInterface(m_form->cboCOM);
    QCOMPARE(port->text(QAccessible::Value), QStringLiteral("COM1"));
    const auto labels = port->relations(QAccessible::Label);
    QVERIFY(std::any_of(labels.cbegin(), labels.cend(), [this](const auto &label) {
        return label.first->object() == m_form->Label11;
    }));
}

void TestFrmZarnelAccessibility::everyTextFieldCanBeRead()
{
    frmZarnel &f = *m_form;
    f.famSetting->show();
    f.famTransmit->show();
    f.txtString->setText(QStringLiteral("a\u00e9b"));
    f.txtSend->append(QStringLiteral("String\r\n"));
    f.txtReceive->append(QString::fromLatin1("L: FM=9 BD=4 CH=0 PN=0\r\n\0\xff", 26));
    f.txtReceive->setSelStart(5);
    f.cboSetChannel->setListIndex(10);

    QStringList faults;
    int fields = 0;
    for (QAccessibleInterface *iface : tree()) {
        if (iface->role() != QAccessible::EditableText)
            continue;
        ++fields;
        QAccessibleTextInterface *text = iface->textInterface();
        const std::optional<QString> own = ownText(iface->object());
        if (!text || !own) {
            faults << describe(iface) + QStringLiteral(" has no readable text");
            continue;
        }
        if (text->characterCount() != own->size() || text->text(0, text->characterCount()) != *own)
            faults << describe(iface) + QStringLiteral(" reads \"%1\" but holds \"%2\"")
                                            .arg(text->text(0, text->characterCount()), *own);
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // Line control, string, interval, the ten lists' fields, and the two boxes.
    QCOMPARE(fields, 15);

    QAccessibleInterface *receive = QAccessible::queryAccessibleInterface(f.txtReceive);
    QVERIFY(receive->state().readOnly);
    QCOMPARE(receive->textInterface()->cursorPosition(), 5);
    QAccessibleInterface *channel = QAccessible::queryAccessibleInterface(f.cboSetChannel);
    QCOMPARE(channel->text(QAccessible::Value), QStringLiteral("A"));
}

void TestFrmZarnelAccessibility::streamFromTheModemIsAnnouncedPerDraw()
{
    MessageCatcher messages;
    SimulatedZarnel modem;
    QVERIFY2(modem.start(), qPrintable(modem.errorString()));
    QVERIFY2(modem.linkAs(2), qPrintable(modem.errorString()));
    frmZarnel &f = *m_form;
    f.cboCOM->setListIndex(1);
    f.cboBaudrate->setText(QStringLiteral("115200"));
    QTest::mouseClick(f.cmdOpen, Qt::LeftButton);
    QVERIFY2(f.MSComm1.portOpen(), qPrintable(messages.messages.join('\n')));

    struct Inserted
    {
        int position;
        QString text;
    };
    QList<Inserted> inserted;
    QElapsedTimer sinceFirst;
    const AccessibilitySink previous = setAccessibilitySink([&](QAccessibleEvent &event) {
        if (event.object() != f.txtReceive || event.type() != QAccessible::TextInserted)
            return;
        if (inserted.isEmpty())
            sinceFirst.start();
        auto &e = static_cast<QAccessibleTextInsertEvent &>(event);
        inserted.append({e.changePosition(), e.textInserted()});
    });

    // About half a second of line time, which the pseudo-terminal hands over in pieces of
    // a few bytes.
    QByteArray stream;
    for (int i = 0; i < 6000; ++i)
        stream.append(char('A' + i % 26));
    modem.send(stream);
    QTRY_VERIFY_WITH_TIMEOUT(f.txtReceive->length() == stream.size(), 15000);
    QTRY_VERIFY(!inserted.isEmpty() &&
                inserted.last().position + inserted.last().text.size() == stream.size());
    const qint64 elapsedMs = sinceFirst.elapsed();
    setAccessibilitySink(previous);

    // Nothing lost, nothing twice: the announcements, in order, are the text.
    QString heard;
    for (const Inserted &piece : std::as_const(inserted)) {
        QCOMPARE(piece.position, int(heard.size()));
        heard += piece.text;
    }
    QCOMPARE(heard, f.txtReceive->text());
    // No more than one per draw: the receive path draws at most once in 10 ms.
    QVERIFY2(inserted.size() <= elapsedMs / 10 + 2,
             qPrintable(
                 QStringLiteral("%1 announcements in %2 ms").arg(inserted.size()).arg(elapsedMs)));
    QVERIFY2(messages.messages.isEmpty(), qPrintable(messages.messages.join('\n')));
}

QTEST_MAIN(TestFrmZarnelAccessibility)
#include "tst_frmzarnel_accessibility.moc"
