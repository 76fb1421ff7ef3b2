// Default_Resource_Provider: file bytes read as they are.
#include "KiveResourceProvider.h"

#include "KiveError.h"
#include "ResourceProvider/KiveFileRead.h"

namespace kive {

Default_Resource_Provider::~Default_Resource_Provider() = default;

void Default_Resource_Provider::load_raw_data_container(const std::string& file_name,
                                                        Raw_Data_Container& container)
{
    if (file_name.empty())
        KIVE_THROW(resource_error, "File name supplied for data loading must be valid");
    switch (kive_utility::read_whole_file(file_name, container)) {
    case kive_utility::File_Read_Result::ok:
        return;
    case kive_utility::File_Read_Result::cannot_open:
        KIVE_THROW(resource_error, file_name + " does not exist");
    case kive_utility::File_Read_Result::short_read:
        KIVE_THROW(resource_error, file_name + "A problem occurred while reading file");
    }
}

void Default_Resource_Provider::unload_raw_data_container(Raw_Data_Container& container)
{
    container.release();
    container.set_size(0);
}

} // namespace kive
