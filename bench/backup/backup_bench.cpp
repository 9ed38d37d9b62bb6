// Backup and restore of a database with 10^6 consumption lines (`abc_ven`, made by the ABC/VEN
// data generator) and the other tables of `arhiv`. Measured in wall-clock time (7z and the
// helper that reads table files run beside the calling thread):
//   BM_DumpBaseline, BM_LoadBaseline — the same tables through mariadb-dump + 7z and 7z + the
//                 mariadb client, against a private mariadbd holding a copy of them (the baseline:
//                 a plain bulk INSERT of the same rows, keys rebuilt once);
//   BM_Backup   — makeArchive: per-table copy under a read lock, 7z with the password;
//                 counters backup_s, dump_s, x_dump = backup_s / dump_s;
//   BM_Restore  — the restore as the user runs it: `medorin-cli restore --local FOLDER --yes` on the
//                 home, a process of its own (start, unpack, the rows read as data into `temp`,
//                 verified, CHECK, one-step swap); counters restore_s, load_s, x_load = restore_s /
//                 load_s and x_goal = restore_s / 10 (the goal: a 10^6-line backup restored in 10 s).
//                 It runs last: this process lets go of the home (and its embedded server) first.
// The ratios are printed after the run too.
// MEDORIN_BENCH_SMOKE=1: 10^4 lines, one iteration each (a quick check that everything runs).
#include "db/database.h"
#include "db/db.h"
#include "db/tablecopy.h"
#include "exchange/backup.h"
#include "exchange/exchangeclient.h"
#include "abcvendata.h"
#include "benchsupport.h"
#include "session.h"
#include "sevenzip.h"

#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <map>

using namespace medorin;

namespace {

bool smoke() { return qEnvironmentVariable("MEDORIN_BENCH_SMOKE") == QStringLiteral("1"); }
int lines() { return smoke() ? 10000 : 1000000; }
int iterations() { return smoke() ? 1 : 3; }

double wallSeconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A failed step ends the run, but not before the baseline's server: it would outlive the run.
[[noreturn]] void fail();

void mustRun(const QString& program, const QStringList& args, const QString& input = {}, const QString& output = {}) {
    QProcess p;
    if (!input.isEmpty()) p.setStandardInputFile(input);
    if (!output.isEmpty()) p.setStandardOutputFile(output);
    p.start(program, args);
    if (!p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
        fail();
    }
}

struct Bench : abcven::benchsupport::TempHome {
    bool generated = false;
    QString guid, archive;
    QStringList tables;
    std::map<std::string, double> seconds;
    // the baseline's server
    QTemporaryDir serverDir;
    QProcess server;
    QString socket;
    // Before the application object goes: a QProcess must not outlive it.
    void stopServer() {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(10000);
        }
    }
};

Bench& bench() {
    static Bench b;
    return b;
}

void fail() {
    bench().stopServer();
    std::abort();
}

Db& data() {
    Bench& b = bench();
    Db& db = b.open();
    if (b.generated) return db;
    abcven::data::generateConsumption(db, lines());
    b.guid = exchangeGuid(*b.home, activeAccount(db).guid); // the archive's name as the command line makes it
    b.tables = backup::archivedTables(db);
    b.archive = backup::makeArchive(db, *b.home, b.guid);

    // The baseline server gets a copy of the same tables.
    const QString serverData = b.serverDir.filePath(QStringLiteral("data"));
    tablecopy::copyOut(db, QStringLiteral("medor"), b.tables, serverData + QStringLiteral("/medor"));
    b.socket = b.serverDir.filePath(QStringLiteral("s.sock"));
    b.server.start(QStringLiteral("/usr/sbin/mariadbd"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + serverData, QStringLiteral("--socket=") + b.socket,
                    QStringLiteral("--skip-networking"), QStringLiteral("--skip-grant-tables"), QStringLiteral("--user=root"),
                    QStringLiteral("--pid-file=") + b.serverDir.filePath(QStringLiteral("p.pid")),
                    QStringLiteral("--character-set-server=cp1251"), QStringLiteral("--collation-server=cp1251_general_ci"),
                    QStringLiteral("--key_buffer_size=32M"), QStringLiteral("--skip-innodb"),
                    QStringLiteral("--default-storage-engine=MyISAM"), QStringLiteral("--log-error=") + b.serverDir.filePath(QStringLiteral("err.log"))});
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(b.socket) && !deadline.hasExpired()) QThread::msleep(20);
    QStringList repair;
    for (const QString& t : b.tables) repair << QStringLiteral("medor.") + t;
    mustRun(QStringLiteral("mariadb"), {QStringLiteral("--socket=") + b.socket, QStringLiteral("-e"),
                                        QStringLiteral("REPAIR TABLE ") + repair.join(u',') + QStringLiteral(" USE_FRM")});
    b.generated = true;
    return db;
}

void record(benchmark::State& state, const char* name, const std::function<void()>& work) {
    double total = 0;
    for (auto _ : state) {
        const double s = wallSeconds(work);
        state.SetIterationTime(s);
        total += s;
    }
    bench().seconds[name] = total / double(state.iterations());
}

void BM_Backup(benchmark::State& state) {
    Db& db = data();
    Bench& b = bench();
    record(state, "backup", [&] { b.archive = backup::makeArchive(db, *b.home, b.guid); });
    state.counters["backup_s"] = b.seconds["backup"];
    if (b.seconds["dump"] > 0) {
        state.counters["dump_s"] = b.seconds["dump"];
        state.counters["x_dump"] = b.seconds["backup"] / b.seconds["dump"];
    }
}

QString cli() { return QCoreApplication::applicationDirPath() + QStringLiteral("/medorin-cli"); }

void BM_Restore(benchmark::State& state) {
    data();
    Bench& b = bench();
    const QString place = b.serverDir.filePath(QStringLiteral("place"));
    QDir().mkpath(place);
    QFile::copy(b.archive, place + u'/' + QFileInfo(b.archive).fileName());
    if (b.db) {
        b.db->exec(QStringLiteral("FLUSH TABLES"));
        b.db.reset();
        Db::stopEmbedded();
        b.home.reset(); // the home's lock goes with it
    }
    const QString home = b.dir.path();
    record(state, "restore", [&] {
        mustRun(cli(), {QStringLiteral("--home"), home, QStringLiteral("restore"), QStringLiteral("--local"), place,
                        QStringLiteral("--yes")});
    });
    const QString count = b.serverDir.filePath(QStringLiteral("count.txt"));
    mustRun(cli(), {QStringLiteral("--home"), home, QStringLiteral("sql"), QStringLiteral("SELECT COUNT(*) FROM abc_ven")}, {},
            count);
    QFile counted(count);
    if (!counted.open(QIODevice::ReadOnly) || counted.readAll().trimmed().toLongLong() != lines()) fail();
    state.counters["lines"] = lines();
    state.counters["restore_s"] = b.seconds["restore"];
    state.counters["x_goal"] = b.seconds["restore"] / 10.0;
    if (b.seconds["load"] > 0) {
        state.counters["load_s"] = b.seconds["load"];
        state.counters["x_load"] = b.seconds["restore"] / b.seconds["load"];
    }
}

void BM_DumpBaseline(benchmark::State& state) {
    data();
    Bench& b = bench();
    const QString dump = b.serverDir.filePath(QStringLiteral("dump.sql")), arch = b.serverDir.filePath(QStringLiteral("dump.7z"));
    record(state, "dump", [&] {
        mustRun(QStringLiteral("mariadb-dump"), QStringList{QStringLiteral("--socket=") + b.socket, QStringLiteral("medor")} + b.tables,
                {}, dump);
        SevenZip::add(arch, {QStringLiteral("dump.sql")}, b.serverDir.path(), backup::archivePassword(*b.home));
    });
}

void BM_LoadBaseline(benchmark::State& state) {
    data();
    Bench& b = bench();
    const QString out = b.serverDir.filePath(QStringLiteral("out"));
    record(state, "load", [&] {
        SevenZip::extract(b.serverDir.filePath(QStringLiteral("dump.7z")), out, backup::archivePassword(*b.home));
        mustRun(QStringLiteral("mariadb"), {QStringLiteral("--socket=") + b.socket, QStringLiteral("medor")},
                out + QStringLiteral("/dump.sql"));
    });
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    const int n = iterations();
    // Each baseline first: the program's figure is set beside it as a ratio.
    benchmark::RegisterBenchmark("BM_DumpBaseline", BM_DumpBaseline)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Backup", BM_Backup)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_LoadBaseline", BM_LoadBaseline)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BM_Restore", BM_Restore)->Iterations(n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto& s = bench().seconds;
    std::printf("%d consumption lines: backup %.2f s (mariadb-dump + 7z %.2f s, ratio %.2f), restore %.2f s "
                "(7z + mariadb %.2f s, ratio %.2f)\n",
                lines(), s["backup"], s["dump"], s["backup"] / s["dump"], s["restore"], s["load"], s["restore"] / s["load"]);
    std::fflush(stdout);
    bench().stopServer();
    bench().db.reset(); // the connection closes before the embedded server ends at exit
    return 0;
}
