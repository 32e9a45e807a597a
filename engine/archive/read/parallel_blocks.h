// Parallel block decoding for the read interface: a ring of block slots and
// the worker threads that check, decrypt and decode the blocks in them.
//
// The archive is still read by one thread, the caller's: it reads the
// elements and copies each block into a free slot (block_read), and the
// workers take the slots in archive order. The caller hands the records out
// slot by slot in the same order, so what it delivers does not depend on the
// number of threads. Each slot owns everything its block is decoded with: a
// block decoder (method context, work buffer, record index, bitmap) and the
// copies of the keys its frame is checked with. Nothing a worker touches is
// shared with another slot or with the archive control block.
//
// The caller's thread counts as one of the threads: it decodes a block
// itself when it needs one that no worker has taken, so threads - 1
// workers are started.
//
// Every heap allocation is made by the caller's thread, in the order the
// blocks are read, so the allocations of a run do not depend on timing.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include "archive/crypto/adc_frame.h"
#include "archive/crypto/own_cipher.h"
#include "archive/read/block_decoder.h"
#include "archive/read/read_handle.h"
#include "support/heap.h"

// Threads that one handle decodes with at most, and what a request's 0 (one
// per core) comes to.
constexpr int kMaxDecodeThreads = 64;
int decode_threads_for(int requested);

// The memory the slots of one handle may take together; fewer slots are in
// flight when the blocks are large.
constexpr std::size_t kSlotMemoryBudget = 40u << 20;

ControlCounts counts_of(const archive::ArchiveControl& c);

struct BlockSlot {
    BlockDecoder decoder;
    BlockAttributes attrs;  // of the block's data segment

    // What reading the block left (caller's thread).
    bool blockRead = false;    // block_read was called (false: the preparation failed)
    int readRc = 0;            // preparation or block_read; no job runs unless 0
    int endRc = 0;             // ADC: the check of the block's end after the frame
    std::uint64_t zkbAtSegment = 0;
    ControlCounts afterFrame;  // counts once the frame was read (before its end check)
    ControlCounts afterBlock;  // counts once the block was read

    // The keys its frame is checked with (copies, made by the caller).
    BlockProtection protection = BlockProtection::none;
    HeapPtr<std::uint8_t> cipherState;
    HeapObject<AesKeys> aes;
    bool chained = false;      // AES with member keys: the chain below is in use
    Lane chainIn{};            // the member chain the block is checked with
    AesChainPieces pieces;     // to compute the block's chain step again

    // What the job left (worker's thread).
    int frameRc = 0;
    int decodeRc = 0;
};

class ParallelBlocks {
public:
    explicit ParallelBlocks(int threads) : threads_(threads) {}
    ParallelBlocks(const ParallelBlocks&) = delete;
    ParallelBlocks& operator=(const ParallelBlocks&) = delete;
    ~ParallelBlocks();

    // Allocates the ring: 0 or -1.
    int init();

    // Slots read after the current one, not yet handed out, and how many of
    // them are still to be handed out (not dropped).
    std::uint32_t in_flight() const { return static_cast<std::uint32_t>(tail_ - current_ - (haveCurrent_ ? 1 : 0)); }
    std::uint32_t to_hand_out() const { return in_flight() - droppedAhead_; }
    // How many slots may be in flight for blocks of this layout.
    std::uint32_t capacity(const WorkLayout& layout, std::uint32_t maxRecords) const;
    // The slot the next block goes into; prepare_next makes its decoder fit.
    BlockSlot& next_free();
    int prepare_next(const BlockAttributes& a);
    // The next slot holds a block to decode (submit) or a block whose read
    // failed (finish): either way it is in flight from now on.
    void submit();
    void finish();

    // The slot whose records are handed out, or null.
    BlockSlot* current() { return haveCurrent_ ? &slot_at(current_) : nullptr; }
    // Lets the current slot go (and the dropped ones after it) and makes the
    // next one current once its job is done: the caller's thread runs the job
    // itself when no worker has taken it yet. Needs to_hand_out() > 0.
    BlockSlot& advance();
    // Lets the current slot go.
    void release_current();
    // With nothing left to hand out: lets the current slot and the dropped
    // ones go, so that the next block finds a free slot.
    void settle();
    // Drops the first slot still to be handed out (its job is not run when no
    // worker has taken it): its attributes and whether its block was read,
    // with the code reading it left. Needs to_hand_out() > 0.
    struct Dropped {
        BlockAttributes attrs;
        bool blockRead = false;
        int readRc = 0;
    };
    Dropped drop_next();
    // Drops every slot, the current one too (jobs not yet taken are not run).
    void drop_all();

private:
    enum class SlotState : std::uint8_t { Free, Queued, Running, Done };

    BlockSlot& slot_at(std::uint64_t seq) { return slots_[order_[seq % ringSize_]]; }
    SlotState& state_at(std::uint64_t seq) { return states_[order_[seq % ringSize_]]; }
    void give_back(std::uint64_t seq);
    void enqueue(SlotState state);
    void start_worker();
    void worker_loop();
    void look_for_work(std::uint64_t takenBefore) const;
    static void run_job(BlockSlot& s);
    // Takes the job at taken_ when there is one: its sequence, or false.
    bool take_job(std::uint64_t& seq);
    void wait_done(std::uint64_t seq);
    void abandon_queued();
    void stop_workers();

    int threads_;
    HeapPtr<std::uint8_t> slotMemory_;  // the slots, built in place
    BlockSlot* slots_ = nullptr;
    std::uint32_t ringSize_ = 0;
    // The slot of each sequence number in flight (by seq % ringSize_), and
    // the free slots, the one let go last on top: slots are reused before
    // unused ones get buffers, so that no more slots hold buffers than are
    // in flight at once.
    std::uint8_t order_[2 * kMaxDecodeThreads + 1] = {};
    std::uint8_t freeSlots_[2 * kMaxDecodeThreads + 1] = {};
    std::uint32_t freeCount_ = 0;
    bool tailTaken_ = false;  // the slot of tail_ is taken from the free ones

    // Sequence numbers of the slots: current_ hands out records (when
    // haveCurrent_), the slots from there to tail_ are in flight.
    std::uint64_t current_ = 0;
    bool haveCurrent_ = false;
    std::uint32_t droppedAhead_ = 0;  // the first slots in flight are dropped
    std::uint64_t tail_ = 0;

    // Shared with the workers, under mutex_: the state of each ring entry,
    // the slots below queued_ are in flight, below taken_ their jobs were
    // taken (or they had none).
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    SlotState states_[2 * kMaxDecodeThreads + 1] = {};
    std::uint64_t queued_ = 0;
    std::uint64_t taken_ = 0;
    int waiting_ = 0;
    bool stopping_ = false;
    // queued_ and stopping_ as an idle worker watches them without the
    // lock before it sleeps (look_for_work), and whether workers may spin
    // at all: not when there are more threads than cores.
    std::atomic<std::uint64_t> queuedSeen_{0};
    std::atomic<bool> stoppingSeen_{false};
    bool spinWhenIdle_ = false;
    std::thread workers_[kMaxDecodeThreads];
    int started_ = 0;
    bool cannotStart_ = false;
};
