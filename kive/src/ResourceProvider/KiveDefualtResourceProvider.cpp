// Default_Resource_Provider: file bytes read as they are.
#include "KiveResourceProvider.h"

#include "KiveError.h"
#include "KiveFileRead.h"

namespace kive {

// Loads a named file into the caller's container with its bytes unchanged, passing the reader a
// limit derived from the name. An empty name or a failed read becomes a resource_error.
Default_Resource_Provider::~Default_Resource_Provider() = default;

void Default_Resource_Provider::load_raw_data_container(const std::string& file_name,
                                                        Raw_Data_Container& container)
{
    if (file_name.empty())
        KIVE_THROW(resource_error, "File name supplied for data loading must be valid");
    const kive_utility::File_Read_Status status =
        kive_utility::read_file(file_name, container, kive_utility::resource_read_limit(file_name));
    if (!status.ok())
        KIVE_THROW(resource_error, kive_utility::file_read_message(file_name, status));
}

void Default_Resource_Provider::unload_raw_data_container(Raw_Data_Container& container)
{
    container.release();
    // The size is a separate field to reset, so an unloaded container does not keep the old byte
    // count.
    container.set_size(0);
}

} // namespace kive
