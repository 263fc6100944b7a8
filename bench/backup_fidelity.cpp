// One stored calendar through the backup job's conversion, in a process of its own so that no
// zone another calendar defined is added to it: bench/backup_fidelity.py runs it for every
// calendar it measures, once with each build, and compares what other readers read from the
// stored text and from the converted one.
//
// Usage: backup_fidelity STORED CONVERTED
// Writes the converted text (Torvik::backupCalendarText) to CONVERTED, also for a text that
// was not read whole, whose backup is the stored text. Exit status 0 when the text was read
// whole (the backup is the converted text), 2 when it was not, 1 when a file could not be
// read or written or the conversion threw.
#include <exception>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "BackupCalendarText.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: backup_fidelity STORED CONVERTED\n";
    return 1;
  }
  try {
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    const std::string stored((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw std::runtime_error(std::string("cannot read ") + argv[1]);
    bool whole = false;
    const std::string converted = Torvik::backupCalendarText(stored, &whole);
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out.write(converted.data(), static_cast<std::streamsize>(converted.size()));
    out.close();
    if (!out) throw std::runtime_error(std::string("cannot write ") + argv[2]);
    return whole ? 0 : 2;
  } catch (const std::exception& e) {
    std::cerr << "backup_fidelity: " << e.what() << "\n";
    return 1;
  }
}
