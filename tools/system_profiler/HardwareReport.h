#pragma once

#include <QString>

// The SPHardwareDataType report: "Hardware:", "Hardware Overview:" and one indented
// "Label: value" line per known fact. Never a serial number or hardware UUID.
QString hardwareReport();
