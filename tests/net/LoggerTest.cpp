#include "KivnLogger.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kivn::Kiv_Logger;

namespace {

std::string temp_path(const std::string& name)
{
    return testing::TempDir() + "kivn_logger_" + std::to_string(::getpid()) + "_" + name;
}

std::vector<std::string> lines_of(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

const std::regex error_line(R"(\d{4}-\d{2}-\d{2},\d{2}:\d{2}:\d{2} Error: (.*))");
const std::regex debug_line(R"(\d{4}-\d{2}-\d{2},\d{2}:\d{2}:\d{2} Debug: (.*))");

TEST(KivLogger, RecordFormatForAKnownTime)
{
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    std::tm when = {};
    when.tm_year = 2017 - 1900;
    when.tm_mon = 1;
    when.tm_mday = 20;
    when.tm_hour = 9;
    when.tm_min = 5;
    when.tm_sec = 3;
    const std::time_t stamp = ::timegm(&when);
    EXPECT_EQ("2017-02-20,09:05:03 Error: disk full\n",
              Kiv_Logger::format_record(stamp, "Error", "disk full"));
    EXPECT_EQ("2017-02-20,09:05:03 Debug: x\n", Kiv_Logger::format_record(stamp, "Debug", "x"));
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(KivLogger, WritesRecordsAndEchoesOnlyErrors)
{
    const std::string path = temp_path("records.log");
    std::remove(path.c_str());
    {
        Kiv_Logger logger(path);
        ASSERT_TRUE(logger.is_open());
        EXPECT_EQ(&logger, Kiv_Logger::singleton());
        testing::internal::CaptureStdout();
        EXPECT_TRUE(logger.WriteErrorLogger("disk %s", "full"));
        EXPECT_TRUE(logger.WriteDebugLogger("%d moles", 9));
        const std::string echoed = testing::internal::GetCapturedStdout();
        std::smatch match;
        EXPECT_TRUE(std::regex_match(echoed, match, std::regex(R"(\S+ Error: disk full\n)"))) << echoed;
    }
    EXPECT_EQ(nullptr, Kiv_Logger::singleton());
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(2u, lines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, error_line)) << lines[0];
    EXPECT_EQ("disk full", match[1].str());
    ASSERT_TRUE(std::regex_match(lines[1], match, debug_line)) << lines[1];
    EXPECT_EQ("9 moles", match[1].str());
    std::remove(path.c_str());
}

TEST(KivLogger, AppendsToAnExistingFile)
{
    const std::string path = temp_path("append.log");
    {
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
    EXPECT_TRUE(std::regex_match(lines[1], debug_line));
    std::remove(path.c_str());
}

TEST(KivLogger, AFileThatCannotBeOpenedMakesEveryWriteFail)
{
    const std::string path = temp_path("no_such_dir/x.log");
    Kiv_Logger logger(path);
    EXPECT_FALSE(logger.is_open());
    testing::internal::CaptureStdout();
    EXPECT_FALSE(logger.WriteErrorLogger("lost"));
    EXPECT_FALSE(logger.WriteDebugLogger("lost"));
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
        EXPECT_TRUE(logger.WriteDebugLogger("%s", text.c_str()));
        EXPECT_TRUE(logger.WriteDebugLogger(nullptr)); // no format: an empty record
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(2u, lines.size());
    std::smatch match;
    ASSERT_TRUE(std::regex_match(lines[0], match, debug_line));
    EXPECT_EQ(std::string(1023, 'z'), match[1].str());
    ASSERT_TRUE(std::regex_match(lines[1], match, debug_line));
    EXPECT_EQ("", match[1].str());
    std::remove(path.c_str());
}

TEST(KivLogger, ASecondLoggerIsRefusedAsTheSingleton)
{
    const std::string first_path = temp_path("first.log"), second_path = temp_path("second.log");
    {
        Kiv_Logger first(first_path);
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
    const int threads = 4, per_thread = 200;
    {
        Kiv_Logger logger(path);
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&logger, t] {
                const std::string filler(200, static_cast<char>('a' + t));
                for (int i = 0; i < per_thread; ++i)
                    logger.WriteDebugLogger("%d %d %s", t, i, filler.c_str());
            });
        for (std::thread& w : workers)
            w.join();
    }
    const std::vector<std::string> lines = lines_of(path);
    ASSERT_EQ(static_cast<std::size_t>(threads * per_thread), lines.size());
    const std::regex record(R"(\S+ Debug: (\d) (\d+) ([a-d])\3{199})");
    std::vector<int> next(threads, 0);
    for (const std::string& line : lines) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, record)) << line;
        const int t = std::stoi(match[1].str());
        EXPECT_EQ('a' + t, match[3].str()[0]);
        EXPECT_EQ(next[t]++, std::stoi(match[2].str())); // each thread's lines in order
    }
    std::remove(path.c_str());
}

} // namespace
