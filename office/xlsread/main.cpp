// medorin-xlsread: reads one sheet of an .xls workbook for the program (see office/xlsinprocess.h)
// and writes the cells to stdout. Run as a child, so that a malformed file cannot take the
// program down with it.
#include "office/xlsinprocess.h"

#include <QCoreApplication>
#include <QFile>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QFile out;
    if (!out.open(stdout, QIODevice::WriteOnly)) return 2;
    const int rc = medorin::office::runXlsHelper(app.arguments().mid(1), out);
    out.flush();
    return rc;
}
