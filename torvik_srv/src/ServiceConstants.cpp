/*
 * Holds the values of the text constants that ServiceConstants.h declares, each a namespace-scope
 * std::string filled in by dynamic initialisation when the program starts. The values must stay as
 * they are, because the companion programs carry the same texts and codes. The order of that
 * initialisation against other source files is unspecified, so a static initialiser elsewhere must
 * not read these strings; code run from main onwards may.
 */
#include "ServiceConstants.h"

namespace Torvik {

// A service start record's code joins three parts: LOG_CODE_PART1 "10", LOG_CODE_PART2 "00" and
// LOG_CODE_SERVICE_START "0001" give "10000001". LOG_CODE_PART1 and LOG_CODE_PART2_ERROR share the
// text "10", so a part's meaning comes from its position in the code, not from its value.
const std::string LOG_CODE_PART1 = "10";
const std::string LOG_CODE_PART1_USER = "11";
const std::string LOG_CODE_PART1_CD = "12";
const std::string LOG_CODE_PART1_HV = "20";
const std::string LOG_CODE_PART2 = "00";
const std::string LOG_CODE_PART2_ERROR = "10";

// The message codes fall into groups by their first two digits: "00" for service start and
// shutdown, "01" for synchronisation, "02" for backup and log removal, "11" for the stopped
// account.
const std::string LOG_CODE_SERVICE_START = "0001";
const std::string LOG_CODE_SERVER_SHUTDOWN = "0002";
const std::string LOG_CODE_SYNC_START = "0101";
const std::string LOG_CODE_SYNC_END = "0102";
const std::string LOG_CODE_SYNC_LOCKED = "0103";
const std::string LOG_CODE_ACCOUNT_STOPPED = "1101";
const std::string LOG_CODE_BACKUP_START = "0201";
const std::string LOG_CODE_BACKUP_END = "0202";
const std::string LOG_CODE_BACKUP_FILE = "0203";
const std::string LOG_CODE_BACKUP_REMOVED = "0204";
const std::string LOG_CODE_LOG_REMOVED = "0205";

// Each text pairs with the LOG_CODE_ constant of the same suffix.
const std::string LOG_MESSAGE_SERVICE_START = "service starting up.";
const std::string LOG_MESSAGE_SERVER_SHUTDOWN = "server shutting down.";
const std::string LOG_MESSAGE_SYNC_START = "hovanta's sync start.";
const std::string LOG_MESSAGE_SYNC_END = "hovanta's sync end.";
const std::string LOG_MESSAGE_SYNC_LOCKED = "user data is locked. sync process skip!";
const std::string LOG_MESSAGE_ACCOUNT_STOPPED = "your account was stopped because it has failed many time.";
const std::string LOG_MESSAGE_BACKUP_START = "backup start.";
const std::string LOG_MESSAGE_BACKUP_END = "backup end.";
const std::string LOG_MESSAGE_BACKUP_FILE = "backup ics file created.";
const std::string LOG_MESSAGE_BACKUP_REMOVED = "backup removed.";
const std::string LOG_MESSAGE_LOG_REMOVED = "log removed.";

// The code takes the next number after "0205", the last of the backup-area codes above.
const std::string LOG_CODE_BACKUP_FILE_AS_STORED = "0206";
// The shared start is "backup ics file created" without its full stop, so a search for created
// backups must leave out the full stop of LOG_MESSAGE_BACKUP_FILE to match both records.
const std::string LOG_MESSAGE_BACKUP_FILE_AS_STORED = "backup ics file created as stored (calendar not readable).";

// These codes share values across groups: "1001" is both MESSAGE_CODE_USER_ERROR and
// MESSAGE_CODE_EVENT_ADD, and "1002" both MESSAGE_CODE_ILLEGAL_DATA and MESSAGE_CODE_EVENT_MOD, so
// a code alone does not tell which message it stands for.
const std::string MESSAGE_CODE_SYSTEM_ERROR = "1000";
const std::string MESSAGE_CODE_USER_ERROR = "1001";
const std::string MESSAGE_CODE_ILLEGAL_DATA = "1002";
const std::string MESSAGE_SYSTEM_ERROR = "SYSTEM ERROR.";
const std::string MESSAGE_USER_ERROR = "USER ERROR.";
const std::string MESSAGE_CODE_EVENT_ADD = "1001";
const std::string MESSAGE_CODE_EVENT_MOD = "1002";
const std::string MESSAGE_CODE_EVENT_REMOVE = "1003";
const std::string MESSAGE_CODE_EVENT_UPDATE = "1004";
const std::string MESSAGE_CODE_SERVER_ERROR = "1010";
const std::string MESSAGE_ILLEGAL_DATA = "Illegal data";
// The numbers follow no formula: the CD update code is "0014" but the HV update code is "0026", so
// each code is taken by its name, never computed.
const std::string MESSAGE_CODE_CD_ADD = "0011";
const std::string MESSAGE_CODE_CD_MOD = "0012";
const std::string MESSAGE_CODE_CD_REMOVE = "0013";
const std::string MESSAGE_CODE_CD_UPDATE = "0014";
const std::string MESSAGE_CODE_HV_ADD = "0021";
const std::string MESSAGE_CODE_HV_MOD = "0022";
const std::string MESSAGE_CODE_HV_REMOVE = "0023";
const std::string MESSAGE_CODE_HV_UPDATE = "0026";
const std::string MESSAGE_EVENT_ADD = "calendar event add exception.";
const std::string MESSAGE_EVENT_MOD = "calendar event mod exception.";
const std::string MESSAGE_EVENT_REMOVE = "calendar event remove exception.";
const std::string MESSAGE_EVENT_UPDATE = "calendar event update exception.";
const std::string MESSAGE_SCHEDULE_ADD = "hovanta's schedule add exception.";
const std::string MESSAGE_SCHEDULE_MOD = "hovanta's schedule mod exception.";
const std::string MESSAGE_SCHEDULE_REMOVE = "hovanta's schedule remove exception.";
const std::string MESSAGE_SCHEDULE_UPDATE = "hovanta's schedule update exception.";
const std::string MESSAGE_SERVER_ERROR_CODE = "Server error code:";

const std::string SETTING_VALUE_TRUE = "TRUE";
// The maker's host is not ours to publish; a reserved name keeps the form of the address.
const std::string HOVANTAS_SYNC_APPLICATION_ADDRESS = "https://sync.example.invalid/sync/qyx/application/";
// Differs from the address above only in the path segment before application/.
const std::string VOSSEL_SYNC_APPLICATION_ADDRESS = "https://sync.example.invalid/sync/vossel/application/";

const std::string SETTING_SETTINGS = "SETTINGS";
const std::string SETTING_USER_ERROR_COUNT_MAX_SIZE = "USER_ERROR_COUNT_MAX_SIZE";
const std::string SETTING_ADMIN_USER_LIST_PAGE_SHOW_NUM = "ADMIN_USER_LIST_PAGE_SHOW_NUM";
const std::string SETTING_SYNCHRONIZE_PERIOD_BEGIN = "SYNCHRONIZE_PERIOD_BEGIN";
const std::string SETTING_SYNCRONIZE_PERIOD_BEGIN = "SYNCRONIZE_PERIOD_BEGIN";
const std::string SETTING_SYNCHRONIZE_PERIOD_END = "SYNCHRONIZE_PERIOD_END";
const std::string SETTING_SYNCRONIZE_PERIOD_END = "SYNCRONIZE_PERIOD_END";
const std::string SETTING_RESYNCHRONIZE = "RESYNCHRONIZE";
const std::string SETTING_RESYNCRONIZE = "RESYNCRONIZE";
const std::string SETTING_SYNCHRONIZE_PERIOD_DAY_BEGIN = "SYNCHRONIZE_PERIOD_DAY_BEGIN";
const std::string SETTING_SYNCRONIZE_PERIOD_DAY_BEGIN = "SYNCRONIZE_PERIOD_DAY_BEGIN";
const std::string SETTING_SYNCHRONIZE_PERIOD_DAY_END = "SYNCHRONIZE_PERIOD_DAY_END";
const std::string SETTING_SYNCRONIZE_PERIOD_DAY_END = "SYNCRONIZE_PERIOD_DAY_END";
const std::string SETTING_REPERT_EVENT_MORE_SYNC = "REPERT_EVENT_MORE_SYNC";
const std::string SETTING_SECRET_SYNC = "SECRET_SYNC";
const std::string SETTING_HOVANTAS_SYNC_APPLICATION_URL = "HOVANTAS_SYNC_APPLICATION_URL";
const std::string SETTING_VOSSEL_SYNC_APPLICATION_URL = "VOSSEL_SYNC_APPLICATION_URL";
const std::string SETTING_MAIL = "MAIL";
const std::string SETTING_SMTP_HOST = "SMTP_HOST";
const std::string SETTING_SMTP_PORT = "SMTP_PORT";
const std::string SETTING_SMTP_AUTH = "SMTP_AUTH";
const std::string SETTING_SMTP_USERNAME = "SMTP_USERNAME";
const std::string SETTING_SMTP_PASSWORD = "SMTP_PASSWORD";
const std::string SETTING_SMTP_TLS = "SMTP_TLS";
const std::string SETTING_ALERT_ENABLE = "ALERT_ENABLE";
const std::string SETTING_ALERT_FROM = "ALERT_FROM";
const std::string SETTING_ALERT_TO = "ALERT_TO";
const std::string SETTING_CONTINUE_SYNC_WHEN_403_ERROR = "CONTINUE_SYNC_WHEN_403_ERROR";

const std::string LOGGER_KEY_LOG_LEVEL = "LOG_LEVEL";
const std::string LOGGER_KEY_FILE_PATH = "FILE_PATH";
const std::string LOGGER_KEY_LOG_DISPLAY = "LOG_DISPLAY";
const std::string LOGGER_KEY_LOTATE_GENERATION = "LOTATE_GENERATION";
const std::string LOGGER_KEY_LOTATE_SIZE = "LOTATE_SIZE";
const std::string LOGGER_NULL_PATTERN = ".*.*NULL.*.*";
const std::string LOGGER_DEFAULT_FILE_PATH = "./logger.log";
const std::string LOGGER_DEFAULT_LEVEL = "";
const std::string LOGGER_DEFAULT_DISPLAY = "";

}  // namespace Torvik
