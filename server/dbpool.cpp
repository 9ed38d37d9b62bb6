#include "server/dbpool.h"
#include "error.h"

#include <future>

extern "C" void mysql_thread_end(void);

namespace medorin::server {

DbPool::DbPool(const DbSettings& settings, int connections) : m_settings(settings) {
    for (int i = 0; i < connections; ++i) {
        std::promise<void> ready;
        std::future<void> opened = ready.get_future();
        m_threads.emplace_back(&DbPool::worker, this, &ready);
        try {
            opened.get(); // a connection that cannot be made fails the start
        } catch (...) {
            m_threads.back().join();
            m_threads.pop_back();
            stop();
            throw;
        }
    }
}

DbPool::~DbPool() { stop(); }

void DbPool::stop() {
    {
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_threads)
        if (t.joinable()) t.join();
    m_threads.clear();
}

void DbPool::worker(std::promise<void>* ready) {
    std::unique_ptr<Db> db;
    try {
        db = std::make_unique<Db>(m_settings);
        ready->set_value();
    } catch (...) {
        ready->set_exception(std::current_exception());
        mysql_thread_end();
        return;
    }
    for (;;) {
        Task* task = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) break;
            task = m_queue.front();
            m_queue.pop_front();
        }
        try {
            (*task->work)(*db);
        } catch (...) {
            task->error = std::current_exception();
        }
        {
            std::lock_guard lock(m_mutex);
            task->done = true;
        }
        m_finished.notify_all();
    }
    db.reset();
    mysql_thread_end();
}

void DbPool::run(const std::function<void(Db&)>& work) {
    Task task{&work, nullptr, false};
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(&task);
    }
    m_wake.notify_one();
    {
        std::unique_lock lock(m_mutex);
        m_finished.wait(lock, [&] { return task.done; });
    }
    if (task.error) std::rethrow_exception(task.error);
}

} // namespace medorin::server
