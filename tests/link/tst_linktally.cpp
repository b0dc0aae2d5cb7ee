#include "linkframes.h"
#include "linktally.h"

#include <QtTest>

namespace {
constexpr int Size = 20;

QByteArray frames(std::initializer_list<quint32> sequences)
{
    QByteArray out;
    for (const quint32 s : sequences)
        out += linkframe::Make(s, Size);
    return out;
}

QByteArray flipped(QByteArray bytes, qsizetype at, int bit = 0)
{
    bytes[at] = char(bytes.at(at) ^ (1 << bit));
    return bytes;
}
} // namespace

class TestLinkTally : public QObject
{
    Q_OBJECT

private slots:
    void framesArePrintableAndCarryTheirNumber_data()
    {
        QTest::addColumn<quint32>("sequence");
        QTest::addColumn<int>("size");
        QTest::newRow("smallest") << 0u << linkframe::MinSize;
        QTest::newRow("usual") << 42u << 32;
        QTest::newRow("largest") << quint32(linkframe::MaxCount) << linkframe::MaxSize;
    }
    void framesArePrintableAndCarryTheirNumber()
    {
        QFETCH(quint32, sequence);
        QFETCH(int, size);
        const QByteArray frame = linkframe::Make(sequence, size);
        QCOMPARE(frame.size(), size);
        for (const char c : frame)
            QVERIFY2(c >= 0x20 && c < 0x7f, frame.constData());
        QCOMPARE(linkframe::Check(frame, size), std::optional<quint32>(sequence));
        // Every single bit flipped anywhere is caught.
        for (qsizetype at = 0; at < size; ++at) {
            for (int bit = 0; bit < 8; ++bit)
                QVERIFY(!linkframe::Check(flipped(frame, at, bit), size));
        }
    }

    // What arrives, however damaged, is counted as the frames it was: the truth is what was
    // done to frames 0..5 on their way.
    void countsMatchWhatHappenedOnTheWay_data()
    {
        QTest::addColumn<QByteArray>("arrived");
        QTest::addColumn<int>("delivered");
        QTest::addColumn<int>("corrupted");
        QTest::addColumn<int>("duplicated");
        QTest::addColumn<int>("outOfOrder");

        const QByteArray all = frames({0, 1, 2, 3, 4, 5});
        QTest::newRow("all intact") << all << 6 << 0 << 0 << 0;
        QTest::newRow("two lost") << frames({0, 2, 3, 5}) << 4 << 0 << 0 << 0;
        QTest::newRow("filler bit") << flipped(all, 2 * Size + 9) << 5 << 1 << 0 << 0;
        QTest::newRow("start mark") << flipped(all, 3 * Size) << 5 << 1 << 0 << 0;
        // The end mark gone joins frame 1 to frame 2: one damaged, frame 2 still intact.
        QTest::newRow("end mark") << flipped(all, 2 * Size - 1) << 5 << 1 << 0 << 0;
        QTest::newRow("last end mark") << flipped(all, 6 * Size - 1) << 5 << 1 << 0 << 0;
        // A byte that became an end mark mid-frame cuts nothing.
        QByteArray early = all;
        early[4 * Size + 8] = '>';
        QTest::newRow("end mark mid-frame") << early << 5 << 1 << 0 << 0;
        QTest::newRow("end mark lost, next frame lost")
            << flipped(frames({0, 1, 3, 4, 5}), 2 * Size - 1) << 4 << 1 << 0 << 0;
        QTest::newRow("cut short at the end") << all.left(5 * Size + 7) << 5 << 1 << 0 << 0;
        QTest::newRow("duplicate") << frames({0, 1, 1, 2, 3, 4, 5}) << 6 << 0 << 1 << 0;
        QTest::newRow("out of order") << frames({0, 2, 1, 3, 5, 4}) << 6 << 0 << 0 << 2;
        // Intact, but numbered one past the run: not one of its frames.
        QTest::newRow("one past the run") << frames({0, 1, 2, 3, 4, 5, 6}) << 6 << 1 << 0 << 0;
        // A wrong speed garbles every byte (+0x5B): nothing intact, every frame counted.
        QByteArray garbled = all;
        for (char &b : garbled)
            b = char(uchar(b) + 0x5B);
        QTest::newRow("garbled") << garbled << 0 << 6 << 0 << 0;
    }
    void countsMatchWhatHappenedOnTheWay()
    {
        QFETCH(QByteArray, arrived);
        QFETCH(int, delivered);
        QFETCH(int, corrupted);
        QFETCH(int, duplicated);
        QFETCH(int, outOfOrder);

        LinkTally tally(Size, 9600);
        for (quint32 s = 0; s < 6; ++s)
            tally.noteSent(s, 1000 + s);
        // In pieces of 7 bytes, as a serial line hands them over.
        for (qsizetype at = 0; at < arrived.size(); at += 7)
            tally.noteArrival(
                QByteArrayView(arrived).sliced(at, qMin<qsizetype>(7, arrived.size() - at)), 5000);
        tally.finish();
        QCOMPARE(tally.sent(), 6);
        QCOMPARE(tally.delivered(), delivered);
        QCOMPARE(tally.corrupted(), corrupted);
        QCOMPARE(tally.lost(), qMax(0, 6 - delivered - corrupted));
        QCOMPARE(tally.duplicated(), duplicated);
        QCOMPARE(tally.outOfOrder(), outOfOrder);
    }

    void latencyAndThroughput()
    {
        // Ten frames a line time apart at 9600 baud; frame k arrives 20 + k ms after it left.
        const qint64 lineNs = LinkTally::frameLineNs(Size, 9600);
        QCOMPARE(lineNs, 20833333);
        LinkTally tally(Size, 9600);
        for (quint32 k = 0; k < 10; ++k)
            tally.noteSent(k, k * lineNs);
        for (quint32 k = 0; k < 10; ++k)
            tally.noteArrival(linkframe::Make(k, Size), k * lineNs + (20 + k) * 1000000);
        QCOMPARE(tally.latencyMedianMs(), 24.5);
        QCOMPARE(tally.latency95Ms(), 29.0);
        QCOMPARE(tally.latencyMaxMs(), 29.0);
        // After the first arrival, 9 frames of 20 bytes in 9 line times and 9 ms.
        const double seconds = (9 * lineNs + 9000000) / 1e9;
        QCOMPARE(tally.bytesPerSecond(), 180 / seconds);
        QCOMPARE(tally.lineShare(), 180 / seconds / 960);
    }
};

QTEST_GUILESS_MAIN(TestLinkTally)
#include "tst_linktally.moc"
