// The text that the service logs for a failure: a framework exception's whole display text, not only the
// class name that its what() gives.
#include <gtest/gtest.h>

#include <stdexcept>

#include <Poco/Exception.h>

#include "ServiceLogger.h"

using Torvik::exceptionText;

TEST(ServiceLogger, ExceptionTextCarriesTheCause)
{
    const Poco::FileException file("cannot remove", "/data/202401");
    const std::exception& asStandard = file;
    EXPECT_EQ(file.displayText(), exceptionText(asStandard));
    EXPECT_NE(std::string::npos, exceptionText(asStandard).find("/data/202401"));
    EXPECT_EQ("plain failure", exceptionText(std::runtime_error("plain failure")));
}
