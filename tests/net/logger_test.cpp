// Logger: the record format, appending and what is echoed.
#include "KivnLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kivn::Kiv_Logger;

namespace {

// The process id keeps test processes running at the same time off each other's files, and the
// name argument separates the tests within one process. Only the path is built; nothing is
// created.
std::string temp_path(const std::string& name)
{
    return testing::TempDir() + "kivn_logger_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<std::string> lines_of(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, which the callers notice through their
    // check of the line count.
    std::ifstream in(path);
    std::vector<std::string> lines;
    // getline drops the newline and also returns a last line that has none, so these lines alone
    // do not prove that a record ended in one.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Splits a record "YYYY-MM-DD,HH:MM:SS <kind>: <text>" and checks its
// shape; the text is returned through *text.
bool parse_record(const std::string& line, const std::string& kind, std::string* text)
{
    // In the shape, d stands for any digit and every other character for itself. It is 20
    // characters long, so with the kind "Error" the text starts at 20 + 5 + 2 = 27.
    const std::string shape = "dddd-dd-dd,dd:dd:dd ";
    // Checked first so that the indexing and the substr below stay in range. A line of exactly
    // this length passes and yields an empty text.
    if (line.size() < shape.size() + kind.size() + 2)
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = line[i] >= '0' && line[i] <= '9';
        if (shape[i] == 'd' ? !digit : line[i] != shape[i])
            return false;
    }
    // The two extra characters are the colon and the space. On any mismatch *text keeps its former
    // value.
    if (line.compare(shape.size(), kind.size() + 2, kind + ": ") != 0)
        return false;
    *text = line.substr(shape.size() + kind.size() + 2);
    return true;
}

std::time_t known_time()
{
    std::tm when = {};
    // tm counts years from 1900 and months from 0, so the month 1 below is February.
    when.tm_year = 2017 - 1900;
    when.tm_mon = 1;
    when.tm_mday = 20;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    // A negative value lets mktime work out whether daylight saving applies on that date. A fixed
    // 0 would move the hour in zones that have it in force in February.
    when.tm_isdst = -1;
    return std::mktime(&when); // the local time the record shows
}

// Records show the local time: the same wall-clock moment in any zone.
TEST(KivLogger, RecordFormatForAKnownTime)
{
    const std::time_t stamp = known_time();
    EXPECT_EQ("2017-02-20,09:05:03 Error: disk full\n", Kiv_Logger::format_record(stamp, "Error", "disk full"));
    EXPECT_EQ("2017-02-20,09:05:03 Debug: x\n", Kiv_Logger::format_record(stamp, "Debug", "x"));
}


// With the clock fixed, the echo and the whole file can be compared character by character,
// timestamps included, which parse_record cannot do.
TEST(KivLogger, TheWritePathRecordsAKnownTimeExactly)
{
    const std::string path = temp_path("known.log");
    // The logger appends, so records left under the same name would end up in the comparison.
    std::remove(path.c_str());
    {
        // The inner block ends the logger's life before the file is read back, so the result does
        // not depend on when records are flushed.
        Kiv_Logger logger(path);
        logger.set_clock(&known_time);
        testing::internal::CaptureStdout();
        EXPECT_TRUE(logger.WriteErrorLogger("disk %s", "full"));
        EXPECT_TRUE(logger.WriteDebugLogger("x"));
        // Both records went to the file, but the captured output holds only the Error one.
        EXPECT_EQ("2017-02-20,09:05:03 Error: disk full\n", testing::internal::GetCapturedStdout());
    }
    // Binary mode reads the bytes as they are, so a newline translated on writing would make the
    // comparison fail.
    std::ifstream in(path, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ("2017-02-20,09:05:03 Error: disk full\n2017-02-20,09:05:03 Debug: x\n", file);
    std::remove(path.c_str());
}

TEST(KivLogger, WritesRecordsAndEchoesOnlyErrors)
{
    const std::string path = temp_path("records.log");
    std::remove(path.c_str());
    {
        Kiv_Logger logger(path);
        ASSERT_TRUE(logger.is_open());
        // The constructor alone makes this logger the singleton; after the block the pointer is
        // null again.
        EXPECT_EQ(&logger, Kiv_Logger::singleton());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(logger.WriteErrorLogger("disk %s", "full"));
        EXPECT_TRUE(logger.WriteDebugLogger("%d moles", 9));
        const std::string echoed = testing::internal::GetCapturedStdout();
        std::string text;
        // This has to stop the test on failure, because back() on an empty string is undefined.
        ASSERT_FALSE(echoed.empty());
        EXPECT_EQ('\n', echoed.back());
        // parse_record expects a line without its newline, as lines_of delivers it, so the last
        // character is cut off here.
        EXPECT_TRUE(parse_record(echoed.substr(0, echoed.size() - 1), "Error", &text)) << echoed;
        EXPECT_EQ("disk full", text);
    }
    EXPECT_EQ(nullptr, Kiv_Logger::singleton());
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(2u, lines.size());
    std::string text;
    ASSERT_TRUE(parse_record(lines[0], "Error", &text)) << lines[0];
    EXPECT_EQ("disk full", text);
    ASSERT_TRUE(parse_record(lines[1], "Debug", &text)) << lines[1];
    EXPECT_EQ("9 moles", text);
    std::remove(path.c_str());
}

TEST(KivLogger, AppendsToAnExistingFile)
{
    const std::string path = temp_path("append.log");
    {
        // Truncating gives exactly one earlier line whatever was there before, and the block
        // closes the stream before the logger opens the same file.
        std::ofstream old(path, std::ios::trunc);
        old << "earlier line\n";
    }
    {
        Kiv_Logger logger(path);
        EXPECT_TRUE(logger.WriteDebugLogger("later"));
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("earlier line", lines[0]);
    std::string text;
    EXPECT_TRUE(parse_record(lines[1], "Debug", &text));
    EXPECT_EQ("later", text);
    std::remove(path.c_str());
}

TEST(KivLogger, AFileThatCannotBeOpenedMakesEveryWriteFail)
{
    // The parent directory does not exist, so opening the file for writing fails.
    const std::string path = temp_path("no_such_dir/x.log");
    Kiv_Logger logger(path);
    EXPECT_FALSE(logger.is_open());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(logger.WriteErrorLogger("lost"));
    EXPECT_FALSE(logger.WriteDebugLogger("lost"));
    // Ends the capture and drops its text: whether a failed write is still echoed is left open
    // here.
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(std::ifstream(path).good());
}

TEST(KivLogger, LongTextIsCutAt1023Characters)
{
    const std::string path = temp_path("long.log");
    std::remove(path.c_str());
    {
        Kiv_Logger logger(path);
        const std::string text(3000, 'z');
        // Cutting is not a failure: the write still answers true. The limit counts the text alone,
        // so the line in the file has 20 + 7 + 1023 = 1050 characters.
        EXPECT_TRUE(logger.WriteDebugLogger("%s", text.c_str()));
        EXPECT_TRUE(logger.WriteDebugLogger(nullptr)); // no format: an empty record
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(2u, lines.size());
    std::string text;
    ASSERT_TRUE(parse_record(lines[0], "Debug", &text));
    EXPECT_EQ(std::string(1023, 'z'), text);
    ASSERT_TRUE(parse_record(lines[1], "Debug", &text));
    EXPECT_EQ("", text);
    std::remove(path.c_str());
}

TEST(KivLogger, ASecondLoggerIsRefusedAsTheSingleton)
{
    const std::string first_path = temp_path("first.log"), second_path = temp_path("second.log");
    {
        Kiv_Logger first(first_path);
        // The capture spans the construction and the destruction of the second logger, so a report
        // from either would land in it.
        testing::internal::CaptureStderr();
        {
            Kiv_Logger second(second_path);
            EXPECT_EQ(&first, Kiv_Logger::singleton());
        }
        const std::string report = testing::internal::GetCapturedStderr();
        EXPECT_NE(std::string::npos, report.find("!singleton_")) << report;
        EXPECT_EQ(&first, Kiv_Logger::singleton()); // the second's end leaves it
    }
    EXPECT_EQ(nullptr, Kiv_Logger::singleton());
    std::remove(first_path.c_str());
    std::remove(second_path.c_str());
}

TEST(KivLogger, LinesFromSeveralThreadsNeverInterleave)
{
    const std::string path = temp_path("threads.log");
    std::remove(path.c_str());
    // Together 4 * 200 = 800 records, the line count expected below.
    const int threads = 4, per_thread = 200;
    {
        Kiv_Logger logger(path);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&logger, t] {
                // Each thread fills its lines with its own letter, thread 2 with 200 times 'c', so
                // a line mixed from two threads shows in the filler.
                const std::string filler(200, static_cast<char>('a' + t));
                for (int i = 0; i < per_thread; ++i)
                    logger.WriteDebugLogger("%d %d %s", t, i, filler.c_str());
            });
        // The workers use the logger by reference, so they must be joined before the block
        // destroys it.
        for (std::thread& w : workers)
            w.join();
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(static_cast<std::size_t>(threads * per_thread), lines.size());
    // next[t] is the number expected in thread t's next line. Lines of different threads may
    // alternate in any order, but each thread's own numbers must run 0, 1, 2 and so on.
    std::vector<int> next(threads, 0);
    for (const std::string& line : lines) {
        std::string text;
        ASSERT_TRUE(parse_record(line, "Debug", &text)) << line;
        std::istringstream fields(text);
        int t = -1, i = -1;
        std::string filler;
        fields >> t >> i >> filler;
        // Stops the test before a number out of range could index next.
        ASSERT_TRUE(t >= 0 && t < threads) << line;
        EXPECT_EQ(std::string(200, static_cast<char>('a' + t)), filler) << line;
        EXPECT_EQ(next[t]++, i); // each thread's lines in order
    }
    std::remove(path.c_str());
}

} // namespace
