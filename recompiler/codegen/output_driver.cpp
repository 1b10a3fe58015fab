// The output stage of a run: names every function with output, renders the
// texts (on worker threads when there are several) and writes the generated
// files. Only the main thread writes; workers render into memory.
#include "codegen/output_driver.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>

#include <fmt/format.h>

#include "codegen/code_generator.h"
#include "codegen/names.h"
#include "codegen/output_file.h"
#include "codegen/output_headers.h"
#include "records/diagnostics_report.h"
#include "records/dozoviiler_config.h"

namespace {

using OutputList = std::vector<const Function*>;
// Receives each finished text on the main thread: in output order in
// combined mode, in order of completion otherwise.
using TextSink = std::function<void(std::size_t index, std::string&& text)>;

constexpr const char* kWrapperIncludes =
    "#include \"ps2_runtime.h\"\n#include \"ps2_syscalls.h\"\n#include \"ps2_stubs.h\"\n"
    "#ifdef _DEBUG\n#include \"ps2_log.h\"\n#endif\n\n";

constexpr const char* kCombinedPreamble =
    "#include <stdexcept>\n#include <trnspiled_functions.h>\n\n#include \"ps2_runtime_macros.h\"\n"
    "#include \"ps2_runtime.h\"\n#include <trnspiled_stubs.h>\n#include \"ps2_syscalls.h\"\n"
    "#include \"ps2_stubs.h\"\n#ifdef _DEBUG\n#include \"ps2_log.h\"\n#endif\n\n";

// Renders the output list on worker threads, each with a copy of the run's
// generator, and hands the texts to the main thread. At most maxInFlight
// functions are handed out or (combined mode) finished and waiting for their
// turn, which bounds the texts held in memory. Every worker is joined before
// the pool goes away, also when the main thread leaves by an exception.
class RenderPool {
public:
    RenderPool(const OutputList& list, const RenderContext& context, const CodeGenerator& generator, unsigned workers,
               bool combined)
        : list_(list), context_(context), generator_(generator), combined_(combined),
          maxInFlight_(maxInFlight(workers)) {
        threads_.reserve(workers);
        for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
    }
    RenderPool(const RenderPool&) = delete;
    RenderPool& operator=(const RenderPool&) = delete;
    ~RenderPool() { stopWorkers(); }

    // Runs the main thread's side until every text went to the sink.
    void run(const TextSink& sink) {
        refill();
        std::size_t written = 0;
        while (written < list_.size()) {
            std::unique_lock<std::mutex> lock(mutex_);
            resultReady_.wait(lock, [this] {
                return firstError_ || !resultQueue_.empty() || (inFlight_ == 0 && nextToDispatch_ == list_.size());
            });
            if (firstError_) {
                const std::exception_ptr error = firstError_;
                lock.unlock();
                stopWorkers();
                std::rethrow_exception(error);
            }
            if (combined_) {
                for (auto& [index, text] : resultQueue_) completed_.emplace(index, std::move(text));
                resultQueue_.clear();
                lock.unlock();
                written += drainCompleted(sink);
                refill();
                if (written == list_.size()) break;
                lock.lock();
                // A worker that failed meanwhile explains the gap.
                if (firstError_) {
                    const std::exception_ptr error = firstError_;
                    lock.unlock();
                    stopWorkers();
                    std::rethrow_exception(error);
                }
                // Nothing is out, nothing waits to be collected and the
                // next text is not here: it can never come. (Results that
                // arrived since the last collection are not lost.)
                if (inFlight_ == 0 && resultQueue_.empty() && completed_.count(nextToWrite_) == 0) {
                    throw std::runtime_error(
                        fmt::format("Internal error: combined output completion queue is missing index {}", nextToWrite_));
                }
            } else {
                if (resultQueue_.empty()) break;
                auto [index, text] = std::move(resultQueue_.front());
                resultQueue_.pop_front();
                lock.unlock();
                sink(index, std::move(text));
                ++written;
                refill();
            }
        }
        if (written < list_.size()) {
            throw std::runtime_error(fmt::format("Internal error: function output is missing {} of {} function(s)",
                                                 list_.size() - written, list_.size()));
        }
        stopWorkers();
    }

private:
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

// Gives every text to the sink: on the main thread with the run's generator
// for one worker, else through a pool.
void renderAll(const OutputList& list, const RenderContext& context, CodeGenerator& generator, unsigned workers,
               bool combined, const TextSink& sink) {
    if (workers <= 1) {
        for (std::size_t i = 0; i < list.size(); ++i) sink(i, renderFunction(context, generator, *list[i], !combined));
        return;
    }
    RenderPool pool(list, context, generator, workers, combined);
    pool.run(sink);
}

// The folder of the last function file written: every file of a run goes
// to the same few folders, and asking the file system about the folder
// again for each of thousands of files costs a system call each time.
struct FolderCache {
    std::string lastFolder;
    bool valid = false;
};

std::string_view folderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string_view() : std::string_view(path).substr(0, slash);
}

void writeFunctionFile(const std::string& path, const std::string& text, DiagnosticsReport& report,
                       FolderCache& folders) {
    // Fast path: the folder was there for the last file. Should the write
    // fail anyway (the folder vanished meanwhile), the full path below
    // creates it again and reports as it always does.
    if (folders.valid && folderOf(path) == folders.lastFolder && writeWholeFile(path, text, nullptr)) return;
    folders.valid = false;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::error_code failure;
        std::filesystem::create_directories(parent, failure);
        if (failure) throw std::filesystem::filesystem_error("create_directories", parent, failure);
    }
    if (!writeToFile(path, text, report)) throw std::runtime_error("Failed to write function output: " + path);
    folders.lastFolder = std::string(folderOf(path));
    folders.valid = true;
}

std::string joinPath(const std::string& folder, const char* name) {
    return (std::filesystem::path(folder) / name).string();
}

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

unsigned outputWorkerCount(bool lowMemoryMode, unsigned configured, unsigned hardwareThreads) {
    if (lowMemoryMode) return 1;
    if (configured != 0) return configured;
    return hardwareThreads < 2 ? 1 : hardwareThreads - 1;
}

bool writeToFile(const std::string& path, const std::string& text, DiagnosticsReport& report) {
    std::string error;
    if (writeWholeFile(path, text, &error)) return true;
    report.error("file", error);
    return false;
}

void generateOutput(OutputStage& stage) {
    const DozoviilerConfig& config = stage.config;
    const std::vector<Function>& functions = stage.functions;
    DiagnosticsReport& report = stage.report;
    try {
        if (!stage.generator) throw std::runtime_error("No code generator: the run was not initialized");
        CodeGenerator& generator = *stage.generator;

        stage.outputNames.clear();
        for (const Function& function : functions) {
            if (hasOutput(function)) stage.outputNames[function.start] = outputFunctionName(function);
        }
        generator.setFunctionNames(stage.outputNames);

        if (stage.layout.valid) {
            for (const Function& function : functions) {
                if (function.start != stage.layout.entry) continue;
                const auto named = stage.outputNames.find(function.start);
                stage.layout.entryFunctionName =
                    named != stage.outputNames.end() ? named->second : sanitizeFunctionName(function.name);
                break;
            }
            generator.setLayout(stage.layout);
        }

        stage.wrapperTexts.clear();
        for (const Function& function : functions) {
            if (!function.isStub && !function.isSkipped) continue;
            stage.wrapperTexts[function.start] =
                stubWrapperText(function, generator.getFunctionName(function.start), stage.stubBindings);
        }

        if (!generateFunctionHeader(functions, generator, config.output, report))
            throw std::runtime_error("Failed to generate function header");

        OutputList list;
        for (const Function& function : functions) {
            if (hasOutput(function)) list.push_back(&function);
        }
        report.addGeneratedFunctions(list.size());

        const unsigned configured =
            config.output_worker_threads > 0 ? static_cast<unsigned>(config.output_worker_threads) : 0u;
        const unsigned workers =
            outputWorkerCount(config.low_memory_mode, configured, std::thread::hardware_concurrency());
        if (list.size() >= 2 && workers > 1)
            report.log(fmt::format("generating function output with {} worker(s)", workers));

        RenderContext context;
        context.wrapperTexts = &stage.wrapperTexts;
        context.decodedInstructions = &stage.decodedInstructions;
        context.report = &report;

        if (config.single_file_output) {
            const std::string path = joinPath(config.output, "trnspiled_functions.cpp");
            OutputFile file;
            if (!file.open(path, nullptr)) throw std::runtime_error("Failed to open combined output: " + path);
            if (!file.write(kCombinedPreamble)) throw std::runtime_error("Failed while writing combined output: " + path);
            renderAll(list, context, generator, workers, true, [&](std::size_t, std::string&& text) {
                // Two writes: appending to the text would copy all of it.
                if (!file.write(text) || !file.write("\n\n"))
                    throw std::runtime_error("Failed while writing combined output: " + path);
            });
            if (!file.commit(nullptr)) throw std::runtime_error("Failed to finish combined output: " + path);
            report.log("wrote combined output to " + quotedPath(path));
        } else {
            std::vector<std::string> paths;
            paths.reserve(list.size());
            for (const Function* function : list) paths.push_back(functionOutputPath(*function, stage.outputNames, config.output));
            FolderCache folders;
            renderAll(list, context, generator, workers, false, [&](std::size_t index, std::string&& text) {
                writeFunctionFile(paths[index], text, report, folders);
            });
            report.log("wrote individual function files to " + config.output);
        }

        stage.decodedInstructions.clear();

        const std::string registration = generator.generateRegistration(functions);
        stage.wrapperTexts.clear();
        const std::string registrationPath = joinPath(config.output, "register_functions.cpp");
        if (!writeToFile(registrationPath, registration, report))
            throw std::runtime_error("Failed to write function registration file: " + registrationPath);
        report.log("generated function registration file: " + quotedPath(registrationPath));

        if (!generateStubHeader(functions, generator, config.output, report))
            throw std::runtime_error("Failed to generate stub header");
    } catch (const std::exception& e) {
        report.error("output", e.what());
        report.print(std::cout);
        throw;
    }
}
