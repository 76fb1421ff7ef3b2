// KiveFileRead: reads a whole regular file into a container, for both
// resource providers, which turn the outcome into their own errors.
#pragma once

#include <string>

#include "KiveResourceProvider.h"

namespace kive_utility {

enum class File_Read_Result { ok, cannot_open, short_read };

// On success the container holds a new array of exactly the file's size
// (a zero-size array for an empty file). On failure it is left untouched.
File_Read_Result read_whole_file(const std::string& file_name, kive::Raw_Data_Container& container);

} // namespace kive_utility
