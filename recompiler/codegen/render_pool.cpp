#include "codegen/render_pool.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "records/diagnostics_report.h"

namespace {

constexpr const char* kWrapperIncludes =
    "#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n#include \"ps2_stubs.h\"\n"
    "#ifdef _DEBUG\n#include \"ps2_log.h\"\n#endif\n\n";

// Renders the output list on worker threads, each with a copy of the run's
// generator, and hands the texts to the main thread. At most maxInFlight
// functions are handed out or (combined mode) finished and waiting for their
// turn, which bounds the texts held in memory. Every worker is joined before
// the pool goes away, also when the main thread leaves by an exception.
class RenderPool {
 public:
  RenderPool(const OutputList& list, const RenderContext& context, const CodeGenerator& generator, unsigned workers,
             bool combined)
      : list_(list), context_(context), generator_(generator), combined_(combined), maxInFlight_(maxInFlight(workers)) {
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  RenderPool(const RenderPool&) = delete;
  RenderPool& operator=(const RenderPool&) = delete;
  ~RenderPool() { stopWorkers(); }

  // Runs the main thread's side until every text went to the sink.
  void run(const TextSink& sink) {
    refill();
    const std::size_t written = combined_ ? writeInOutputOrder(sink) : writeAsCompleted(sink);
    if (written < list_.size()) {
      throw std::runtime_error(fmt::format("Internal error: function output is missing {} of {} function(s)",
                                           list_.size() - written, list_.size()));
    }
    stopWorkers();
  }

 private:
  // One file per function: each text goes to the sink as it arrives.
  std::size_t writeAsCompleted(const TextSink& sink) {
    std::size_t written = 0;
    while (written < list_.size()) {
      std::unique_lock<std::mutex> lock(mutex_);
      waitForResults(lock);
      if (resultQueue_.empty()) break;
      auto [index, text] = std::move(resultQueue_.front());
      resultQueue_.pop_front();
      lock.unlock();
      sink(index, std::move(text));
      ++written;
      refill();
    }
    return written;
  }

  // The combined file: texts that arrive early wait for their turn.
  std::size_t writeInOutputOrder(const TextSink& sink) {
    std::size_t written = 0;
    while (written < list_.size()) {
      std::unique_lock<std::mutex> lock(mutex_);
      waitForResults(lock);
      for (auto& [index, text] : resultQueue_) completed_.emplace(index, std::move(text));
      resultQueue_.clear();
      lock.unlock();
      written += drainCompleted(sink);
      refill();
      if (written == list_.size()) break;
      lock.lock();
      // A worker that failed meanwhile explains the gap.
      rethrowFirstError(lock);
      // Nothing is out, nothing waits to be collected and the next
      // text is not here: it can never come. (Results that arrived
      // since the last collection are not lost.)
      if (inFlight_ == 0 && resultQueue_.empty() && completed_.count(nextToWrite_) == 0) {
        throw std::runtime_error(
            fmt::format("Internal error: combined output completion queue is missing index {}", nextToWrite_));
      }
    }
    return written;
  }

  // Waits (lock held) until a result is there, a worker failed, or
  // nothing is left to come.
  void waitForResults(std::unique_lock<std::mutex>& lock) {
    resultReady_.wait(lock, [this] {
      return firstError_ || !resultQueue_.empty() || (inFlight_ == 0 && nextToDispatch_ == list_.size());
    });
    rethrowFirstError(lock);
  }

  // A worker's failure ends the run on the main thread, after every
  // worker stopped.
  void rethrowFirstError(std::unique_lock<std::mutex>& lock) {
    if (!firstError_) return;
    const std::exception_ptr error = firstError_;
    lock.unlock();
    stopWorkers();
    std::rethrow_exception(error);
  }

  // Writes the finished texts that are next in output order.
  std::size_t drainCompleted(const TextSink& sink) {
    std::size_t count = 0;
    for (;;) {
      std::string text;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto it = completed_.find(nextToWrite_);
        if (it == completed_.end()) return count;
        text = std::move(it->second);
        completed_.erase(it);
      }
      sink(nextToWrite_, std::move(text));
      ++nextToWrite_;
      ++count;
    }
  }

  // Wakes only as many sleeping workers as the queue needs: about one
  // awake worker for every two queued tasks. A worker that finishes takes
  // the next task without sleeping, so while the main thread is the slower
  // side (one file per function: the writing) one or two awake workers keep
  // up, and the main thread does not pay for waking a worker per file; when
  // the workers are the slower side the queue grows and wakes them all.
  void refill() {
    std::size_t wake = 0;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      while (nextToDispatch_ < list_.size() && !stop_ && load() < maxInFlight_) {
        taskQueue_.push_back(nextToDispatch_++);
        ++inFlight_;
      }
      const std::size_t wanted = std::min(threads_.size(), (taskQueue_.size() + 1) / 2);
      const std::size_t awake = threads_.size() - waiting_;
      if (wanted > awake) wake = std::min(wanted - awake, waiting_);
    }
    if (wake > 1 && wake == threads_.size()) {
      taskReady_.notify_all();
    } else {
      for (std::size_t i = 0; i < wake; ++i) taskReady_.notify_one();
    }
  }

  // Every text that is handed out, finished and not yet collected, or
  // (combined mode) collected and waiting for its turn counts against the
  // bound. Without the finished-but-uncollected ones, workers that render
  // faster than the main thread writes pile up texts without limit (in
  // one-file-per-function mode, all of them).
  std::size_t load() const { return inFlight_ + resultQueue_.size() + completed_.size(); }

  void stopWorkers() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    taskReady_.notify_all();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) thread.join();
    }
  }

  void work() {
    bool holding = false;
    try {
      CodeGenerator generator(generator_);
      for (;;) {
        std::size_t index;
        {
          std::unique_lock<std::mutex> lock(mutex_);
          while (!stop_ && taskQueue_.empty()) {
            ++waiting_;
            taskReady_.wait(lock);
            --waiting_;
          }
          if (stop_) return;
          index = taskQueue_.front();
          taskQueue_.pop_front();
          holding = true;
        }
        std::string text = renderFunction(context_, generator, *list_[index], !combined_);
        {
          std::lock_guard<std::mutex> lock(mutex_);
          resultQueue_.emplace_back(index, std::move(text));
          --inFlight_;
          holding = false;
        }
        resultReady_.notify_one();
      }
    } catch (...) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!firstError_) firstError_ = std::current_exception();
        if (holding) --inFlight_;
        stop_ = true;
      }
      resultReady_.notify_one();
      taskReady_.notify_all();
    }
  }

  // Read-only for the whole stage.
  const OutputList& list_;
  const RenderContext& context_;
  const CodeGenerator& generator_;
  const bool combined_;
  const std::size_t maxInFlight_;

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable taskReady_;
  std::condition_variable resultReady_;
  std::deque<std::size_t> taskQueue_;
  std::deque<std::pair<std::size_t, std::string>> resultQueue_;
  std::unordered_map<std::size_t, std::string> completed_;
  std::size_t inFlight_ = 0;
  std::size_t waiting_ = 0;  // workers asleep on taskReady_
  std::size_t nextToDispatch_ = 0;
  bool stop_ = false;
  std::exception_ptr firstError_;

  // Main thread only.
  std::size_t nextToWrite_ = 0;
  std::vector<std::thread> threads_;
};

}  // namespace

std::string renderFunction(const RenderContext& context, CodeGenerator& generator, const Function& function,
                           bool withIncludes) {
  try {
    if (!function.isStub && !function.isSkipped)
      return generator.generateFunction(function, context.decodedInstructions->at(function.start), withIncludes);
    const std::string& wrapper = context.wrapperTexts->at(function.start);
    if (withIncludes) return kWrapperIncludes + wrapper + "\n";
    return wrapper;
  } catch (const std::exception& e) {
    if (context.report) {
      context.report->errorAt("codegen", function.name, function.start,
                              std::string("Error generating code: ") + e.what());
    }
    throw;
  }
}

void renderAll(const OutputList& list, const RenderContext& context, CodeGenerator& generator, unsigned workers,
               bool combined, const TextSink& sink) {
  if (workers <= 1) {
    for (std::size_t i = 0; i < list.size(); ++i) sink(i, renderFunction(context, generator, *list[i], !combined));
    return;
  }
  RenderPool pool(list, context, generator, workers, combined);
  pool.run(sink);
}
