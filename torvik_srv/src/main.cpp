// The entry point of the service program torvik_qyx_srv.

#include <iostream>
#include <string>
#include <vector>

#include <Poco/Exception.h>
#include <Poco/Util/Application.h>

#include "ExecutablePath.h"
#include "TerminationSignals.h"
#include "TorvikServer.h"

int main(int argc, char** argv)
{
    try {
        // Before any thread exists, so that every thread inherits the block and the main thread alone
        // receives the termination request.
        Torvik::blockTerminationSignals();
        // The framework takes the program's directory and name from argv[0]: started through a link in another
        // directory, the program would take its home directory and configuration files from beside the link.
        std::string program = Torvik::executablePath();
        std::vector<char*> arguments(argv, argv + argc + 1);  // with argv's closing null pointer
        if (!program.empty() && !arguments.empty()) arguments[0] = program.data();
        Torvik::TorvikServer server;
        return server.runCommandLine(argc, arguments.data());
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    }
}
