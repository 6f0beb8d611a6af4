// Stand-in for the system report tool: prints the reports of the data types named on the
// command line in the shape the application's command lines filter.
#include "DisplaysReport.h"
#include "HardwareReport.h"

#include <cstdio>
#include <functional>
#include <map>
#include <string>

int main(int argc, char **argv)
{
    const std::map<std::string, std::function<QString()>> reports = {
        {"SPHardwareDataType", hardwareReport},
        {"SPDisplaysDataType", displaysReport},
    };
    bool usageError = argc < 2;
    for (int i = 1; i < argc && !usageError; ++i)
        usageError = reports.find(argv[i]) == reports.end();
    if (usageError) {
        std::fputs("Usage: system_profiler DataType ...\nData types:\n", stderr);
        for (const auto &entry : reports)
            std::fprintf(stderr, "  %s\n", entry.first.c_str());
        return 64;
    }
    for (int i = 1; i < argc; ++i) {
        const QByteArray text = reports.at(argv[i])().toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
    }
    return 0;
}
