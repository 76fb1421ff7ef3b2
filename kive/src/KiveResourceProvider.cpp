// KiveResourceProvider: the one indirection through which the engine reads file
// bytes.
#include "KiveResourceProvider.h"

#include <fstream>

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

bool read_pack_list(const std::string& list_path, std::vector<std::string>& lines)
{
    lines.clear();
    std::ifstream in(list_path);
    if (!in.is_open())
        return false;
    // The end test comes before each read, so a list that ends with a line
    // break (or an empty list) gives one last empty line.
    std::string line;
    while (!in.eof()) {
        std::getline(in, line);
        if (in.bad())
            break;
        // A line that was ended by LF: drop the CR of a CR LF pair.
        if (!in.eof() && !line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return true;
}

} // namespace kive
