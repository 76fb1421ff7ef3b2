// The game's log: one line per record with the local time, emptied at start,
// and the exception records of the fault handlers appended exactly as written.
#include "core/Game_Logger.h"
#include "KiveCheck.h"
#include "test_dir.h"
#include "text_match.h"

#include <gtest/gtest.h>

#include <ctime>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A fixed local instant: 2017-02-20 09:05:03.
long long local_instant()
{
    // tm counts years from 1900 and months from 0, so 1 is February. With tm_isdst at -1, mktime
    // works out daylight saving itself. The number returned depends on the machine's time zone,
    // but turned back into local time it gives 09:05:03 in any of them.
    std::tm tm{};
    tm.tm_year = 2017 - 1900;
    tm.tm_mon = 1;
    tm.tm_mday = 20;
    tm.tm_hour = 9;
    tm.tm_min = 5;
    tm.tm_sec = 3;
    tm.tm_isdst = -1;
    return static_cast<long long>(std::mktime(&tm));
}

} // namespace

TEST(GameLogger, TimeTextFormat)
{
    EXPECT_EQ(format_log_time(local_instant()), "2017-02-20,09:05:03");
}

TEST(GameLogger, RecordsAreOneLineEachAndTheFileStartsEmpty)
{
    Scratch_Dir dir;
    const std::string log = dir.file("client.log");
    write_whole(log, "left over from the last run\n");
    {
        // The inner block ends the logger's life before the checks below, which expect singleton()
        // to be null again and the file to hold two records and nothing of the old text.
        Game_Logger logger(log);
        ASSERT_TRUE(logger.is_open());
        EXPECT_EQ(Game_Logger::singleton(), &logger);
        EXPECT_TRUE(logger.WriteErrorLogger("%s", "disk full"));
        EXPECT_TRUE(logger.WriteDebugLogger("value %d of %.1f", 7, 2.5));
    }
    EXPECT_EQ(Game_Logger::singleton(), nullptr);
    const std::string text = read_whole(log);
    EXPECT_TRUE(text_matches(text, std::string(LOG_TIME) + " Error: disk full\n" + LOG_TIME +
                                       " Debug: value 7 of 2.5\n"))
        << text;
}

// The engine's and the channel's check reports land in the log as Debug
// records once the game's handler is installed.
TEST(GameLogger, CheckReportsBecomeDebugRecords)
{
    Scratch_Dir dir;
    const std::string log = dir.file("client.log");
    {
        Game_Logger logger(log);
        // Installing a handler returns the previous one. It is put back before the logger goes, so
        // later checks in this process do not report through log_check_report with no logger
        // behind it.
        const kive::Check_Report_Handler old = kive::set_check_report_handler(&log_check_report);
        KIVE_CHECK(sizeof(int) == 3, "ClientKernel");
        kive::set_check_report_handler(old);
    }
    const std::string text = read_whole(log);
    EXPECT_TRUE(text_matches(text, std::string(LOG_TIME) +
                                       " Debug: check failed: sizeof(int) == 3 (ClientKernel)\n"))
        << text;
}

TEST(GameLogger, LongTextIsCutAt1023Characters)
{
    Scratch_Dir dir;
    Game_Logger logger(dir.file("client.log"));
    const std::string long_text(3000, 'x');
    EXPECT_TRUE(logger.WriteErrorLogger("%s", long_text.c_str()));
    // The file is read while the logger is still open, so a record must have reached it by the
    // time the write call returns.
    const std::string text = read_whole(dir.file("client.log"));
    const std::size_t at = text.find("Error: ");
    ASSERT_NE(at, std::string::npos);
    // The 7 skips "Error: " itself. What is left is 1023 characters of the 3000 plus the newline,
    // so the cut applies to the message and the line still ends properly.
    EXPECT_EQ(text.size() - (at + 7), 1023u + 1u);
}

TEST(GameLogger, UnopenableFileAnswersFalse)
{
    Scratch_Dir dir;
    Game_Logger logger(dir.file("missing/folder/client.log"));
    EXPECT_FALSE(logger.is_open());
    EXPECT_FALSE(logger.WriteErrorLogger("FILE_GAME_RES file fialed"));
    EXPECT_FALSE(logger.WriteDebugLogger("nothing"));
}

TEST(GameLogger, ExceptionRecordFormat)
{
    const long long when = local_instant();
    const std::time_t t = static_cast<std::time_t>(when);
    char stamp[64];
    // ctime_r ends its text with a newline, so the stamp takes a line of its own above the "File:"
    // line. It needs room for at least 26 characters.
    ASSERT_NE(ctime_r(&t, stamp), nullptr);
    EXPECT_EQ(format_error_record(when, "kive/src/KiveSprite.cpp", 88, "sprite Loading not found"),
              std::string(stamp) +
                  "File: \"kive/src/KiveSprite.cpp\" Line: \"88\" Error: \"sprite Loading not found\"\n\n");
}

TEST(GameLogger, ExceptionRecordIsAppendedAfterTheLoggersLinesAndKept)
{
    Scratch_Dir dir;
    const std::string log = dir.file("client.log");
    Game_Logger logger(log);
    EXPECT_TRUE(logger.WriteErrorLogger("first"));
    // The record goes in by file name while the logger holds the same file open. The logger's next
    // line must land after it: a logger writing at a remembered position of its own would
    // overwrite the record.
    EXPECT_TRUE(append_error_record(log.c_str(), "a.cpp", 12, "boom"));
    EXPECT_TRUE(logger.WriteErrorLogger("after"));
    const std::string text = read_whole(log);
    const std::size_t first = text.find("Error: first\n");
    const std::size_t record = text.find("File: \"a.cpp\" Line: \"12\" Error: \"boom\"\n\n");
    const std::size_t after = text.find("Error: after\n");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(record, std::string::npos) << text;
    ASSERT_NE(after, std::string::npos) << text;
    EXPECT_LT(first, record);
    EXPECT_LT(record, after);
}

TEST(GameLogger, TwoThreadsKeepLinesWhole)
{
    Scratch_Dir dir;
    const std::string log = dir.file("client.log");
    Game_Logger logger(log);
    // The logger is captured by reference, so both threads share one object. They must be joined
    // before it goes out of scope.
    auto writer = [&logger](char c) {
        const std::string body(200, c);
        for (int i = 0; i < 200; ++i)
            logger.WriteDebugLogger("%s", body.c_str());
    };
    std::thread a(writer, 'a');
    std::thread b(writer, 'b');
    a.join();
    b.join();
    const std::string text = read_whole(log);
    const std::string as = std::string(LOG_TIME) + " Debug: " + std::string(200, 'a');
    const std::string bs = std::string(LOG_TIME) + " Debug: " + std::string(200, 'b');
    std::size_t count = 0, start = 0;
    // Each pass takes one line and steps over its newline. A line mixing the two letters matches
    // neither pattern, and a lost line shows in the count: 2 threads of 200 records make 400.
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        ASSERT_TRUE(text_matches(line, as) || text_matches(line, bs)) << line;
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, 400u);
}

// A log that is a link (planted, or left by someone) is never followed:
// emptying it at start would empty the file it names, and the records
// would go there. A pipe in its place does not hold the game up.
TEST(GameLogger, ALinkOrAPipeInPlaceOfTheLogIsNeverWrittenThrough)
{
#ifdef _WIN32
    GTEST_SKIP() << "no links or pipes to make in the file system";
#else
    Scratch_Dir dir;
    const std::string victim = dir.file("precious.txt");
    write_whole(victim, "keep me\n");
    const std::string log = dir.file("client.log");
    ASSERT_EQ(::symlink(victim.c_str(), log.c_str()), 0);
    {
        Game_Logger logger(log);
        EXPECT_FALSE(logger.is_open());
        // The results are ignored here, as only the victim's content matters. append_error_record
        // is given the path rather than the logger, so it has to turn the link down on its own.
        logger.WriteErrorLogger("%s", "must not land in the victim");
        append_error_record(log.c_str(), "file.cpp", 1, "nor this");
    }
    EXPECT_EQ(read_whole(victim), "keep me\n");

    const std::string pipe = dir.file("pipe.log");
    // A plain open of a pipe for writing blocks until some reader opens the other end, and this
    // test has none. A constructor that waited would hang here instead of failing.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    Game_Logger logger(pipe);  // returns at once: no reader is waited for
    EXPECT_FALSE(logger.is_open());
#endif
}
