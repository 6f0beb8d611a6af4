#pragma once

#include <QByteArray>

// Frames of the worker protocol, the same in both directions:
// "QZWK", a four-letter type, a 64-bit data length (little-endian at both ends), the data bytes.
namespace WorkerFrame {

inline constexpr char Magic[] = "QZWK";
inline constexpr int HeaderSize = 16;
inline constexpr char Request[] = "RQST";
inline constexpr char JobRun[] = "JRUN";
inline constexpr char Completed[] = "CPLT";
inline constexpr char Progress[] = "PRGS";
inline constexpr char Failure[] = "ERRR";
// A fetch helper's report of one reply (workers/Fetchlet.h).
inline constexpr char FetchSent[] = "SENT";
inline constexpr char FetchMetaData[] = "META";
inline constexpr char FetchData[] = "DATA";
inline constexpr char FetchError[] = "NERR";
inline constexpr char FetchFinished[] = "DONE";

// A whole frame: header and data.
QByteArray encode(const char *type, const QByteArray &data = {});

struct Frame {
    QByteArray type;
    QByteArray data;
};

// Cuts a byte stream into frames. Where a frame should begin, bytes that are not the magic are
// dropped in steps of four; a frame is handed on only once all its data has arrived, and frames
// of an unknown type are dropped.
class Reader {
public:
    // The largest data a frame may announce; a larger length marks the stream as broken.
    static constexpr quint64 MaxDataSize = quint64(1) << 30;

    void append(const QByteArray &bytes);
    // Takes the next whole frame of a known type; false when none is complete yet.
    bool next(Frame &frame);
    bool broken() const { return m_broken; }
    // Bytes taken but not yet handed on as frames.
    qsizetype buffered() const { return m_buffer.size(); }
    void clear();

private:
    QByteArray m_buffer;
    bool m_broken = false;
};

} // namespace WorkerFrame
