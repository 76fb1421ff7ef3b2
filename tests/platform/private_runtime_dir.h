// Gives a test process a window directory of its own, so that its windows
// never meet those of another test or of a hall running on the machine.
#pragma once

#include <cstdlib>
#include <string>

#include "scratch_dir.h"

class Private_Runtime_Dir
{
public:
    // Creates the directory on first use and points XDG_RUNTIME_DIR at it.
    static const std::string& path()
    {
        static Private_Runtime_Dir dir;
        return dir.scratch_.path();
    }

private:
    // The scratch folder is the owner's alone, as the window layer demands.
    Private_Runtime_Dir() : scratch_("kive-test") { ::setenv("XDG_RUNTIME_DIR", scratch_.path().c_str(), 1); }

    test_support::Scratch_Dir scratch_;
};
