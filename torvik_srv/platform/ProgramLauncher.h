// Starting a companion program and waiting for its exit code.
//
// The companion programs are separate executables that share nothing with the service but files under the
// home directory, their command line and their exit code. runProgram() starts one with an exact argument
// vector (each argument arrives as one argv entry, unchanged: no quoting is added or needed), in a given
// working directory, with the environment of the service, default signal dispositions, an empty signal mask
// and no open descriptors beyond standard input, output and error; then it waits for it without a time limit.
//
// Thread-safe: any number of threads may run programs at once; each call owns its child alone.
#pragma once

#include <Poco/Exception.h>

#include <string>
#include <vector>

namespace Torvik {

// Thrown when a program cannot be started at all (missing, not executable, unusable working directory), or,
// rarely, when its end cannot be awaited.
// what() gives the whole account (operation, program, system error), so a log line that prints what()
// alone tells what went wrong.
class ProgramRunException : public Poco::SystemException {
public:
    ProgramRunException(const std::string& program, const std::string& reason, int errorCode);
    ProgramRunException(const ProgramRunException&) = default;
    ~ProgramRunException() noexcept override;

    const char* what() const noexcept override;
    const char* className() const noexcept override;
    Poco::Exception* clone() const override;
    void rethrow() const override;

private:
    std::string whatText_;
};

// Exit code reported for a child that was ended by signal N: 128 + N, as a shell reports it. It is never 0,
// so a killed program stops a chain like any failure.
constexpr int SIGNALLED_EXIT_BASE = 128;

// Starts `program` (a path; it is not looked up on PATH) with argv[0] = program followed by `arguments`, in
// `workingDirectory`, and waits for it to end.
// Returns the program's exit code, or SIGNALLED_EXIT_BASE + the signal number when a signal ended it.
// Throws ProgramRunException when the program cannot be started or awaited.
int runProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& workingDirectory);

}  // namespace Torvik
