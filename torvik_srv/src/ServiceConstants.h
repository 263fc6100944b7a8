#pragma once
// The text constants that the service shares with the companion programs: the parts and message codes of log
// records with their texts, further message codes and texts, setting codes, the synchronisation-application
// addresses and the logger setting keys. The service itself reads only the two code parts and the codes and
// texts of its own records; the rest is vocabulary of the programs that open the same data, kept with its
// values and in its order.
//
// Every constant is initialised before main runs and never changes, so any thread may read them.

#include <string>

namespace Torvik {

// Level and type of every record the service writes.
constexpr int SERVICE_LOG_LEVEL = 30;
constexpr int SERVICE_LOG_TYPE = 30;

// Log code parts. A service record's code is LOG_CODE_PART1 + LOG_CODE_PART2 + a four-digit message code.
extern const std::string LOG_CODE_PART1;          // "10"
extern const std::string LOG_CODE_PART1_USER;     // "11"
extern const std::string LOG_CODE_PART1_CD;       // "12"
extern const std::string LOG_CODE_PART1_HV;       // "20"
extern const std::string LOG_CODE_PART2;          // "00"
extern const std::string LOG_CODE_PART2_ERROR;    // "10"

// The message codes of the records, and their texts in the same order.
extern const std::string LOG_CODE_SERVICE_START;     // "0001"
extern const std::string LOG_CODE_SERVER_SHUTDOWN;   // "0002"
extern const std::string LOG_CODE_SYNC_START;        // "0101"
extern const std::string LOG_CODE_SYNC_END;          // "0102"
extern const std::string LOG_CODE_SYNC_LOCKED;       // "0103"
extern const std::string LOG_CODE_ACCOUNT_STOPPED;   // "1101", written by the companion programs only
extern const std::string LOG_CODE_BACKUP_START;      // "0201"
extern const std::string LOG_CODE_BACKUP_END;        // "0202"
extern const std::string LOG_CODE_BACKUP_FILE;       // "0203"
extern const std::string LOG_CODE_BACKUP_REMOVED;    // "0204"
extern const std::string LOG_CODE_LOG_REMOVED;       // "0205"

extern const std::string LOG_MESSAGE_SERVICE_START;     // "service starting up."
extern const std::string LOG_MESSAGE_SERVER_SHUTDOWN;   // "server shutting down."
extern const std::string LOG_MESSAGE_SYNC_START;        // "hovanta's sync start."
extern const std::string LOG_MESSAGE_SYNC_END;          // "hovanta's sync end."
extern const std::string LOG_MESSAGE_SYNC_LOCKED;       // "user data is locked. sync process skip!"
extern const std::string LOG_MESSAGE_ACCOUNT_STOPPED;   // "your account was stopped because it has failed many time."
extern const std::string LOG_MESSAGE_BACKUP_START;      // "backup start."
extern const std::string LOG_MESSAGE_BACKUP_END;        // "backup end."
extern const std::string LOG_MESSAGE_BACKUP_FILE;       // "backup ics file created."
extern const std::string LOG_MESSAGE_BACKUP_REMOVED;    // "backup removed."
extern const std::string LOG_MESSAGE_LOG_REMOVED;       // "log removed."

// The service's own record, not among the texts shared with the companion programs: a backup file that holds
// the stored text as it is, because the iCalendar library could not read it as a calendar. The text begins as
// the created-file record's does, so a reader that looks for created backups by their text still finds it.
extern const std::string LOG_CODE_BACKUP_FILE_AS_STORED;     // "0206"
extern const std::string LOG_MESSAGE_BACKUP_FILE_AS_STORED;  // "backup ics file created as stored (calendar not readable)."

// Further message codes and texts of the companion programs.
extern const std::string MESSAGE_CODE_SYSTEM_ERROR;      // "1000"
extern const std::string MESSAGE_CODE_USER_ERROR;        // "1001"
extern const std::string MESSAGE_CODE_ILLEGAL_DATA;      // "1002"
extern const std::string MESSAGE_SYSTEM_ERROR;           // "SYSTEM ERROR."
extern const std::string MESSAGE_USER_ERROR;             // "USER ERROR."
extern const std::string MESSAGE_CODE_EVENT_ADD;         // "1001"
extern const std::string MESSAGE_CODE_EVENT_MOD;         // "1002"
extern const std::string MESSAGE_CODE_EVENT_REMOVE;      // "1003"
extern const std::string MESSAGE_CODE_EVENT_UPDATE;      // "1004"
extern const std::string MESSAGE_CODE_SERVER_ERROR;      // "1010"
extern const std::string MESSAGE_ILLEGAL_DATA;           // "Illegal data"
extern const std::string MESSAGE_CODE_CD_ADD;            // "0011"
extern const std::string MESSAGE_CODE_CD_MOD;            // "0012"
extern const std::string MESSAGE_CODE_CD_REMOVE;         // "0013"
extern const std::string MESSAGE_CODE_CD_UPDATE;         // "0014"
extern const std::string MESSAGE_CODE_HV_ADD;            // "0021"
extern const std::string MESSAGE_CODE_HV_MOD;            // "0022"
extern const std::string MESSAGE_CODE_HV_REMOVE;         // "0023"
extern const std::string MESSAGE_CODE_HV_UPDATE;         // "0026"
extern const std::string MESSAGE_EVENT_ADD;              // "calendar event add exception."
extern const std::string MESSAGE_EVENT_MOD;              // "calendar event mod exception."
extern const std::string MESSAGE_EVENT_REMOVE;           // "calendar event remove exception."
extern const std::string MESSAGE_EVENT_UPDATE;           // "calendar event update exception."
extern const std::string MESSAGE_SCHEDULE_ADD;           // "hovanta's schedule add exception."
extern const std::string MESSAGE_SCHEDULE_MOD;           // "hovanta's schedule mod exception."
extern const std::string MESSAGE_SCHEDULE_REMOVE;        // "hovanta's schedule remove exception."
extern const std::string MESSAGE_SCHEDULE_UPDATE;        // "hovanta's schedule update exception."
extern const std::string MESSAGE_SERVER_ERROR_CODE;      // "Server error code:"

// The text of a true setting value and the two synchronisation-application addresses.
extern const std::string SETTING_VALUE_TRUE;                 // "TRUE"
extern const std::string HOVANTAS_SYNC_APPLICATION_ADDRESS;  // https://<host>/sync/qyx/application/
extern const std::string VOSSEL_SYNC_APPLICATION_ADDRESS;    // https://<host>/sync/vossel/application/

// Setting codes. The twins without the H after SYNC are separate constants; peers write both spellings.
extern const std::string SETTING_SETTINGS;
extern const std::string SETTING_USER_ERROR_COUNT_MAX_SIZE;
extern const std::string SETTING_ADMIN_USER_LIST_PAGE_SHOW_NUM;
extern const std::string SETTING_SYNCHRONIZE_PERIOD_BEGIN;
extern const std::string SETTING_SYNCRONIZE_PERIOD_BEGIN;
extern const std::string SETTING_SYNCHRONIZE_PERIOD_END;
extern const std::string SETTING_SYNCRONIZE_PERIOD_END;
extern const std::string SETTING_RESYNCHRONIZE;
extern const std::string SETTING_RESYNCRONIZE;
extern const std::string SETTING_SYNCHRONIZE_PERIOD_DAY_BEGIN;
extern const std::string SETTING_SYNCRONIZE_PERIOD_DAY_BEGIN;
extern const std::string SETTING_SYNCHRONIZE_PERIOD_DAY_END;
extern const std::string SETTING_SYNCRONIZE_PERIOD_DAY_END;
extern const std::string SETTING_REPERT_EVENT_MORE_SYNC;
extern const std::string SETTING_SECRET_SYNC;
extern const std::string SETTING_HOVANTAS_SYNC_APPLICATION_URL;
extern const std::string SETTING_VOSSEL_SYNC_APPLICATION_URL;
extern const std::string SETTING_MAIL;
extern const std::string SETTING_SMTP_HOST;
extern const std::string SETTING_SMTP_PORT;
extern const std::string SETTING_SMTP_AUTH;
extern const std::string SETTING_SMTP_USERNAME;
extern const std::string SETTING_SMTP_PASSWORD;
extern const std::string SETTING_SMTP_TLS;
extern const std::string SETTING_ALERT_ENABLE;
extern const std::string SETTING_ALERT_FROM;
extern const std::string SETTING_ALERT_TO;
extern const std::string SETTING_CONTINUE_SYNC_WHEN_403_ERROR;

// Logger setting keys and defaults of the companion programs (the service's own logging is configured
// through the framework's "logging." keys).
extern const std::string LOGGER_KEY_LOG_LEVEL;           // "LOG_LEVEL"
extern const std::string LOGGER_KEY_FILE_PATH;           // "FILE_PATH"
extern const std::string LOGGER_KEY_LOG_DISPLAY;         // "LOG_DISPLAY"
extern const std::string LOGGER_KEY_LOTATE_GENERATION;   // "LOTATE_GENERATION" (spelling kept: peers read it)
extern const std::string LOGGER_KEY_LOTATE_SIZE;         // "LOTATE_SIZE"
extern const std::string LOGGER_NULL_PATTERN;            // ".*.*NULL.*.*"
extern const std::string LOGGER_DEFAULT_FILE_PATH;       // "./logger.log"
extern const std::string LOGGER_DEFAULT_LEVEL;           // ""
extern const std::string LOGGER_DEFAULT_DISPLAY;         // ""

}  // namespace Torvik
