// Two copies of one keyed write at once (a reply late, the request sent again while the first
// still runs): both are answered alike and the write is done once; a registration is never
// refused as "already registered" by its own copy.
#include "exchangetest.h"

#include <httplib.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

using namespace medorin;
using namespace medorin::test;

namespace {

std::string guidOf(int n) {
    char b[64];
    std::snprintf(b, sizeof b, "{DDDDDDDD-0000-0000-0000-%012d}", n);
    return b;
}

struct Twice {
    int refused = 0; // answers other than 200
    int differ = 0;  // pairs whose answers differ
};

// Each of `count` requests sent twice at the same moment, 20 pairs at a time.
Twice sendTwiceAtOnce(int port, int count, const std::function<httplib::Result(httplib::Client&, int)>& request) {
    Twice out;
    constexpr int AtOnce = 20;
    for (int first = 0; first < count; first += AtOnce) {
        std::vector<std::pair<int, std::string>> answers(2 * AtOnce); // status (0: none), body
        std::vector<std::thread> threads;
        for (int i = 0; i < 2 * AtOnce; ++i)
            threads.emplace_back([&, i] {
                httplib::Client c("127.0.0.1", port);
                if (const httplib::Result r = request(c, first + i / 2)) answers[size_t(i)] = {r->status, r->body};
            });
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < answers.size(); i += 2) {
            const auto& [a, b] = std::pair(answers[i], answers[i + 1]);
            out.refused += (a.first != 200) + (b.first != 200);
            if (a.first == 200 && b.first == 200 && a.second != b.second) ++out.differ;
        }
    }
    return out;
}

TEST(KeyedWrites, TwoCopiesAtOnceAreAnsweredAlikeAndDoneOnce) {
    ServerProcess server;
    ASSERT_TRUE(server.start({QStringLiteral("--accounts-per-hour"), QStringLiteral("100000"), QStringLiteral("--mail-per-day"),
                              QStringLiteral("100000")}));
    std::string secret;
    const Twice registrations = sendTwiceAtOnce(server.port(), 200, [&](httplib::Client& c, int n) {
        auto r = c.Post("/scri/user_register.php",
                        httplib::Params{{"guid", guidOf(n)}, {"request_key", "registration-key-of-account-number-" + std::to_string(n)}});
        if (n == 0 && r && r->status == 200) {
            const size_t line = r->body.find("\r\n") + 2; // "ok", the secret
            secret = r->body.substr(line, r->body.find("\r\n", line) - line);
        }
        return r;
    });
    std::printf("200 registrations sent twice at once: %d answers refused, %d pairs with two answers\n", registrations.refused,
                registrations.differ);
    EXPECT_EQ(registrations.refused, 0);
    EXPECT_EQ(registrations.differ, 0);

    ASSERT_FALSE(secret.empty());
    const httplib::Headers auth{{"Authorization", "Bearer " + guidOf(0) + ':' + secret}};
    const Twice messages = sendTwiceAtOnce(server.port(), 100, [&](httplib::Client& c, int n) {
        return c.Post("/scri/mail_user_utf.php", auth,
                      httplib::Params{{"text_", "Сообщение " + std::to_string(n)}, {"email", "a@gkb1.ru"}, {"guid", guidOf(0)},
                                      {"request_key", "mail-key-" + std::to_string(n)}});
    });
    std::printf("100 messages sent twice at once: %d answers refused, %d pairs stored twice\n", messages.refused, messages.differ);
    EXPECT_EQ(messages.refused, 0);
    EXPECT_EQ(messages.differ, 0);
}

} // namespace
