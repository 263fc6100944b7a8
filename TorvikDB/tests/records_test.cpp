// Records, the select error's bytes and the shared data constants.
#include <TorvikDB/Calendar.h>
#include <TorvikDB/DataConstants.h>
#include <TorvikDB/Log.h>
#include <TorvikDB/SelectException.h>
#include <TorvikDB/System.h>
#include <TorvikDB/Users.h>

#include <Poco/RegularExpression.h>
#include <gtest/gtest.h>

#include <cstdio>

using namespace Torvik::DB;

namespace {

// Each record is checked with a single expectation for its numbers and a single one for its texts.
// The concatenated texts are empty only when every text field is empty.
TEST(RecordsTest, NewAndClearedRecordsHoldZerosAndEmptyTexts) {
    Log log;
    // The comma operator chains the assignments into one statement. Every field gets a non-zero or
    // non-empty value, so clear() has something to undo in each one.
    log.id = 1, log.status = 10, log.user_id = 7, log.type = 30, log.level = 30, log.line = 5, log.version_no = 2;
    log.code = "10000001", log.message = "m", log.register_datetime = "r", log.update_datetime = "u";
    log.process = "p", log.file = "f", log.function = "fn";
    log.clear();
    Log fresh;
    // The cleared record and a default-constructed one go through the same checks. This holds
    // clear() and construction to the same empty state.
    for (const Log* l : {&log, &fresh}) {
        EXPECT_EQ(0, l->id + l->status + l->user_id + l->type + l->level + l->line + l->version_no);
        EXPECT_EQ("", l->code + l->message + l->register_datetime + l->update_datetime + l->process + l->file +
                          l->function);
    }
    Users users;
    EXPECT_EQ(0, users.id + users.status + users.trigger + users.hv_user_id + users.version_no);
    EXPECT_EQ("", users.register_datetime + users.update_datetime);
    Calendar calendar;
    EXPECT_EQ(0, calendar.id + calendar.status + calendar.users_id + calendar.version_no);
    EXPECT_EQ("", calendar.data + calendar.cache + calendar.register_datetime + calendar.update_datetime);
    System system;
    // Only two fields are set before clear(); the check below covers all of System's numeric and
    // text fields.
    system.status = 1, system.code = "c";
    system.clear();
    EXPECT_EQ(0, system.id + system.status + system.version_no);
    EXPECT_EQ("", system.code + system.value);
}

// Renders each byte as two lowercase hex digits, so a byte 0x88 becomes "88". Reading through
// unsigned char keeps bytes above 0x7f from sign-extending into "ffffff88". The four-byte buffer
// holds the two digits and the terminator.
std::string hex(const std::string& bytes) {
    std::string out;
    char buffer[4];
    for (unsigned char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02x", c);
        out += buffer;
    }
    return out;
}

TEST(RecordsTest, SelectErrorsAreCodePage932) {
    // Oracle: iconv -f UTF-8 -t CP932 of the two Japanese texts.
    SelectException invalid(SELECT_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ("88f8909482aa957390b382c582b78142", hex(invalid.what()));
    // Seen through the base sqlitepp::SqliteException, what() yields the very bytes of the
    // constant the exception was built from.
    const sqlitepp::SqliteException& root = invalid;
    EXPECT_EQ(hex(SELECT_ERROR_INVALID_ARGUMENT), hex(root.what()));
    // The second select error is compared as a constant, without building an exception around it.
    EXPECT_EQ("3282c288c88fe382cc8366815b835e82f08ee693be82b582dc82b582bd", hex(SELECT_ERROR_TOO_MANY_ROWS));
}

TEST(DataConstantsTest, Values) {
    EXPECT_EQ(TZ_TOKYO, TZ_TOKYO_ALIAS);
    EXPECT_EQ("Asia/Tokyo", TZ_TOKYO_ALIAS);
    EXPECT_EQ("as", LOG_ATTACH_ALIAS_PREFIX);
    // The value is a reference member, so each row checks the shared constant object itself rather
    // than a copy of it.
    struct Case {
        const std::string& value;
        const char* expected;
    } cases[] = {{KIND_ICALENDAR, "ICALENDAR"},
                 {KIND_HOVANTAS, "HOVANTAS"},
                 {MODE_SINGLE_TO_SINGLE, "SINGLE_TO_SINGLE"},
                 {MODE_SINGLE_TO_MULTI, "SINGLE_TO_MULTI"},
                 {KEY_TIMEZONE, "timezone"},
                 {TZ_BANGKOK, "Asia/Bangkok"},
                 {TZ_KUCHING, "Asia/Kuching"},
                 {TZ_KUALA_LUMPUR, "Asia/Kuala_Lumpur"},
                 {TABLE_USERS, "users"},
                 {TABLE_SYSTEM, "system"}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, c.value);
    }
    // Oracle: iconv -f UTF-8 -t CP932 of the Japanese names of Thailand, Malaysia and Japan.
    EXPECT_EQ("835e8343", hex(COUNTRY_THAILAND));
    EXPECT_EQ("837d838c815b83568341", hex(COUNTRY_MALAYSIA));
    EXPECT_EQ("93fa967b", hex(COUNTRY_JAPAN));

    // Only the length and the character classes of the opaque texts are fixed here, not their
    // content.
    EXPECT_EQ(20u, OPAQUE_TEXT_1.size());
    EXPECT_TRUE(Poco::RegularExpression("^[A-Za-z]{20}$").match(OPAQUE_TEXT_1));
    EXPECT_TRUE(Poco::RegularExpression("^[A-Za-z0-9]{16}$").match(OPAQUE_TEXT_2));
}

TEST(DataConstantsTest, CalendarAddressPatternsYieldTheIdentifier) {
    struct Case {
        const std::string& format;
        const std::string& pattern;
        const char* prefix;
        const char* suffix;
    } cases[] = {{CALDAV_EVENTS_URL, CALDAV_EVENTS_URL_PATTERN, "https://", "/calendar/dav/%s/events/"},
                 {CALDAV_V2_EVENTS_URL, CALDAV_V2_EVENTS_URL_PATTERN, "https://", "/caldav/v2/%s/events/"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The format must start with the scheme, at position 0.
        ASSERT_EQ(0u, c.format.find(c.prefix));
        // rfind must land exactly where the suffix would start if it ended the format. For the
        // suffix "/calendar/dav/%s/events/" (24 characters), that position is the format's size
        // minus 24.
        ASSERT_EQ(c.format.size() - std::string(c.suffix).size(), c.format.rfind(c.suffix));
        // The pattern is the format with "/" and "." escaped and "%s" made the capturing group.
        std::string expected;
        // Rebuilds the expected pattern from the format, putting a backslash before each "/" and
        // ".".
        for (char ch : c.format) {
            if (ch == '/' || ch == '.') {
                expected += '\\';
            }
            expected += ch;
        }
        // The group matches one or more characters up to the next slash, so it captures exactly
        // one path segment.
        expected.replace(expected.find("%s"), 2, "([^\\/]+)");
        EXPECT_EQ(expected, c.pattern);

        std::string address = c.format;
        address.replace(address.find("%s"), 2, "abc");
        Poco::RegularExpression regex(c.pattern);
        std::vector<std::string> groups;
        // split returns the whole match plus the one capturing group, hence 2, and groups[1] holds
        // the identifier.
        ASSERT_EQ(2, regex.split(address, groups));
        EXPECT_EQ("abc", groups[1]);
        std::string empty = c.format;
        empty.replace(empty.find("%s"), 2, "");
        // Because the group needs at least one character, an address with an empty identifier must
        // not match at all.
        EXPECT_FALSE(regex.match(empty));
    }
}

}  // namespace
