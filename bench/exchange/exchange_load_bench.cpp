// Load on medorin-server: workstations running the synchronization's calls at the same time
// (200 of them; MEDORIN_BENCH_SMOKE=1: 4), against one workstation alone measured in the same
// run, over plain http (127.0.0.1) and over HTTPS (a certificate made for the run), each
// workstation with its own account credential; the server's bounded front against cpp-httplib's
// own listener (--library-listener, a thread per connection) on the same data in the same run.
// Reports requests per second, the p99 latency, its ratio to the lone workstation's, to the
// library listener's and to the goal (100 ms), and the failed requests (which must be none).
#include "benchsmoke.h"
#include "loadcommon.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace {

bool smoke() { return qEnvironmentVariableIntValue("MEDORIN_BENCH_SMOKE") == 1; }

QString bin(const char* name) { return QCoreApplication::applicationDirPath() + u'/' + QLatin1String(name); }

constexpr double GoalP99Ms = 100;

// One home for the whole run, seeded with a directory, scripts and messages, and a certificate.
class SeededHome {
public:
    SeededHome() {
        const QString home = m_dir.path();
        auto admin = [&](const QStringList& args) {
            QProcess p;
            p.start(bin("medorin-server"), QStringList{QStringLiteral("--home"), home, QStringLiteral("admin")} + args);
            p.waitForFinished(120000);
        };
        for (int i = 1; i <= 20; ++i)
            admin({QStringLiteral("user"), QStringLiteral("fio_f=Фамилия%1").arg(i), QStringLiteral("obl_fed=Область"),
                   QStringLiteral("guid={00000000-0000-0000-0000-%1}").arg(i, 12, 10, QLatin1Char('0'))});
        QFile sql(m_dir.filePath(QStringLiteral("s.sql")));
        sql.open(QIODevice::WriteOnly);
        sql.write(QByteArray("INSERT INTO inf (name, znachenie) VALUES ('x', '1');\n").repeated(200));
        sql.close();
        for (int i = 0; i < 3; ++i) admin({QStringLiteral("script"), sql.fileName()});
        admin({QStringLiteral("message"), guid(1), QStringLiteral("Сообщение")});
        QProcess openssl;
        openssl.start(QStringLiteral("openssl"),
                      {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                       QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:P-256"), QStringLiteral("-nodes"),
                       QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                       QStringLiteral("-keyout"), m_dir.filePath(QStringLiteral("tls.key")), QStringLiteral("-out"),
                       m_dir.filePath(QStringLiteral("tls.pem"))});
        openssl.waitForFinished(60000);
    }
    QString path() const { return m_dir.path(); }
    QString file(const char* name) const { return m_dir.filePath(QLatin1String(name)); }
    static QString guid(int n) { return QStringLiteral("{00000000-0000-0000-0000-%1}").arg(n, 12, 10, QLatin1Char('0')); }

private:
    QTemporaryDir m_dir;
};

SeededHome* g_home = nullptr;

// The server on the seeded home for one benchmark (the embedded database serves one process at
// a time): plain http or HTTPS, the front or the library's listener.
class Server {
public:
    Server(bool tls, bool library) {
        // every workstation registers its account from this one address
        QStringList args{QStringLiteral("--home"), g_home->path(), QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0"),
                         QStringLiteral("--accounts-per-hour"), QStringLiteral("100000"), QStringLiteral("--per-address"),
                         QStringLiteral("0")};
        if (library) args << QStringLiteral("--library-listener") << QStringLiteral("--threads") << QStringLiteral("256");
        // MEDORIN_BENCH_SERVER_ARGS: more options for the server (e.g. "--threads 8"), to try settings
        args << qEnvironmentVariable("MEDORIN_BENCH_SERVER_ARGS").split(u' ', Qt::SkipEmptyParts);
        if (tls) args << QStringLiteral("--tls-cert") << g_home->file("tls.pem") << QStringLiteral("--tls-key") << g_home->file("tls.key");
        m_process.start(bin("medorin-server"), args);
        QByteArray out;
        static const QRegularExpression re(QStringLiteral("listening 127\\.0\\.0\\.1:(\\d+)"));
        while (m_process.waitForReadyRead(60000)) {
            out += m_process.readAllStandardOutput();
            const auto m = re.match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                port = m.captured(1).toInt();
                break;
            }
        }
    }
    ~Server() {
        m_process.terminate();
        m_process.waitForFinished(30000);
    }
    int port = 0;

private:
    QProcess m_process;
};

using medorin::benchload::Load;
using medorin::benchload::p99;

std::atomic<int> g_round{0}; // each run's workstations are new accounts

// One workstation's synchronization: the calls in the order the program makes them.
void synchronize(httplib::Client& c, const std::string& guid, std::vector<double>& latencies, long& failed) {
    medorin::benchload::Requests requests{c, latencies, failed};
    auto timed = [&](auto&& call) { requests.timed(call); };
    auto post = [&](const char* path, const httplib::Params& p) { requests.post(path, p); };
    post("/scri/time.php", {});
    post("/scri/connect_info_utf.php", {{"info", " Debian 12; pc; 2.0.0.1 "}, {"guid", guid}});
    post("/scri/user_id_info.php", {});
    for (int n = 1; n <= 3; ++n) post("/scri/user_id_insert.php", {{"id", std::to_string(n)}});
    post("/scri/script_info.php", {});
    for (int n = 1; n <= 3; ++n) {
        post("/scri/script_info_size.php", {{"id", std::to_string(n)}});
        timed([&] { return c.Get(("/up/" + std::to_string(n) + ".7z").c_str()); });
    }
    post("/scri/spec_info_count.php", {{"id", ""}, {"guid", guid}});
    post("/scri/spec_info.php", {{"id", ""}, {"guid", guid}});
    post("/scri/mail_user_utf.php", {{"text_", "Нагрузочное сообщение"}, {"email", "load@gkb1.ru"}, {"guid", guid}});
    post("/scri/ver_info.php", {});
}

Load run(const Server& server, bool tls, int workstations, int rounds) {
    const int base = 1000 * (++g_round);
    return medorin::benchload::runWorkstations(
        workstations, [&](int) { return (tls ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(server.port); },
        [&](int w) { return SeededHome::guid(base + w).toStdString(); },
        [&](httplib::Client& c, const std::string& guid, std::vector<double>& latencies, long& failed) {
            for (int r = 0; r < rounds; ++r) synchronize(c, guid, latencies, failed);
        });
}

double g_aloneP99 = 0;
std::map<bool, Load> g_library; // by HTTPS: the library listener's run

double rateOf(const Load& load) { return medorin::benchload::rate(load); }

void report(benchmark::State& state, const Load& load) {
    state.counters["requests_per_s"] = rateOf(load);
    state.counters["p99_ms"] = p99(load.latenciesMs);
    state.counters["failed"] = double(load.failed);
    state.counters["requests"] = double(load.latenciesMs.size());
    if (load.failed) state.SkipWithError("some requests failed");
}

// range(0): 0 plain http, 1 HTTPS.
void BM_OneWorkstationAlone(benchmark::State& state) {
    const bool tls = state.range(0) == 1;
    const Server server(tls, false);
    if (!server.port) state.SkipWithError("medorin-server did not start");
    for (auto _ : state) {
        const Load load = run(server, tls, 1, smoke() ? 1 : 5);
        g_aloneP99 = p99(load.latenciesMs);
        report(state, load);
    }
}

// range(0): workstations, range(1): 0 plain http, 1 HTTPS, range(2): 0 the front, 1 the
// library's listener (run first: the front's counters compare with it).
void BM_ConcurrentWorkstations(benchmark::State& state) {
    const int workstations = smoke() ? 4 : int(state.range(0));
    const bool tls = state.range(1) == 1;
    const bool library = state.range(2) == 1;
    const Server server(tls, library);
    if (!server.port) state.SkipWithError("medorin-server did not start");
    for (auto _ : state) {
        const Load load = run(server, tls, workstations, smoke() ? 1 : 2);
        report(state, load);
        const double p = p99(load.latenciesMs);
        state.counters["workstations"] = workstations;
        state.counters["p99_vs_alone"] = g_aloneP99 > 0 ? p / g_aloneP99 : 0;
        if (library) {
            g_library[tls] = load;
            continue;
        }
        state.counters["p99_vs_goal"] = p / GoalP99Ms; // the goal: at most 1
        if (g_library.count(tls)) {
            const Load& base = g_library[tls];
            state.counters["rate_vs_library"] = rateOf(load) / std::max(rateOf(base), 1e-9);
            state.counters["p99_vs_library"] = p / std::max(p99(base.latenciesMs), 1e-9);
        }
    }
}

} // namespace

BENCHMARK(BM_OneWorkstationAlone)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConcurrentWorkstations)->Args({200, 0, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConcurrentWorkstations)->Args({200, 0, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_OneWorkstationAlone)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConcurrentWorkstations)->Args({200, 1, 1})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ConcurrentWorkstations)->Args({200, 1, 0})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    SeededHome home;
    g_home = &home;
    return medorin::benchsmoke::runAll(argc, argv); // non-zero when a benchmark reported an error
}
