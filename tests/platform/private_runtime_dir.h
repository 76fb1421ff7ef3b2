// Gives a test process a window directory of its own, so that its windows
// never meet those of another test or of a hall running on the machine.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

class Private_Runtime_Dir
{
public:
    // Creates the directory on first use and points XDG_RUNTIME_DIR at it.
    static const std::string& path()
    {
        static Private_Runtime_Dir dir;
        return dir.path_;
    }

private:
    Private_Runtime_Dir()
    {
        char name[] = "/tmp/kive-test-XXXXXX";
        if (::mkdtemp(name))
            path_ = name;
        ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
    }
    ~Private_Runtime_Dir()
    {
        std::error_code ignored;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ignored);
    }

    std::string path_;
};
