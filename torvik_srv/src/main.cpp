// The entry point of the service program torvik_qyx_srv.

#include <iostream>

#include <Poco/Exception.h>
#include <Poco/Util/Application.h>

#include "TerminationSignals.h"
#include "TorvikServer.h"

int main(int argc, char** argv)
{
    try {
        // Before any thread exists, so that every thread inherits the block and the main thread alone
        // receives the termination request.
        Torvik::blockTerminationSignals();
        Torvik::TorvikServer server;
        return server.runCommandLine(argc, argv);
    } catch (const Poco::Exception& e) {
        std::cerr << e.displayText() << std::endl;
        return Poco::Util::Application::EXIT_SOFTWARE;
    }
}
