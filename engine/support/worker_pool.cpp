// The worker pool: a queue of jobs under one mutex, taken in order.
#include "support/worker_pool.h"

#include <system_error>

WorkerPool::WorkerPool(int threads) : threads_(threads < 1 ? 1 : threads) {}

WorkerPool::~WorkerPool()
{
    drop_all();
    {
        // Set under the mutex, so a worker that has just read stopping_ as false is already
        // waiting when notify_all() comes and cannot miss it.
        std::unique_lock lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& t : workers_)
        t.join();
}

// Called with mutex_ held.
void WorkerPool::start_worker()
{
    const int worker = static_cast<int>(workers_.size());
    try {
        workers_.emplace_back([this, worker] { worker_loop(worker); });
    } catch (const std::system_error&) {
        cannotStart_ = true;
    }
}

std::uint64_t WorkerPool::submit(Job job)
{
    // submitted_ and collected_ are used outside the mutex too, so submit(), next_done(),
    // collect() and drop_all() have to be called from one thread.
    const std::uint64_t number = submitted_++;
    std::unique_lock lock(mutex_);
    doneFlags_.push_back(false);
    queue_.push_back(std::move(job));
    if (idle_ > 0)
        work_.notify_one();
    else if (static_cast<int>(workers_.size()) < threads_ && !cannotStart_)
        start_worker();
    // No thread could be started: the job runs here and now.
    while (workers_.empty() && !queue_.empty()) {
        Job next = std::move(queue_.front());
        queue_.pop_front();
        const std::uint64_t n = taken_++;
        lock.unlock();
        next(0);
        next = nullptr;
        lock.lock();
        doneFlags_[n - flagsFrom_] = true;
    }
    return number;
}

void WorkerPool::worker_loop(int worker)
{
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!queue_.empty()) {
            Job job = std::move(queue_.front());
            queue_.pop_front();
            const std::uint64_t n = taken_++;
            lock.unlock();
            job(worker);
            job = nullptr;  // what the job holds goes before it counts as done
            lock.lock();
            // The flags start at job flagsFrom_: with flagsFrom_ 3, job 5 has index 2. The index
            // is worked out after relocking, because collect() may have moved flagsFrom_ while the
            // job ran.
            doneFlags_[n - flagsFrom_] = true;
            done_.notify_all();
            continue;
        }
        if (stopping_)
            return;
        ++idle_;
        // Needs no predicate: after a wake-up, even a spurious one, the loop looks at the queue
        // and stopping_ again.
        work_.wait(lock);
        --idle_;
    }
}

bool WorkerPool::next_done()
{
    if (collected_ == submitted_)
        return false;
    std::unique_lock lock(mutex_);
    return doneFlags_.front();
}

std::uint64_t WorkerPool::collect()
{
    if (collected_ == submitted_)
        return collected_;  // nothing to collect
    std::unique_lock lock(mutex_);
    // Later jobs may finish first and wake this wait, but the front flag belongs to job
    // collected_, which keeps the order.
    done_.wait(lock, [this] { return doneFlags_.front(); });
    doneFlags_.pop_front();
    ++flagsFrom_;
    return collected_++;
}

void WorkerPool::drop_all()
{
    std::unique_lock lock(mutex_);
    while (!queue_.empty()) {
        queue_.pop_front();
        // With jobs 0 to 4 queued and two taken, 2, 3 and 4 are flagged done unrun, and the wait
        // below is left with 0 and 1.
        doneFlags_[taken_++ - flagsFrom_] = true;
    }
    done_.wait(lock, [this] {
        for (bool done : doneFlags_)
            if (!done)
                return false;
        return true;
    });
    flagsFrom_ += doneFlags_.size();
    doneFlags_.clear();
    collected_ = submitted_;
}
