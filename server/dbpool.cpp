#include "server/dbpool.h"
#include "error.h"

#include <QRandomGenerator>
#include <chrono>
#include <future>

namespace medorin::server {

bool isUnavailableError(unsigned e) {
    switch (e) {
    case 1047: // WSREP has not yet prepared node for application use (not in the primary component)
    case 1053: // server shutdown in progress
    case 1180: // error during COMMIT: on a Galera node that lost the primary component, nothing committed
    case 1927: // connection killed
    case 2002: // cannot connect through the socket
    case 2003: // cannot connect to the host
    case 2006: // server has gone away
    case 2013: // lost connection during query
    case 2055: // lost connection (system error)
        return true;
    default:
        return false;
    }
}

bool isRetryableConflict(unsigned e) {
    return e == 1213   // deadlock, and Galera's certification failure
           || e == 1205; // lock wait timeout
}

void inTransaction(Db& db, const std::function<void(Db&)>& work) {
    constexpr int attempts = 8;
    for (int attempt = 1;; ++attempt) {
        try {
            db.exec(QStringLiteral("START TRANSACTION"));
            work(db);
            db.exec(QStringLiteral("COMMIT"));
            return;
        } catch (const Error&) {
            const unsigned code = db.errorNumber();
            if (!isUnavailableError(code)) {
                try {
                    db.exec(QStringLiteral("ROLLBACK"));
                } catch (const Error&) {
                }
            }
            if (!isRetryableConflict(code)) throw;
            if (attempt == attempts) throw Unavailable("the transaction kept conflicting with other nodes");
        } catch (...) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (const Error&) {
            }
            throw;
        }
        // A short random pause, growing with the attempts, so the conflicting writers part.
        std::this_thread::sleep_for(std::chrono::milliseconds(QRandomGenerator::global()->bounded(2, 10 * attempt + 3)));
    }
}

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

std::unique_ptr<Db> DbPool::open() const {
    auto db = std::make_unique<Db>(m_settings);
    if (!db->isEmbedded()) {
        // On a Galera node a read waits until the node has applied what the cluster committed
        // before it, so a workstation that wrote through one node reads it back through another.
        bool galera = false;
        try {
            galera = db->scalar(QStringLiteral("SELECT @@GLOBAL.wsrep_on")) == QStringLiteral("1");
        } catch (const Error&) {
            // a server built without replication
        }
        if (galera) db->exec(QStringLiteral("SET SESSION wsrep_sync_wait = 1"));
    }
    return db;
}

void DbPool::worker(std::promise<void>* ready) {
    std::unique_ptr<Db> db;
    try {
        db = open();
        ready->set_value();
    } catch (...) {
        ready->set_exception(std::current_exception());
        Db::endThread();
        return;
    }
    auto lastUse = std::chrono::steady_clock::now();
    for (;;) {
        Task* task = nullptr;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty()) break;
            task = m_queue.front();
            m_queue.pop_front();
        }
        // A connection left idle may have been cut meanwhile (its database restarted): it is
        // tried before it gets work, so the first request after the outage is not refused.
        if (db && std::chrono::steady_clock::now() - lastUse > std::chrono::seconds(1)) {
            try {
                db->exec(QStringLiteral("DO 1"));
            } catch (const Error&) {
                if (isUnavailableError(db->errorNumber())) db.reset();
            }
        }
        perform(db, *task);
        lastUse = std::chrono::steady_clock::now();
        {
            std::lock_guard lock(m_mutex);
            task->done = true;
        }
        m_finished.notify_all();
    }
    db.reset();
    Db::endThread();
}

void DbPool::perform(std::unique_ptr<Db>& db, Task& task) {
    if (!db) {
        try {
            db = open();
        } catch (const Error& e) {
            task.error = std::make_exception_ptr(Unavailable(std::string("the database cannot be reached: ") + e.what()));
            return;
        }
    }
    try {
        if (task.transaction) inTransaction(*db, *task.work);
        else (*task.work)(*db);
    } catch (const Error& e) {
        const unsigned code = db->errorNumber();
        if (isRetryableConflict(code)) {
            // a read that waited too long (a cluster node that cannot give a causal read now)
            task.error = std::make_exception_ptr(Unavailable(std::string("the database is busy: ") + e.what()));
        } else if (isUnavailableError(code)) {
            // A lost connection is made again for the next work; a node out of the primary
            // component may serve again later, on a fresh connection too.
            db.reset();
            task.error = std::make_exception_ptr(Unavailable(std::string("the database does not serve: ") + e.what()));
        } else {
            task.error = std::current_exception();
        }
    } catch (...) {
        task.error = std::current_exception();
    }
}

void DbPool::submit(Task& task) {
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

void DbPool::run(const std::function<void(Db&)>& work) {
    Task task{&work, false, nullptr, false};
    submit(task);
}

void DbPool::transaction(const std::function<void(Db&)>& work) {
    Task task{&work, true, nullptr, false};
    submit(task);
}

} // namespace medorin::server
