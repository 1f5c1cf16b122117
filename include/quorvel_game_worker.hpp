/*
 * quorvel_game_worker.hpp: calls that never block a game's frame.
 *
 * A worker owns a few threads, started when it is made and joined when it is
 * destroyed; nothing else in the layer starts a thread. submit() queues a
 * call and returns a pending result at once: the frame loop asks ready(),
 * takes the result with get(), or lets poll() run a completion function on
 * its own thread. cancel() reaches the call through its cancel function and
 * ends its back-off waits. Destroying the worker cancels every call queued
 * or running and waits for them.
 */
#ifndef QUORVEL_GAME_WORKER_HPP
#define QUORVEL_GAME_WORKER_HPP

#include "quorvel_game.hpp"
#include "quorvel_game_cancel.hpp"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace quorvel {

namespace detail {

// One submitted call, shared by the worker and the game's pending object.
struct pending_state {
    std::function<result(const call_options*)> call;  // dropped once run, with what it captured
    std::function<void(result)> then;                 // run by worker::poll(), or empty
    cancel_source stop;
    std::mutex mutex;
    std::condition_variable done_signal;
    result value;
    bool done = false;     // the call has returned
    bool settled = false;  // ... and its result is in value, or went to `then`
};

}  // namespace detail

/// The result of a submitted call, to poll from the frame loop. Move-only;
/// destroying it neither waits for nor cancels the call.
class pending {
public:
    pending() noexcept = default;
    pending(pending&&) noexcept = default;
    pending& operator=(pending&&) noexcept = default;
    pending(const pending&) = delete;
    pending& operator=(const pending&) = delete;

    /// False for a default-made or moved-from pending.
    bool valid() const noexcept { return state_ != nullptr; }

    /// True once the result can be taken without waiting (for a call with a
    /// completion function: once poll() has run it).
    bool ready() const noexcept {
        if (!state_) return false;
        std::lock_guard<std::mutex> lock(state_->mutex);
        return state_->settled;
    }

    /// Waits up to `timeout` for ready().
    template <class Rep, class Period>
    bool wait_for(std::chrono::duration<Rep, Period> timeout) const {
        if (!state_) return false;
        std::unique_lock<std::mutex> lock(state_->mutex);
        return state_->done_signal.wait_for(lock, timeout, [this] { return state_->settled; });
    }

    /// Takes the result, waiting for the call if it has not returned yet.
    /// Once; afterwards, and for a call whose result went to its completion
    /// function, the result is empty (reads as transport).
    result get() {
        if (!state_) return result();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->done_signal.wait(lock, [this] { return state_->settled; });
        return std::move(state_->value);
    }

    /// Asks the call to stop: its cancel function answers 1 from now on and
    /// its waits end. A call that has not started yet returns cancelled
    /// without sending anything.
    void cancel() noexcept {
        if (state_) state_->stop.cancel();
    }

private:
    friend class worker;
    explicit pending(std::shared_ptr<detail::pending_state> state) noexcept : state_(std::move(state)) {}
    std::shared_ptr<detail::pending_state> state_;
};

/// A small pool of threads that runs submitted calls in order of submission.
/// Neither copyable nor movable.
///
/// A call is any callable taking `const call_options*` and returning a
/// result; pass the options on to the library call (or to with_retries) so
/// that cancel() and the worker's end reach it. The callable is kept until
/// the call has run: capture by value what it uses (a std::shared_ptr to a
/// session, a handle or a publisher), never a reference to something the
/// game may destroy first.
class worker {
public:
    /// Starts `threads` threads (at least one).
    explicit worker(unsigned threads = 1) {
        if (threads == 0) threads = 1;
        threads_.reserve(threads);
        running_.resize(threads);
        try {
            for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this, i] { run(i); });
        } catch (...) {
            stop_and_join();
            throw;
        }
    }

    worker(const worker&) = delete;
    worker& operator=(const worker&) = delete;

    /// Cancels every call queued or running, waits for them to return and
    /// joins the threads. Completion functions not yet run by poll() are
    /// dropped without running; get() still gives their results.
    ~worker() { stop_and_join(); }

    /// Queues a call; get() or ready() on the returned pending.
    template <class Call>
    pending submit(Call&& call) {
        auto state = std::make_shared<detail::pending_state>();
        state->call = std::forward<Call>(call);
        enqueue(state);
        return pending(std::move(state));
    }

    /// Queues a call whose result goes to `then(result)`, run by poll() on
    /// the thread that calls poll() (the game's frame loop).
    template <class Call, class Then>
    pending submit(Call&& call, Then&& then) {
        auto state = std::make_shared<detail::pending_state>();
        state->call = std::forward<Call>(call);
        state->then = std::forward<Then>(then);
        enqueue(state);
        return pending(std::move(state));
    }

    /// Runs, on the calling thread, the completion functions of the calls
    /// that have returned so far; returns how many ran. Cheap when none has.
    std::size_t poll() {
        std::deque<std::shared_ptr<detail::pending_state>> finished;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            finished.swap(finished_);
        }
        std::size_t ran = 0;
        for (auto& state : finished) {
            auto then = std::move(state->then);
            result value;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                value = std::move(state->value);
            }
            then(std::move(value));
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->settled = true;
            }
            state->done_signal.notify_all();
            ++ran;
        }
        return ran;
    }

private:
    void enqueue(const std::shared_ptr<detail::pending_state>& state) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Past the worker's end a call still runs, cancelled: it
            // returns cancelled without sending.
            if (stopping_) state->stop.cancel();
            queue_.push_back(state);
        }
        work_.notify_one();
    }

    void run(std::size_t slot) {
        for (;;) {
            std::shared_ptr<detail::pending_state> state;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                work_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
                if (queue_.empty()) return;  // stopping, and nothing left
                state = std::move(queue_.front());
                queue_.pop_front();
                running_[slot] = state;
            }
            execute(*state);
            std::lock_guard<std::mutex> lock(mutex_);
            running_[slot].reset();
            if (state->then) finished_.push_back(std::move(state));
        }
    }

    static void execute(detail::pending_state& state) {
        const call_options options = state.stop.options();
        result value;
        try {
            value = state.call(&options);
        } catch (...) {
            // As a call that ran out of memory: an empty result.
            value = result();
        }
        state.call = nullptr;  // release what it captured before anyone waits on it
        {
            std::lock_guard<std::mutex> lock(state.mutex);
            state.value = std::move(value);
            state.done = true;
            if (!state.then) state.settled = true;
        }
        state.done_signal.notify_all();
    }

    void stop_and_join() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
            for (auto& state : queue_) state->stop.cancel();
            for (auto& state : running_) {
                if (state) state->stop.cancel();
            }
        }
        work_.notify_all();
        for (auto& thread : threads_) {
            if (thread.joinable()) thread.join();
        }
        for (auto& state : finished_) {
            state->then = nullptr;
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->settled = true;
            }
            state->done_signal.notify_all();
        }
        finished_.clear();
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<std::shared_ptr<detail::pending_state>> queue_;
    std::vector<std::shared_ptr<detail::pending_state>> running_;  // by thread
    std::deque<std::shared_ptr<detail::pending_state>> finished_;  // waiting for poll()
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace quorvel

#endif /* QUORVEL_GAME_WORKER_HPP */
