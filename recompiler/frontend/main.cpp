/*
 * Drives one run from the command line: the heap is tuned first, then the run object is
 * initialized, recompiles and writes its output, each stage starting only if the one before
 * succeeded. Exit code 0 means that all stages finished.
 */
#include <exception>
#include <iostream>

#include "frontend/heap_tuning.h"
#include "frontend/trnspiler.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cout << "Trnsp - A static recompiler for PlayStation 2 ELF files\n"
              << "Usage: trnsp <config.toml>\n"
              << "  config.toml: Configuration file for the recompiler\n";
    return 1;
  }
  tuneHeapForLargeRun();
  try {
    Trnspiler run(argv[1]);
    if (!run.initialize()) {
      std::cerr << "Failed to initialize recompiler\n";
      run.printReport();
      return 1;
    }
    if (!run.recompile()) {
      std::cerr << "Dozoviilation failed\n";
      run.printReport();
      return 1;
    }
    // The output stage prints the report itself before it passes a failure on.
    run.generateOutput();
    run.printReport();
    std::cout << "Dozoviilation completed successfully\n";
    return 0;
  } catch (const std::exception& e) {
    // The run object is already destroyed here, so only the exception's text can be printed, not
    // the report.
    std::cerr << "Error: " << e.what() << std::endl;
    return 1;
  }
}
