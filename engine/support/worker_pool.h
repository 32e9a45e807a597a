// A small pool of worker threads for jobs that are queued in order and
// collected in the same order: job n is handed to the first idle worker,
// and the caller waits for job 0, 1, 2, ... one after another. Each job is
// told the number of the worker that runs it (0 to threads - 1), so that it
// can use that worker's own tools (an encoder, a buffer) and nothing else.
//
// Threads start as jobs arrive, up to the pool's size. When none can be
// started at all, the caller's thread runs each job itself in submit(), as
// worker 0, so a pool always gets its jobs done.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class WorkerPool {
public:
    using Job = std::function<void(int worker)>;

    // threads: 1 or more.
    explicit WorkerPool(int threads);
    // Drops the jobs no worker has taken and waits for the running ones.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    int threads() const { return threads_; }
    // Queues a job; returns its number (0, 1, 2, ... in the order of the calls).
    std::uint64_t submit(Job job);
    // Whether the next job to collect has run (or was dropped); the jobs
    // are collected in their order, each once.
    bool next_done();
    // Waits for the next job to collect and collects it: its number.
    std::uint64_t collect();
    // Jobs queued and not collected yet.
    std::uint64_t outstanding() const { return submitted_ - collected_; }
    // Drops every job no worker has taken yet (they are never run) and
    // waits for the running ones; all of them count as collected.
    void drop_all();

private:
    void worker_loop(int worker);
    void start_worker();  // with mutex_ held

    const int threads_;
    std::uint64_t submitted_ = 0;  // the caller's: jobs queued so far
    std::uint64_t collected_ = 0;  // the caller's: jobs collected so far

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    // Under mutex_: the jobs not taken yet (job taken_ first), and whether
    // each job from collected_ on is done.
    std::deque<Job> queue_;
    std::uint64_t taken_ = 0;
    std::deque<bool> doneFlags_;
    std::uint64_t flagsFrom_ = 0;  // job number of doneFlags_.front()
    int idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
    bool cannotStart_ = false;
};
