// KiveResourceProvider: the one indirection through which the engine reads file
// bytes.
#include "KiveResourceProvider.h"

#include "KiveFileRead.h"

namespace kive {

Raw_Data_Container::Raw_Data_Container(Raw_Data_Container&& other) noexcept
    : data_(other.data_), size_(other.size_)
{
    other.data_ = nullptr;
    other.size_ = 0;
}

Raw_Data_Container& Raw_Data_Container::operator=(Raw_Data_Container&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = other.data_;
        size_ = other.size_;
        other.data_ = nullptr;
        other.size_ = 0;
    }
    return *this;
}

void Raw_Data_Container::release()
{
    delete[] data_;
    data_ = nullptr;
}

Resource_Provider::~Resource_Provider() = default;

void Resource_Provider::unload_raw_data_container(Raw_Data_Container&)
{
}

bool read_pack_list(const std::string& list_path, std::vector<std::string>& lines, std::string* error)
{
    lines.clear();
    std::string text;
    const kive_utility::File_Read_Status status = kive_utility::read_text_file(list_path, text);
    if (!status.ok()) {
        if (error)
            *error = kive_utility::file_read_message(list_path, status);
        return false;
    }
    kive_utility::split_lines(text, lines);
    // The end test comes before each read, so a list that ends with a line
    // break (or an empty list) gives one last empty line.
    if (text.empty() || text.back() == '\n')
        lines.emplace_back();
    return true;
}

} // namespace kive
