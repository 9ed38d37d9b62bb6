#pragma once
// What the exchange load benchmarks share: the latencies of a load, its p99, and a
// workstation's account registered and carried by every request of its client.
#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace medorin::benchload {

struct Load {
    std::vector<double> latenciesMs;
    long failed = 0;
    double seconds = 0;
};

inline double p99(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

// Times each request of one workstation; a request with no answer or another status than 200
// counts as failed.
struct Requests {
    httplib::Client& client;
    std::vector<double>& latencies;
    long& failed;
    template <typename Call>
    void timed(Call&& call) {
        const auto t0 = std::chrono::steady_clock::now();
        auto res = call();
        latencies.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
        if (!res || res->status != 200) ++failed;
    }
    void post(const char* path, const httplib::Params& params) {
        timed([&] { return client.Post(path, params); });
    }
};

inline double rate(const Load& l) { return double(l.latenciesMs.size()) / std::max(l.seconds, 1e-9); }

// Registers guid with the server and sends its credential with every later request.
inline bool signIn(httplib::Client& c, const std::string& guid) {
    auto res = c.Post("/scri/user_register.php", httplib::Params{{"guid", guid}});
    if (!res || res->status != 200) return false;
    const std::string& body = res->body;
    const size_t a = body.find("\r\n");
    const size_t b = a == std::string::npos ? a : body.find("\r\n", a + 2);
    if (b == std::string::npos) return false;
    c.set_default_headers({{"Authorization", "Bearer " + guid + ":" + body.substr(a + 2, b - a - 2)}});
    return true;
}

// Workstations at once, each on a thread of its own with its own client (made by
// client(w) for the address url(w)) and account (guid(w)): each signs in, then runs
// work(client, guid, latencies, failed). The latencies of all, and the time the load took.
template <typename Url, typename Guid, typename Work>
Load runWorkstations(int workstations, Url&& url, Guid&& guid, Work&& work) {
    Load load;
    std::mutex m;
    const auto t0 = std::chrono::steady_clock::now();
    std::vector<std::thread> threads;
    for (int w = 0; w < workstations; ++w)
        threads.emplace_back([&, w] {
            httplib::Client c(url(w));
            c.enable_server_certificate_verification(false); // the run's own certificate
            c.set_connection_timeout(30);
            c.set_read_timeout(60);
            c.set_keep_alive(true);
            c.set_tcp_nodelay(true);
            std::vector<double> latencies;
            long failed = 0;
            const std::string account = guid(w);
            if (!signIn(c, account)) ++failed;
            work(c, account, latencies, failed);
            std::lock_guard lock(m);
            load.latenciesMs.insert(load.latenciesMs.end(), latencies.begin(), latencies.end());
            load.failed += failed;
        });
    for (std::thread& t : threads) t.join();
    load.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return load;
}

} // namespace medorin::benchload
