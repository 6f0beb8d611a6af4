#pragma once

#include <QByteArray>
#include <QString>

// The SPDisplaysDataType report: "Graphics/Displays:", one entry per graphics card of the kernel's
// graphics layer (/sys/class/drm) with its connected displays, then the X screens when an X server
// answers. Empty when nothing is known. Never a serial number.
QString displaysReport();

// What a display's EDID block tells: the monitor's name, the maker's three-letter code and the
// image size in centimetres. Serial numbers in the block are skipped.
struct EdidFacts {
    bool valid = false;
    QString monitorName;
    QString manufacturer;
    int widthCm = 0;
    int heightCm = 0;
};
EdidFacts parseEdid(const QByteArray &edid);
