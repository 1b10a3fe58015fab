/*
 * Turns a TOML file into a DozoviilerConfig and splits the text entries of its lists into names
 * and addresses. loadConfig reads the text, checks it, parses it and then fills the fields, with
 * helpers for the lists, patches, MMIO entries and jump tables. The general table with its input
 * and output strings is required; other scalar settings keep their defaults when absent or of the
 * wrong type. Failures pick up the name of the key where it is known, are recorded if a report is
 * set, and reach the caller as exceptions. parseStubSpec works apart from the loading, on top of
 * trimWhitespace and tryParseAddress.
 */
#include "frontend/config_manager.h"

#include <algorithm>
#include <exception>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fmt/format.h>
#include <toml.hpp>

#include "frontend/config_text.h"
#include "frontend/number_text.h"
#include "records/diagnostics_report.h"

namespace {

// The value under `key` when `table` is a table holding it, else null.
const toml::value* member(const toml::value& table, const std::string& key) {
  // Lookups in something that is not a table count as absent, so callers can chain them without a
  // type check. The pointer returned points into `table` and lives only as long as it does.
  if (!table.is_table()) return nullptr;
  const auto& entries = table.as_table();
  const auto it = entries.find(key);
  return it == entries.end() ? nullptr : &it->second;
}

void readString(const toml::value& table, const std::string& key, std::string* out) {
  const toml::value* value = member(table, key);
  // A missing key or another type leaves *out alone, which is how the default survives.
  if (value != nullptr && value->is_string()) *out = value->as_string().str;
}

void readBool(const toml::value& table, const std::string& key, bool* out) {
  const toml::value* value = member(table, key);
  if (value != nullptr && value->is_boolean()) *out = value->as_boolean();
}

// Runs `read` for the value under `key`; a failure keeps its own text
// (toml11's, or the number conversion's) and gains the key after it.
template <typename Read>
auto underKey(const std::string& key, Read&& read) -> decltype(read()) {
  try {
    return read();
  } catch (const std::exception& e) {
    // A failure "X" under mmio.foo becomes "X (key mmio.foo)". The original exception type is
    // lost; callers see a std::runtime_error.
    throw std::runtime_error(fmt::format("{} (key {})", e.what(), key));
  }
}

// An array of strings; any other element type is an error with toml11's
// own message.
std::vector<std::string> stringArray(const toml::value& array, const std::string& key) {
  return underKey(key, [&] { return toml::get<std::vector<std::string>>(array); });
}

// skip and stubs: the key of `general` when it is an array, else the
// top-level key when that is an array; never both.
std::vector<std::string> generalOrTopLevelList(const toml::value& root, const toml::value& general,
                                               const std::string& key) {
  // An array under general wins even when it is empty, so an empty general.skip hides a top-level
  // skip.
  if (const toml::value* value = member(general, key); value != nullptr && value->is_array()) {
    return stringArray(*value, "general." + key);
  }
  if (const toml::value* value = member(root, key); value != nullptr && value->is_array()) {
    return stringArray(*value, key);
  }
  return {};
}

void appendIfArray(const toml::value* value, const std::string& key, std::vector<std::string>* out) {
  if (value == nullptr || !value->is_array()) return;
  std::vector<std::string> items = stringArray(*value, key);
  out->insert(out->end(), items.begin(), items.end());
}

// A number given as text (base prefixes, trailing text accepted) or as an
// integer (taken modulo 2^32). False for any other type.
bool numberValue(const toml::value& value, uint32_t* out, const std::string& key) {
  if (value.is_string()) {
    *out = underKey(key, [&] { return guestNumberOrThrow(value.as_string().str); });
    return true;
  }
  // The cast keeps the low 32 bits: -1 becomes 0xFFFFFFFF and 0x100000010 becomes 0x10.
  if (value.is_integer()) {
    *out = static_cast<uint32_t>(static_cast<uint64_t>(value.as_integer()));
    return true;
  }
  return false;
}

int32_t clampWorkerCount(int64_t requested, DiagnosticsReport* report) {
  // With 8 hardware threads the range is 0 to 16, so 40 becomes 16 and -1 becomes 0.
  // hardware_concurrency may return 0 when the count is unknown, and then each request ends as 0.
  // Clamping in 64 bits comes before the narrowing, so a huge value cannot wrap into range.
  const int64_t upper = 2 * static_cast<int64_t>(std::thread::hardware_concurrency());
  const int64_t clamped = std::clamp<int64_t>(requested, 0, upper);
  if (clamped != requested && report != nullptr) {
    report->warning("config", fmt::format("output_worker_threads value {} is out of range; "
                                          "clamped to {}.",
                                          requested, clamped));
  }
  return static_cast<int32_t>(clamped);
}

void readPatches(const toml::value& root, DozoviilerConfig* config) {
  const toml::value* patches = member(root, "patches");
  if (patches == nullptr) return;
  const toml::value* instructions = member(*patches, "instructions");
  if (instructions == nullptr || !instructions->is_array()) return;
  const auto& list = instructions->as_array();
  for (std::size_t position = 0; position < list.size(); ++position) {
    const toml::value& element = list[position];
    const std::string key = fmt::format("patches.instructions[{}]", position);
    // anything but a table ends the load with toml11's message
    underKey(key, [&] { element.as_table(); });
    const toml::value* address = member(element, "address");
    const toml::value* value = member(element, "value");
    // An element without both keys is skipped silently, while an address text that is no number
    // throws from numberValue and ends the load.
    if (address == nullptr || value == nullptr) continue;
    uint32_t at = 0;
    if (!numberValue(*address, &at, key + ".address")) continue;
    if (value->is_string()) {
      // The text is stored as written, without a check that it is a number. A later element with
      // the same address replaces this one.
      config->patches[at] = value->as_string().str;
    } else if (value->is_integer()) {
      // Integers are stored as text too, cut to 32 bits: 12 becomes "0xc" and -1 becomes
      // "0xffffffff".
      config->patches[at] = fmt::format("0x{:x}", static_cast<uint32_t>(value->as_integer()));
    }
  }
}

void readMmio(const toml::value& root, DozoviilerConfig* config) {
  const toml::value* mmio = member(root, "mmio");
  if (mmio == nullptr || !mmio->is_table()) return;
  for (const auto& entry : mmio->as_table()) {
    const std::string& key = entry.first;  // a lambda below uses it: not a structured binding
    const toml::value& value = entry.second;
    // The key itself is the address, so a key that does not convert ends the load.
    const uint32_t at = underKey("mmio." + key, [&] { return guestNumberOrThrow(key); });
    uint32_t target = 0;
    // A value that is neither text nor integer maps the address to 0 instead of dropping the
    // entry.
    if (!numberValue(value, &target, "mmio." + key)) target = 0;
    config->mmio[at] = target;
  }
}

void readJumpTables(const toml::value& root, DozoviilerConfig* config) {
  const toml::value* jumpTables = member(root, "jump_tables");
  if (jumpTables == nullptr) return;
  const toml::value* tables = member(*jumpTables, "table");
  if (tables == nullptr || !tables->is_array()) return;
  const auto& tableList = tables->as_array();
  for (std::size_t tableAt = 0; tableAt < tableList.size(); ++tableAt) {
    const toml::value& element = tableList[tableAt];
    // Unlike in readPatches, an element that is not a table is passed over without an error.
    if (!element.is_table()) continue;
    const std::string key = fmt::format("jump_tables.table[{}]", tableAt);
    JumpTable table;
    if (const toml::value* v = member(element, "address")) numberValue(*v, &table.address, key + ".address");
    if (const toml::value* v = member(element, "base_register")) {
      numberValue(*v, &table.baseRegister, key + ".base_register");
    }
    const toml::value* entries = member(element, "entries");
    // Address 0 counts as not given, so a table placed at 0 is dropped.
    if (table.address == 0 || entries == nullptr || !entries->is_array()) continue;
    const auto& list = entries->as_array();
    for (std::size_t position = 0; position < list.size(); ++position) {
      const toml::value& item = list[position];
      if (!item.is_table()) continue;
      JumpTableEntry entry;
      // The position in the file is the default index, and skipped elements still count: if the
      // second of three entries is dropped, the third keeps index 2 unless it names its own.
      entry.index = static_cast<uint32_t>(position);
      const std::string entryKey = fmt::format("{}.entries[{}]", key, position);
      if (const toml::value* v = member(item, "index")) numberValue(*v, &entry.index, entryKey + ".index");
      const toml::value* target = member(item, "target");
      if (target == nullptr || !numberValue(*target, &entry.target, entryKey + ".target")) continue;
      table.entries.push_back(entry);
    }
    // A table left without a usable entry is not recorded.
    if (!table.entries.empty()) config->jump_tables.push_back(std::move(table));
  }
}

}  // namespace

ConfigManager::ConfigManager(std::string path) : path_(std::move(path)) {}

// The report is borrowed, not owned, and must outlive the loadConfig calls that use it. Null turns
// reporting off.
void ConfigManager::setDiagnostics(DiagnosticsReport* report) { report_ = report; }

DozoviilerConfig ConfigManager::loadConfig() const {
  DozoviilerConfig config;
  if (report_ != nullptr) report_->info("config", "Parsing toml file: " + path_);
  try {
    const std::string text = readConfigFile(path_);
    // Must run before the parse, as it refuses invalid UTF-8, overlong lines and nesting beyond
    // the limit. The parser then gets this same string, not a second read of the file, so what was
    // checked is what is parsed.
    checkConfigText(text, path_);
    std::istringstream stream(text);
    const toml::value root = toml::parse(stream, path_);
    // Refers into `root`, which has to stay alive while the settings below are read.
    const toml::value& general =
        underKey("general", [&]() -> const toml::value& { return toml::find(root, "general"); });
    config.input = underKey("general.input", [&] { return toml::find<std::string>(general, "input"); });
    config.output = underKey("general.output", [&] { return toml::find<std::string>(general, "output"); });
    readString(general, "ghidra_output", &config.ghidra_output);
    readBool(general, "single_file_output", &config.single_file_output);
    readBool(general, "low_memory_mode", &config.low_memory_mode);

    // Starts from the default. The plural key wins, and the singular one is consulted when the
    // plural is missing or not an integer.
    int64_t workers = config.output_worker_threads;
    if (const toml::value* v = member(general, "output_worker_threads"); v && v->is_integer()) {
      workers = v->as_integer();
    } else if (const toml::value* s = member(general, "output_worker_thread"); s && s->is_integer()) {
      workers = s->as_integer();
    }
    config.output_worker_threads = clampWorkerCount(workers, report_);

    readBool(general, "patch_syscalls", &config.patch_syscalls);
    readBool(general, "patch_cop0", &config.patch_cop0);
    readBool(general, "patch_cache", &config.patch_cache);

    config.stubs = generalOrTopLevelList(root, general, "stubs");

    // Four lists add up in `entries`, whereas stubs and skip take one source only.
    appendIfArray(member(general, "entry_points"), "general.entry_points", &config.entries);
    appendIfArray(member(root, "entry_points"), "entry_points", &config.entries);
    appendIfArray(member(general, "untracked_stubs"), "general.untracked_stubs", &config.entries);
    appendIfArray(member(root, "untracked_stubs"), "untracked_stubs", &config.entries);
    // std::unique drops only neighbouring duplicates, hence the sort, which also gives up the
    // file's order. Entries are compared as text, so "0x100" and "256" both stay.
    std::sort(config.entries.begin(), config.entries.end());
    config.entries.erase(std::unique(config.entries.begin(), config.entries.end()), config.entries.end());

    config.skip = generalOrTopLevelList(root, general, "skip");
    readPatches(root, &config);
    readMmio(root, &config);
    readJumpTables(root, &config);
  } catch (const std::exception& e) {
    if (report_ != nullptr) {
      report_->error("config", std::string("Error parsing configuration file: ") + e.what());
    }
    // Rethrows the same exception with its type intact; the half-filled config is discarded.
    throw;
  }
  return config;
}

std::string trimWhitespace(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  const std::size_t first = text.find_first_not_of(kBlanks);
  // Text that is empty or all blanks has no first character to cut from.
  if (first == std::string_view::npos) return std::string();
  const std::size_t last = text.find_last_not_of(kBlanks);
  return std::string(text.substr(first, last - first + 1));
}

bool tryParseAddress(std::string_view text, uint32_t* value) {
  if (text.empty()) return false;
  const NumberText number = readGuestNumber(text);
  // The number must use up the whole text, so anything after it makes this fail, and *value is
  // then left unchanged.
  if (!number.ok || number.length != text.size()) return false;
  *value = number.value;
  return true;
}

// "foo@0x1000" gives name "foo" and address 0x1000, "0x1000" gives only the address, and "foo"
// only the name. Callers must test hasAddress, since address 0 can also be a real entry.
StubSpec parseStubSpec(std::string_view text) {
  StubSpec parsed;
  const std::string trimmed = trimWhitespace(text);
  if (trimmed.empty()) return parsed;
  // Splits at the first '@'; blanks around either half are trimmed, so "foo @ 0x1000" reads the
  // same as "foo@0x1000".
  const std::size_t at = trimmed.find('@');
  if (at != std::string::npos) {
    const std::string name = trimWhitespace(std::string_view(trimmed).substr(0, at));
    const std::string addressText = trimWhitespace(std::string_view(trimmed).substr(at + 1));
    uint32_t address = 0;
    if (tryParseAddress(addressText, &address)) {
      parsed.name = name;
      parsed.address = address;
      parsed.hasAddress = true;
    } else {
      // If the part after '@' is not an address, the whole text is the name: "foo@bar" stays
      // "foo@bar", and so does "foo@" with nothing behind it.
      parsed.name = trimmed;
    }
    return parsed;
  }
  uint32_t address = 0;
  if (tryParseAddress(trimmed, &address)) {
    parsed.address = address;
    parsed.hasAddress = true;
  } else {
    parsed.name = trimmed;
  }
  return parsed;
}
