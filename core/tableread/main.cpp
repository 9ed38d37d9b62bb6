// medorin-tableread: opens the table files of a saved table (.frm + .MYD from an archive) in a
// private embedded server on a scratch folder and hands their rows to the program on its standard
// output as it reads them (see db/tablecopy.h). Run as a child, so that malformed table files cannot take the program
// down, and so that a program working on a MariaDB server can read them too.
#include "db/tablecopy.h"

#include <QCoreApplication>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A wider pipe lets this process read ahead while the program stores what it got.
#ifdef F_SETPIPE_SZ
    fcntl(STDOUT_FILENO, F_SETPIPE_SZ, 1 << 20);
#endif
    QFile out;
    if (!out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered)) return 2;
    const int rc = medorin::tablecopy::runTableReadHelper(app.arguments().mid(1), out);
    out.flush();
    return rc; // the caller removes the private server's folder once this process has ended
}
