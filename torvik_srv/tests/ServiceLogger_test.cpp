// The text that the service logs for a failure: a framework exception's whole display text, not only the
// class name that its what() gives, and always UTF-8.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include <Poco/Exception.h>

#include "ServiceLogger.h"
#include "TorvikDB/SelectException.h"

using Torvik::exceptionText;

TEST(ServiceLogger, ExceptionTextCarriesTheCause)
{
    const Poco::FileException file("cannot remove", "/data/202401");
    const std::exception& asStandard = file;
    EXPECT_EQ(file.displayText(), exceptionText(asStandard));
    EXPECT_NE(std::string::npos, exceptionText(asStandard).find("/data/202401"));
    EXPECT_EQ("plain failure", exceptionText(std::runtime_error("plain failure")));
}

// The log is UTF-8; the storage library's own texts are code page 932 and are converted where they are logged.
// (Oracle for the expected texts: iconv -f CP932 -t UTF-8.)
TEST(ServiceLogger, TextsThatAreNotUtf8AreReadAsCodePage932)
{
    struct Case {
        std::string text;
        std::string logged;
    };
    const std::vector<Case> cases = {
        {"plain ASCII", "plain ASCII"},
        {"\xe5\xbc\x95\xe6\x95\xb0 already UTF-8", "\xe5\xbc\x95\xe6\x95\xb0 already UTF-8"},
        {Torvik::DB::SELECT_ERROR_INVALID_ARGUMENT,
         "\xe5\xbc\x95\xe6\x95\xb0\xe3\x81\x8c\xe4\xb8\x8d\xe6\xad\xa3\xe3\x81\xa7\xe3\x81\x99\xe3\x80\x82"},
        {"id 4: " + std::string(Torvik::DB::SELECT_ERROR_TOO_MANY_ROWS),
         "id 4: 2\xe3\x81\xa4\xe4\xbb\xa5\xe4\xb8\x8a\xe3\x81\xae\xe3\x83\x87\xe3\x83\xbc\xe3\x82\xbf\xe3\x82\x92"
         "\xe5\x8f\x96\xe5\xbe\x97\xe3\x81\x97\xe3\x81\xbe\xe3\x81\x97\xe3\x81\x9f"},
        // Neither UTF-8 nor code page 932 (a lead byte at the end): kept as it is.
        {"cut \x82", "cut \x82"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.logged, Torvik::loggableText(c.text)) << c.logged;
    }
    EXPECT_EQ(cases[3].logged.substr(6),
              exceptionText(Torvik::DB::SelectException(Torvik::DB::SELECT_ERROR_TOO_MANY_ROWS)));
}
