// A region's exchange on Galera: 200 workstations (MEDORIN_BENCH_SMOKE=1: 4), each with its own
// account, running synchronizations with their writes (a connection note, a message, a small
// backup) against one node with one medorin-server, then against three nodes with one
// medorin-server each and the workstations spread over them; both in the same run. Reports
// requests per second, the p99 latency, the failed requests (which must be none) and, for three
// nodes, both figures as a ratio to one node's.
#include "benchsmoke.h"
#include "galeracluster.h"
#include "loadcommon.h"
#include "serverprocess.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace medorin::test;
using namespace medorin::benchload;

namespace {

std::string guidOf(int workstation) {
    char b[64];
    std::snprintf(b, sizeof b, "{00000000-0000-0000-0000-%012d}", workstation + 1);
    return b;
}

// One workstation's synchronization: the reads and the writes a workstation makes.
void synchronize(httplib::Client& c, const std::string& guid, int round, std::vector<double>& latencies, long& failed) {
    Requests requests{c, latencies, failed};
    auto post = [&](const char* path, const httplib::Params& p) { requests.post(path, p); };
    const std::string key = "bench-" + guid.substr(25, 12) + "-" + std::to_string(round);
    post("/scri/time.php", {});
    post("/scri/connect_info_utf.php", {{"info", " Debian 12; ws; 2.0 "}, {"guid", guid}, {"request_key", "c" + key}});
    post("/scri/user_id_info.php", {});
    post("/scri/user_id_insert.php", {{"id", "1"}});
    post("/scri/script_info.php", {});
    post("/scri/spec_info_count.php", {{"id", ""}, {"guid", guid}});
    post("/scri/spec_info.php", {{"id", ""}, {"guid", guid}});
    post("/scri/mail_user_utf.php", {{"text_", "Нагрузка " + key}, {"email", "load@gkb1.ru"}, {"guid", guid}, {"request_key", "m" + key}});
    httplib::MultipartFormDataItems upload{{"uploadfile", std::string(8192, char('a' + round % 26)), guid + ".7z", "application/x-7z-compressed"}};
    requests.timed([&] { return c.Post("/scri/uploadfile3.php", upload); });
    post("/scri/ver_info.php", {});
}

Load run(const std::vector<int>& ports, int workstations, int rounds) {
    return runWorkstations(
        workstations, [&](int w) { return "http://127.0.0.1:" + std::to_string(ports[size_t(w) % ports.size()]); }, guidOf,
        [&](httplib::Client& c, const std::string& guid, std::vector<double>& latencies, long& failed) {
            for (int r = 0; r < rounds; ++r) synchronize(c, guid, r, latencies, failed);
        });
}

// A cluster of `nodes` with one medorin-server per node, loaded once; false (with the reason
// given to the state) when it could not be set up or a request failed.
bool measure(benchmark::State& state, int nodes, Load& load) {
    GaleraCluster cluster(nodes);
    if (!cluster.start()) {
        state.SkipWithError(("the cluster did not start: " + cluster.why().toStdString()).c_str());
        return false;
    }
    qputenv("MEDORIN_SERVER_DB_PASSWORD", GaleraCluster::Password.toUtf8());
    std::vector<std::unique_ptr<ServerProcess>> servers;
    std::vector<int> ports;
    for (int n = 1; n <= nodes; ++n) {
        servers.push_back(std::make_unique<ServerProcess>());
        // every workstation registers its account and connects from 127.0.0.1
        if (!servers.back()->start(cluster.serverDatabaseOptions(n) +
                                   QStringList{QStringLiteral("--accounts-per-hour"), QStringLiteral("100000"),
                                               QStringLiteral("--per-address"), QStringLiteral("0")})) {
            state.SkipWithError("medorin-server did not start");
            return false;
        }
        ports.push_back(servers.back()->port());
    }
    if (servers[0]->admin(QStringList{QStringLiteral("user"), QStringLiteral("fio_f=Врач"), QStringLiteral("guid={BBBBBBBB-0000-0000-0000-000000000001}")} +
                          cluster.serverDatabaseOptions(1)) != 0) {
        state.SkipWithError("seeding failed");
        return false;
    }
    const int workstations = medorin::benchsmoke::size(int(state.range(0)), 4);
    for (auto _ : state) load = run(ports, workstations, medorin::benchsmoke::size(3, 1));
    state.counters["workstations"] = workstations;
    state.counters["requests_per_s"] = rate(load);
    state.counters["p99_ms"] = p99(load.latenciesMs);
    state.counters["failed"] = double(load.failed);
    state.counters["requests"] = double(load.latenciesMs.size());
    if (load.failed) state.SkipWithError("some requests failed");
    return load.failed == 0;
}

Load g_oneNode;

void BM_OneNode(benchmark::State& state) { measure(state, 1, g_oneNode); }

void BM_ThreeNodes(benchmark::State& state) {
    Load load;
    if (!measure(state, 3, load) || g_oneNode.latenciesMs.empty()) return;
    state.counters["rate_vs_one_node"] = rate(load) / std::max(rate(g_oneNode), 1e-9);
    const double oneP99 = p99(g_oneNode.latenciesMs);
    state.counters["p99_vs_one_node"] = oneP99 > 0 ? p99(load.latenciesMs) / oneP99 : 0;
}

} // namespace

BENCHMARK(BM_OneNode)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_ThreeNodes)->Arg(200)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    return medorin::benchsmoke::runAll(argc, argv); // non-zero when a benchmark reported an error
}
