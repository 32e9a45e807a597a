// The ring of block slots and its worker threads.
#include "archive/read/parallel_blocks.h"

#include <algorithm>
#include <new>
#include <system_error>

#include "support/platform.h"
#include "support/secrets.h"

int decode_threads_for(int requested)
{
    if (requested <= 0)
        requested = static_cast<int>(platform::usable_cores());
    return std::min(requested, kMaxDecodeThreads);
}

ControlCounts counts_of(const archive::ArchiveControl& c) { return {c.zks, c.zkb, c.checkedRecords}; }

ParallelBlocks::~ParallelBlocks()
{
    drop_all();
    stop_workers();
    for (std::uint32_t i = 0; slots_ != nullptr && i < ringSize_; ++i) {
        BlockSlot& s = slots_[i];
        if (s.cipherState)
            secure_wipe(s.cipherState.get(), kCipherStateSize);
        s.~BlockSlot();  // the AES copy wipes itself
    }
}

int ParallelBlocks::init()
{
    ringSize_ = static_cast<std::uint32_t>(2 * threads_ + 1);
    spinWhenIdle_ = static_cast<unsigned>(threads_) <= platform::usable_cores();
    slotMemory_.reset(heap_alloc_array<std::uint8_t>(sizeof(BlockSlot) * ringSize_));
    if (!slotMemory_)
        return zc::kNoMemory;
    slots_ = reinterpret_cast<BlockSlot*>(slotMemory_.get());
    for (std::uint32_t i = 0; i < ringSize_; ++i) {
        new (&slots_[i]) BlockSlot();
        slots_[i].decoder.decode_blocks_apart();  // blocks side by side: see CarriedState
        freeSlots_[i] = static_cast<std::uint8_t>(ringSize_ - 1 - i);
    }
    freeCount_ = ringSize_;
    return 0;
}

BlockSlot& ParallelBlocks::next_free()
{
    if (!tailTaken_) {
        order_[tail_ % ringSize_] = freeSlots_[--freeCount_];
        tailTaken_ = true;
    }
    return slot_at(tail_);
}

// Called with mutex_ held: the slot of seq is free again. Slots are given
// back in sequence order, each one done, so no job at or below seq is left
// to take: a dropped block's job that no worker took is never taken now,
// once its slot may hold a later block.
void ParallelBlocks::give_back(std::uint64_t seq)
{
    state_at(seq) = SlotState::Free;
    taken_ = std::max(taken_, seq + 1);
    freeSlots_[freeCount_++] = order_[seq % ringSize_];
}

std::uint32_t ParallelBlocks::capacity(const WorkLayout& layout, std::uint32_t maxRecords) const
{
    // A slot: its work buffer and record index, and room for a method
    // context and key copies.
    constexpr std::size_t kContextAllowance = 512u << 10;
    const std::size_t slot = layout.total + std::size_t{maxRecords} * sizeof(RecordSpan) + kContextAllowance;
    const std::size_t fits = kSlotMemoryBudget / slot;
    return static_cast<std::uint32_t>(std::clamp<std::size_t>(fits, 2, ringSize_ - 1));
}

int ParallelBlocks::prepare_next(const BlockAttributes& a)
{
    BlockSlot& s = next_free();
    s.attrs = a;
    s.blockRead = false;
    s.readRc = 0;
    s.endRc = 0;
    s.frameRc = 0;
    s.decodeRc = 0;
    s.chained = false;
    // A buffer left large by an earlier block size is given back, so that
    // the slots in flight stay within the memory budget.
    return s.decoder.prepare(a.method, a.charset, a.blockSize, true);
}

void ParallelBlocks::enqueue(SlotState state)
{
    next_free();
    std::unique_lock lock(mutex_);
    state_at(tail_) = state;
    ++tail_;
    tailTaken_ = false;
    queued_ = tail_;
    queuedSeen_.store(queued_, std::memory_order_release);
    if (state == SlotState::Queued) {
        if (waiting_ > 0)
            work_.notify_one();
        else if (started_ < threads_ - 1 && !cannotStart_)  // the caller's thread is one of them
            start_worker();
    }
}

void ParallelBlocks::submit() { enqueue(SlotState::Queued); }

void ParallelBlocks::finish() { enqueue(SlotState::Done); }

// Called with mutex_ held.
void ParallelBlocks::start_worker()
{
    try {
        workers_[started_] = std::thread([this] { worker_loop(); });
        ++started_;
    } catch (const std::system_error&) {
        cannotStart_ = true;  // the caller's thread runs the jobs itself
    }
}

void ParallelBlocks::stop_workers()
{
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        stoppingSeen_.store(true, std::memory_order_release);
    }
    work_.notify_all();
    for (int i = 0; i < started_; ++i)
        workers_[i].join();
    started_ = 0;
}

// Called with mutex_ held.
bool ParallelBlocks::take_job(std::uint64_t& seq)
{
    while (taken_ < queued_) {
        seq = taken_++;
        SlotState& state = state_at(seq);
        if (state == SlotState::Queued) {
            state = SlotState::Running;
            return true;
        }
    }
    return false;
}

void ParallelBlocks::worker_loop()
{
    std::unique_lock lock(mutex_);
    bool spun = false;  // looked for work without the lock since the last job or wake-up
    for (;;) {
        std::uint64_t seq = 0;
        if (take_job(seq)) {
            BlockSlot& s = slot_at(seq);
            lock.unlock();
            run_job(s);
            lock.lock();
            state_at(seq) = SlotState::Done;
            done_.notify_all();
            spun = false;
            continue;
        }
        if (stopping_)
            return;
        if (spinWhenIdle_ && !spun) {
            spun = true;
            const std::uint64_t takenBefore = taken_;
            lock.unlock();
            look_for_work(takenBefore);
            lock.lock();
            continue;  // what came meanwhile is looked at under the lock
        }
        spun = false;
        ++waiting_;
        work_.wait(lock);
        --waiting_;
    }
}

// An idle worker waits a little for the next job before it sleeps: the
// blocks of the fast methods come every few tens of microseconds, and
// waking a sleeping thread costs the reader's thread a system call and the
// worker a switch for each of them. Returns when a job was queued or the
// workers are stopping, or after a while.
void ParallelBlocks::look_for_work(std::uint64_t takenBefore) const
{
    constexpr int kPauses = 2000;  // some 20 to 100 microseconds
    for (int i = 0; i < kPauses; ++i) {
        if (queuedSeen_.load(std::memory_order_acquire) > takenBefore ||
            stoppingSeen_.load(std::memory_order_acquire))
            return;
        platform::cpu_pause();
    }
}

void ParallelBlocks::run_job(BlockSlot& s)
{
    BlockKeys keys;
    if (s.cipherState)
        keys.cipherState = {s.cipherState.get(), kCipherStateSize};
    keys.aes = s.aes.get();
    s.frameRc = s.decoder.open_frame(s.protection, keys);
    s.decodeRc = s.frameRc == 0 ? s.decoder.decode() : 0;
}

void ParallelBlocks::wait_done(std::uint64_t seq)
{
    std::unique_lock lock(mutex_);
    while (state_at(seq) != SlotState::Done) {
        // A job no worker has taken yet: the caller's thread runs it (jobs
        // are taken in order, so it is this one or one before it).
        std::uint64_t job = 0;
        if (take_job(job)) {
            lock.unlock();
            run_job(slot_at(job));
            lock.lock();
            state_at(job) = SlotState::Done;
            done_.notify_all();
            continue;
        }
        done_.wait(lock);
    }
}

void ParallelBlocks::release_current()
{
    if (!haveCurrent_)
        return;
    slot_at(current_).decoder.clear();
    {
        std::unique_lock lock(mutex_);
        give_back(current_);
    }
    haveCurrent_ = false;
    ++current_;
}

void ParallelBlocks::settle()
{
    release_current();
    for (; droppedAhead_ > 0; --droppedAhead_) {
        haveCurrent_ = true;
        wait_done(current_);
        release_current();
    }
}

BlockSlot& ParallelBlocks::advance()
{
    settle();
    haveCurrent_ = true;
    wait_done(current_);
    return slot_at(current_);
}

ParallelBlocks::Dropped ParallelBlocks::drop_next()
{
    const std::uint64_t seq = current_ + (haveCurrent_ ? 1 : 0) + droppedAhead_;
    BlockSlot& s = slot_at(seq);
    {
        std::unique_lock lock(mutex_);
        if (state_at(seq) == SlotState::Queued)
            state_at(seq) = SlotState::Done;  // not taken yet: it is never run
    }
    ++droppedAhead_;
    return {s.attrs, s.blockRead, s.readRc != 0 ? s.readRc : s.endRc};
}

void ParallelBlocks::abandon_queued()
{
    std::unique_lock lock(mutex_);
    for (std::uint64_t seq = taken_; seq < tail_; ++seq)
        if (state_at(seq) == SlotState::Queued)
            state_at(seq) = SlotState::Done;
    taken_ = std::max(taken_, tail_);
}

void ParallelBlocks::drop_all()
{
    abandon_queued();
    const std::uint64_t first = current_;
    for (std::uint64_t seq = first; seq < tail_; ++seq)
        wait_done(seq);
    std::unique_lock lock(mutex_);
    for (std::uint64_t seq = first; seq < tail_; ++seq) {
        slot_at(seq).decoder.clear();
        give_back(seq);
    }
    current_ = tail_;
    haveCurrent_ = false;
    droppedAhead_ = 0;
}
