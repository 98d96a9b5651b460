/*
 * Runs a child program with its output and error streams drained by background threads, so the
 * child does not stall on a full pipe unless the options ask for a delay. Each thread moves bytes
 * from a native pipe into a Capture, whose mutex and condition variable hand them to the waiting
 * test. The process is reaped once and its result kept in ended_, which later calls consult before
 * they touch the process again. Destruction ends the child first and joins the threads last.
 */
#include "child_process.hpp"

#include <algorithm>

#ifndef ECHO_CHILD_PATH
#error "ECHO_CHILD_PATH names the program under test"
#endif

namespace test {

void Capture::append(const char* data, std::size_t size) {
    const std::lock_guard<std::mutex> lock(mutex_);
    data_.append(data, size);
    changed_.notify_all();
}

void Capture::end() {
    const std::lock_guard<std::mutex> lock(mutex_);
    ended_ = true;
    changed_.notify_all();
}

std::string Capture::wait_for(std::size_t size, Timeout timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    // Ending counts as well as size, so a stream that closes after 3 of 10 bytes returns those 3
    // at once, not after the timeout.
    changed_.wait_for(lock, timeout, [&] { return ended_ || data_.size() >= size; });
    return data_;
}

std::optional<std::string> Capture::wait_for_end(Timeout timeout) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!changed_.wait_for(lock, timeout, [&] { return ended_; })) return std::nullopt;
    return data_;
}

namespace {

// Looks again every millisecond until the state is there; false when the
// timeout passes first.
template <typename State>
bool wait_until(State state, Timeout timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The state is looked at before the clock, so even a zero timeout gets one look.
    while (!state()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

namespace native {

std::optional<bool> wait_until_blocked(std::intptr_t process, Blocked how, Timeout timeout) {
    if (!blocked(process)) return std::nullopt;
    return wait_until([&] { return blocked(process) == how; }, timeout);
}

}  // namespace native

namespace {

void collect(std::intptr_t pipe, Capture& capture, const ChildOptions& options, std::intptr_t process,
             std::atomic<bool>* unread_as_asked) {
    std::vector<char> buffer(options.slow_reader ? 4096 : 65536);
    std::size_t total = 0;
    const bool held = wait_until(
        [&] {
            const std::optional<std::size_t> count = native::bytes_held(pipe);
            // A pipe that cannot tell its count ends the wait at once, and the default of 0 is met
            // on the first look.
            return !count || *count >= options.output_unread_until_held;
        },
        reply_timeout);
    // An empty optional does not equal true, so a system that cannot show the blocking counts as
    // not seen.
    const bool blocked = !options.output_unread_until_blocked || native::wait_until_blocked(process, native::Blocked::in_poll, reply_timeout) == true;
    if (unread_as_asked) *unread_as_asked = held && blocked;
    std::this_thread::sleep_for(options.output_unread_for);
    for (;;) {
        std::size_t want = buffer.size();
        // The total never passes the limit, so the subtraction cannot wrap: with a limit of 10000
        // and the slow reader's 4096, the reads ask for at most 4096, 4096 and 1808, then 0 ends
        // the loop.
        if (options.close_output_after) want = std::min(want, *options.close_output_after - total);
        const std::size_t count = want == 0 ? 0 : native::read(pipe, buffer.data(), want);
        if (count == 0) break;
        capture.append(buffer.data(), count);
        total += count;
        if (options.slow_reader) std::this_thread::sleep_for(1ms);
    }
    // Closed before the end is announced, so whoever wakes from wait_for_end finds this end of the
    // pipe already gone.
    native::close(pipe);
    capture.end();
}

}  // namespace

ChildProcess::ChildProcess(const ChildOptions& options) {
    const native::Spawned spawned = native::spawn(options.program.empty() ? ECHO_CHILD_PATH : options.program, options);
    process_ = spawned.process;
    input_ = spawned.input;
    input_watch_ = spawned.input_watch;
    job_ = spawned.job;
    ChildOptions error_options;  // the parent always reads all of stderr
    if (spawned.output == native::no_pipe) {
        output_.end();
    } else {
        // The thread gets its own copy of the options, which may not outlive the constructor, but
        // refers to the members, which the destructor keeps until the join.
        output_reader_ = std::thread(collect, spawned.output, std::ref(output_), options, process_,
                                     &output_unread_as_asked_);
    }
    if (spawned.error == native::no_pipe) {
        error_.end();
    } else {
        error_reader_ = std::thread(collect, spawned.error, std::ref(error_), error_options, process_, nullptr);
    }
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        // Without this the joins below could wait forever on a child that keeps its output open.
        native::kill(process_);
        ended_ = native::wait(process_, reply_timeout);
    }
    close_input();
    if (input_watch_ != native::no_pipe) native::close(input_watch_);
    if (job_ != native::no_pipe) native::close(job_);
    if (output_reader_.joinable()) output_reader_.join();
    if (error_reader_.joinable()) error_reader_.join();
}

bool ChildProcess::send(std::string_view bytes) {
    return input_ != native::no_pipe && native::write(input_, bytes.data(), bytes.size());
}

void ChildProcess::close_input() {
    if (input_ == native::no_pipe) return;
    native::close(input_);
    input_ = native::no_pipe;
}

bool ChildProcess::wait_until_input_taken(Timeout timeout) {
    return input_watch_ != native::no_pipe && wait_until([&] { return native::bytes_held(input_watch_) == std::size_t{0}; }, timeout);
}

std::optional<bool> ChildProcess::wait_until_blocked(native::Blocked how, Timeout timeout) {
    return native::wait_until_blocked(process_, how, timeout);
}

std::optional<int> ChildProcess::wait(Timeout timeout) {
    if (!ended_) {
        ended_ = native::wait(process_, timeout);
        if (!ended_) {
            native::kill(process_);
            ended_ = native::wait(process_, reply_timeout);
            // Stays set, so later calls also give nothing, although ended_ may now hold the killed
            // child's times.
            killed_ = true;
        }
    }
    if (killed_ || !ended_) return std::nullopt;
    return ended_->status;
}

std::optional<std::chrono::microseconds> ChildProcess::cpu_time() const {
    if (!ended_) return std::nullopt;
    return ended_->cpu_time;
}

std::size_t ChildProcess::peak_memory_kib() const { return native::peak_memory_kib(process_); }

}  // namespace test
