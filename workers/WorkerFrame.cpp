/*
 * Builds and parses the framed byte stream: encode lays out header and data, and Reader buffers
 * incoming bytes so next can peel off one whole frame at a time.
 */
#include "workers/WorkerFrame.h"

#include <QtEndian>

#include <cstring>

namespace WorkerFrame {

static bool knownType(const QByteArray &type)
{
    // The type is compared against each known four-letter constant.
    for (const char *t : {Request, JobRun, Completed, Progress, Failure, FetchSent, FetchMetaData, FetchData,
                          FetchError, FetchFinished}) {
        if (type == t)
            return true;
    }
    return false;
}

QByteArray encode(const char *type, const QByteArray &data)
{
    QByteArray frame;
    frame.reserve(HeaderSize + data.size());
    frame.append(Magic, 4);
    frame.append(type, 4);
    char length[8];
    // For 5 data bytes the length field is 05 followed by seven zero bytes, and the frame is 21
    // bytes long.
    qToLittleEndian<quint64>(quint64(data.size()), length);
    frame.append(length, 8);
    frame.append(data);
    return frame;
}

void Reader::append(const QByteArray &bytes)
{
    m_buffer.append(bytes);
}

void Reader::clear()
{
    m_buffer.clear();
    m_broken = false;
}

bool Reader::next(Frame &frame)
{
    while (!m_broken) {
        qsizetype skip = 0;
        // Leftover bytes at the end of the buffer, fewer than four, are kept until more data
        // arrives.
        while (m_buffer.size() - skip >= 4 && std::memcmp(m_buffer.constData() + skip, Magic, 4) != 0)
            skip += 4;
        if (skip)
            m_buffer.remove(0, skip);
        if (m_buffer.size() < HeaderSize)
            return false;
        const quint64 length = qFromLittleEndian<quint64>(m_buffer.constData() + 8);
        // Once broken, next returns false on every call until clear resets the reader.
        if (length > MaxDataSize) {
            m_broken = true;
            m_buffer.clear();
            return false;
        }
        // For example, if the header announces 10 data bytes but only 6 follow it, nothing is
        // consumed and next waits for more.
        if (quint64(m_buffer.size() - HeaderSize) < length)
            return false;
        QByteArray type = m_buffer.mid(4, 4);
        QByteArray data = m_buffer.mid(HeaderSize, qsizetype(length));
        m_buffer.remove(0, HeaderSize + qsizetype(length));
        // A frame of unknown type is still consumed, and the loop then tries the next one.
        if (knownType(type)) {
            frame.type = std::move(type);
            frame.data = std::move(data);
            return true;
        }
    }
    return false;
}

} // namespace WorkerFrame
