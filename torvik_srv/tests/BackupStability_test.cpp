// The backup of a backup is the backup: what the conversion writes reads back to itself, for the
// calendars of the shared corpus, for those calendars with hostile lines put in, and for
// calendars made of such lines. A restored backup that changed at its next backup would lose
// what the change drops (an event folded into the line before it, for one).
#include <gtest/gtest.h>

#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "BackupCalendarText.h"
#include "CICalendar/tests/CICalendarTestSupport.h"
#include "CICalendar/tests/CalendarTestSupport.h"

namespace {

// Lines that matter to the reader's nesting, folding and parameters, each one or a few lines.
const std::vector<std::vector<std::string>>& HostileLines() {
    static const std::vector<std::vector<std::string>> lines = {
        {"BEGIN:X-FOO"}, {"END:X-FOO"}, {"END:X-BAR"}, {"BEGIN:X-A", "X-P:1", "END:X-A"}, {"", "\tX-TAB:y"},
        {"", " X-SP:z"}, {"", "\tBEGIN:VEVENT"}, {"", "\t"}, {"\tX"}, {" -A"}, {"begin:x-low", "X-A:1"},
        {"BEGIN:VALARM", "ACTION:DISPLAY", "TRIGGER:-PT5M"}, {"END:VEVENT"}, {"BEGIN:VEVENT"}, {"BEGIN:vtodo"},
        {"END:VCALENDAR"}, {"BEGIN:VCALENDAR"}, {std::string("SUMMARY:nul\0byte", 16)}, {"X-Q;X-P=\"ends\\\":text"},
        {"ATTENDEE;CN=\"dir\\\";ROLE=CHAIR:mailto:a@example.org"}, {"X-L;X-A=\"\",b:t"}, {"X-L;X-A=,b:t"},
        {"ATTENDEE;CN=\"\":mailto:b@example.org"}, {"X-Q;X-P=\"a\\\"b\":t"}, {"X-N;P=\"C:\\dir\\\":v", "X-M;Q=\",x\":w"},
        {"X-M;Q=\"a\\\\b\",\"\"\":w"}, {"X-N;P=a,,b:v"}, {"DTSTART;TZID=\"Zone\\\":20240101T100000"},
    };
    return lines;
}

std::vector<std::string> Event(int i) {
    return {"BEGIN:VEVENT", "UID:e" + std::to_string(i), "DTSTAMP:20240101T000000Z",
            "DTSTART:2024010" + std::to_string(i % 9 + 1) + "T100000Z", "SUMMARY:event " + std::to_string(i),
            "END:VEVENT"};
}

std::string Joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Puts one to three hostile line groups at random places.
void PutHostileLines(std::vector<std::string>& lines, std::mt19937& random) {
    const auto& hostile = HostileLines();
    for (int k = 1 + static_cast<int>(random() % 3); k > 0; --k) {
        const auto& group = hostile[random() % hostile.size()];
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(random() % (lines.size() + 1)), group.begin(),
                     group.end());
    }
}

void ExpectStable(const std::string& stored, const std::string& name, int& unstable) {
    const std::string backup = Torvik::backupCalendarText(stored);
    const std::string again = Torvik::backupCalendarText(backup);
    if (again != backup && ++unstable <= 5) ADD_FAILURE() << name << "\n" << stored << "\n---\n" << backup << "---\n" << again;
}

}  // namespace

TEST(BackupStability, TheBackupOfTheBackupIsTheBackup) {
    std::mt19937 random(2525);
    int unstable = 0;
    int calendars = 0;
    // Calendars of a few events with hostile lines among them, some with text after their end.
    for (int n = 0; n < 4000; ++n, ++calendars) {
        std::vector<std::string> lines = {"BEGIN:VCALENDAR", "VERSION:2.0", "PRODID:-//Stability//Test//EN"};
        for (int i = static_cast<int>(random() % 5); i >= 0; --i) {
            const std::vector<std::string> event = Event(n * 10 + i);
            lines.insert(lines.end(), event.begin(), event.end());
        }
        std::vector<std::string> body(lines.begin() + 3, lines.end());
        PutHostileLines(body, random);
        lines.resize(3);
        lines.insert(lines.end(), body.begin(), body.end());
        lines.push_back("END:VCALENDAR");
        if (random() % 4 == 0) {
            const std::vector<std::string> event = Event(n * 10 + 9);
            lines.insert(lines.end(), event.begin(), event.end());
        }
        ExpectStable(Joined(lines), "generated " + std::to_string(n), unstable);
    }
    const std::string dir = iCalTest::CorpusDir();
    if (!dir.empty()) {
        std::vector<std::string> files;
        iCalTest::ListFilesBelow(dir, files);
        for (const std::string& file : files) {
            const std::string text = iCalTest::ReadFile(file);
            ExpectStable(text, file, unstable);
            // The same calendar, its lines split at line feeds, with hostile lines put in.
            std::vector<std::string> lines;
            for (std::size_t from = 0; from < text.size();) {
                std::size_t to = text.find('\n', from);
                if (to == std::string::npos) to = text.size();
                std::string line = text.substr(from, to - from);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines.push_back(std::move(line));
                from = to + 1;
            }
            PutHostileLines(lines, random);
            ExpectStable(Joined(lines), file + " with hostile lines", unstable);
            calendars += 2;
        }
    }
    if (!dir.empty()) {
        EXPECT_GT(calendars, 5800);
    }
    EXPECT_EQ(unstable, 0) << "of " << calendars;
    std::cout << calendars << " calendars backed up twice\n";
}
