/*
 * Checks the worker frame format and its stream reader. A frame is a four-byte magic, a four-byte
 * type, an eight-byte little-endian data length and then the data. The tests build frames with
 * WorkerFrame::encode, feed them to a Reader through append, alone, with junk or in pieces, and
 * drain it with next until it returns false. They cover byte-exact round trips, junk skipped in
 * four-byte steps, waiting for split data, dropping unknown types, and a reader that stays broken
 * after an oversized length.
 */
#include "workers/WorkerFrame.h"

#include <QtTest>

using WorkerFrame::Frame;
using WorkerFrame::Reader;

namespace {
// Builds the eight length bytes found at offset 8 of a frame, least significant first; for
// example, 3 gives 03 00 00 00 00 00 00 00.
QByteArray lengthBytes(quint64 n)
{
    char b[8];
    qToLittleEndian<quint64>(n, b);
    return QByteArray(b, 8);
}

// Drains every whole frame the reader holds now: next fills f and returns false once no whole
// frame is left.
QList<Frame> readAll(Reader &reader)
{
    QList<Frame> out;
    Frame f;
    while (reader.next(f))
        out.append(f);
    return out;
}
} // namespace

class TestWorkerFrame : public QObject {
    Q_OBJECT
private slots:
    void requestIsSixteenBytes()
    {
        const QByteArray rq = WorkerFrame::encode(WorkerFrame::Request);
        QCOMPARE(rq, QByteArray("QZWKRQST") + QByteArray(8, '\0'));
        QCOMPARE(rq.size(), 16);
    }

    void encodedFramesReadBack_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("job text") << QByteArray("JRUN") << QByteArray("find '/mnt/a b' -name ._\xC3\xA4");
        // The explicit size 14 keeps the embedded NUL and the bytes after it, which the
        // char-pointer constructor would stop at.
        QTest::newRow("not UTF-8") << QByteArray("CPLT") << QByteArray("\xFF\xFE\x80 x \xC3\x28\x00 end", 14);
        // Magic bytes inside the data must not start a new frame, because the length alone decides
        // where the data ends.
        QTest::newRow("magic inside data") << QByteArray("ERRR") << QByteArray("QZWKQZWKRQST");
        QTest::newRow("progress") << QByteArray("PRGS") << QByteArray("50");
    }
    void encodedFramesReadBack()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, data);
        const QByteArray frame = WorkerFrame::encode(type.constData(), data);
        QCOMPARE(frame.size(), 16 + data.size());
        QCOMPARE(frame.mid(8, 8), lengthBytes(quint64(data.size())));
        Reader reader;
        reader.append(frame);
        const QList<Frame> frames = readAll(reader);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].type, type);
        QCOMPARE(frames[0].data, data); // byte for byte
    }

    // Where a frame should begin, anything but the magic goes in steps of four.
    void junkBeforeFrameIsSkipped_data()
    {
        QTest::addColumn<QByteArray>("junk");
        QTest::addColumn<int>("expectedFrames");
        QTest::newRow("four bytes") << QByteArray("abcd") << 1;
        QTest::newRow("twelve bytes") << QByteArray("abcdQZWXwxyz") << 1;
        QTest::newRow("near magic") << QByteArray("QZW!") << 1;
        // Three bytes put the magic at offset 3, and steps of four never land on it, so the job
        // frame is never found.
        QTest::newRow("three bytes misalign the magic") << QByteArray("abc") << 0;
    }
    void junkBeforeFrameIsSkipped()
    {
        QFETCH(QByteArray, junk);
        QFETCH(int, expectedFrames);
        Reader reader;
        reader.append(junk + WorkerFrame::encode(WorkerFrame::JobRun, "job"));
        const QList<Frame> frames = readAll(reader);
        QCOMPARE(frames.size(), expectedFrames);
        if (expectedFrames)
            QCOMPARE(frames.last().data, QByteArray("job"));
    }

    // Feeds one byte per append. The first frame's data ends at index 16 + 9 - 1 = 24, since
    // "first job" is nine bytes; the second ends at 25 + 16 + 6 - 1 = 46.
    void frameSplitAcrossReadsWaitsForAllData()
    {
        const QByteArray stream = WorkerFrame::encode(WorkerFrame::JobRun, "first job") +
                                  WorkerFrame::encode(WorkerFrame::Completed, "second");
        Reader reader;
        QList<Frame> frames;
        for (int i = 0; i < stream.size(); ++i) {
            reader.append(stream.mid(i, 1));
            const QList<Frame> got = readAll(reader);
            frames += got;
            // Nothing is handed on before the last byte of its data is in.
            if (!got.isEmpty())
                QVERIFY(i == 16 + 9 - 1 || i == stream.size() - 1);
        }
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[0].type, QByteArray("JRUN"));
        QCOMPARE(frames[0].data, QByteArray("first job"));
        QCOMPARE(frames[1].type, QByteArray("CPLT"));
        QCOMPARE(frames[1].data, QByteArray("second"));
    }

    void unknownTypeIsNotHandedOn()
    {
        Reader reader;
        // A frame of the unknown type NOPE with three data bytes is skipped whole, data included,
        // so the request after it is still read.
        reader.append(QByteArray("QZWKNOPE") + lengthBytes(3) + "abc" +
                      WorkerFrame::encode(WorkerFrame::Request));
        const QList<Frame> frames = readAll(reader);
        QCOMPARE(frames.size(), 1);
        QCOMPARE(frames[0].type, QByteArray("RQST"));
        QVERIFY(frames[0].data.isEmpty());
    }

    void absurdLengthBreaksTheStream()
    {
        Reader reader;
        // A length one above MaxDataSize marks the reader broken, and the valid request appended
        // afterwards is still not handed on.
        reader.append(QByteArray("QZWKJRUN") + lengthBytes(Reader::MaxDataSize + 1) + "x");
        QVERIFY(readAll(reader).isEmpty());
        QVERIFY(reader.broken());
        reader.append(WorkerFrame::encode(WorkerFrame::Request));
        QVERIFY(readAll(reader).isEmpty());
    }
};

// The reader needs no application object or event loop.
QTEST_APPLESS_MAIN(TestWorkerFrame)
#include "test_workerframe.moc"
