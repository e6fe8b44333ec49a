// datacheck: checks a data set (the folder "Data" or the archive "Data.dat" below a run
// folder) against the rules the game relies on, and reports every violation with its
// file and line.
//   datacheck RUN_FOLDER
#include <cstdio>

#include "tools/datacheck/checks.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: datacheck RUN_FOLDER\n");
        return 2;
    }
    DataSource source(argv[1]);
    Report report;
    Checker checker(source, &report);
    int errors = checker.Run();
    for (const std::string& message : report.Messages())
        std::printf("%s\n", message.c_str());
    if (errors) {
        std::printf("datacheck: %d problem%s\n", errors, errors == 1 ? "" : "s");
        return 1;
    }
    std::printf("datacheck: the data set is sound\n");
    return 0;
}
