/*
 * Checks that the service's log codes, messages and shared configuration names keep the exact
 * values that the program writes and reads. The first test keeps a table of the header's code and
 * message constants with their expected texts, and checks each row's expansion through
 * serviceLogCode. The second test joins the shared code parts and compares the whole, checks the
 * setting and logger key spellings, and checks the shape of the two sync application addresses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ServiceConstants.h"
#include "ServiceRecord.h"

using namespace Torvik;

TEST(ServiceConstants, RecordCodesAndTextsOfTheService)
{
    // The references bind to the header's own string objects. Each row therefore compares the
    // constants that the program uses, not copies of them.
    struct Row {
        const std::string& code;
        const std::string& message;
        const char* fullCode;
        const char* text;
    };
    const std::vector<Row> rows = {
        {LOG_CODE_SERVICE_START, LOG_MESSAGE_SERVICE_START, "10000001", "service starting up."},
        {LOG_CODE_SERVER_SHUTDOWN, LOG_MESSAGE_SERVER_SHUTDOWN, "10000002", "server shutting down."},
        {LOG_CODE_SYNC_START, LOG_MESSAGE_SYNC_START, "10000101", "hovanta's sync start."},
        {LOG_CODE_SYNC_END, LOG_MESSAGE_SYNC_END, "10000102", "hovanta's sync end."},
        {LOG_CODE_SYNC_LOCKED, LOG_MESSAGE_SYNC_LOCKED, "10000103", "user data is locked. sync process skip!"},
        {LOG_CODE_ACCOUNT_STOPPED, LOG_MESSAGE_ACCOUNT_STOPPED, "10001101",
         "your account was stopped because it has failed many time."},
        {LOG_CODE_BACKUP_START, LOG_MESSAGE_BACKUP_START, "10000201", "backup start."},
        {LOG_CODE_BACKUP_END, LOG_MESSAGE_BACKUP_END, "10000202", "backup end."},
        {LOG_CODE_BACKUP_FILE, LOG_MESSAGE_BACKUP_FILE, "10000203", "backup ics file created."},
        {LOG_CODE_BACKUP_REMOVED, LOG_MESSAGE_BACKUP_REMOVED, "10000204", "backup removed."},
        {LOG_CODE_LOG_REMOVED, LOG_MESSAGE_LOG_REMOVED, "10000205", "log removed."},
        // The service's own, beside the shared ones.
        {LOG_CODE_BACKUP_FILE_AS_STORED, LOG_MESSAGE_BACKUP_FILE_AS_STORED, "10000206",
         "backup ics file created as stored (calendar not readable)."},
    };
    for (const auto& row : rows) {
        // serviceLogCode expands the short code into the eight-digit record code. For example,
        // LOG_CODE_SERVICE_START gives "10000001", the first field of the start record in
        // ServiceProgram_test. Streaming fullCode into the message check names the failing row.
        EXPECT_EQ(serviceLogCode(row.code), row.fullCode);
        EXPECT_EQ(row.message, row.text) << row.fullCode;
    }
    // Both 30 match the last two fields, level and type, of the start and stop records that
    // ServiceProgram_test reads back.
    EXPECT_EQ(SERVICE_LOG_LEVEL, 30);
    EXPECT_EQ(SERVICE_LOG_TYPE, 30);
}

TEST(ServiceConstants, SharedVocabularyKeepsItsValues)
{
    // Only the concatenation is checked. A change that moves characters from one part to a
    // neighbour would still pass; a change in any part's total text would not.
    EXPECT_EQ(LOG_CODE_PART1 + LOG_CODE_PART1_USER + LOG_CODE_PART1_CD + LOG_CODE_PART1_HV + LOG_CODE_PART2 +
                  LOG_CODE_PART2_ERROR,
              "101112200010");
    EXPECT_EQ(MESSAGE_CODE_USER_ERROR, MESSAGE_CODE_EVENT_ADD);  // separate constants, same value
    EXPECT_EQ(MESSAGE_CODE_HV_UPDATE, "0026");
    EXPECT_EQ(SETTING_SYNCRONIZE_PERIOD_DAY_END, "SYNCRONIZE_PERIOD_DAY_END");
    EXPECT_EQ(SETTING_CONTINUE_SYNC_WHEN_403_ERROR, "CONTINUE_SYNC_WHEN_403_ERROR");
    EXPECT_EQ(LOGGER_KEY_LOTATE_GENERATION, "LOTATE_GENERATION");
    EXPECT_EQ(LOGGER_NULL_PATTERN, ".*.*NULL.*.*");
    EXPECT_TRUE(LOGGER_DEFAULT_LEVEL.empty());
    for (const auto* address : {&HOVANTAS_SYNC_APPLICATION_ADDRESS, &VOSSEL_SYNC_APPLICATION_ADDRESS}) {
        EXPECT_EQ(address->compare(0, 8, "https://"), 0) << *address;
        EXPECT_EQ(address->back(), '/') << *address;
    }
    EXPECT_NE(HOVANTAS_SYNC_APPLICATION_ADDRESS.find("/sync/qyx/application/"), std::string::npos);
    EXPECT_NE(VOSSEL_SYNC_APPLICATION_ADDRESS.find("/sync/vossel/application/"), std::string::npos);
}
