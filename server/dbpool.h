#pragma once
// Database connections of the exchange server. Each connection lives on its own thread and
// only that thread uses it (the embedded server ties a connection to the thread that made
// it); request handlers hand work over and wait for it.
#include "db/db.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace medorin::server {

class DbPool {
public:
    // Opens `connections` connections with settings (the database already exists).
    DbPool(const DbSettings& settings, int connections);
    ~DbPool();
    DbPool(const DbPool&) = delete;
    DbPool& operator=(const DbPool&) = delete;

    // Runs work on a free connection and returns when it is done; rethrows its exception.
    void run(const std::function<void(Db&)>& work);

private:
    struct Task {
        const std::function<void(Db&)>* work;
        std::exception_ptr error;
        bool done = false;
    };
    void worker(std::promise<void>* ready);
    void stop();

    DbSettings m_settings;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_finished;
    std::deque<Task*> m_queue;
    bool m_stop = false;
    std::vector<std::thread> m_threads;
};

} // namespace medorin::server
