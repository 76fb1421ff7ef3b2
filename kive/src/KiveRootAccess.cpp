// KiveRootAccess: the root's services the resource layer needs, refused with a
// resource_error instead of a null dereference when they are missing (no root
// yet, or a service already cleaned up).
#include "KiveRootAccess.h"

#include "KiveError.h"
#include "KiveRoot.h"

namespace kive_utility {

namespace {

kive::Root& require_root()
{
    kive::Root* root = kive::Root::singleton();
    if (!root)
        KIVE_THROW(kive::resource_error, " Root::singleton object has not been created!");
    return *root;
}

} // namespace

kive::Xml_Parser& root_xml_parser()
{
    kive::Xml_Parser* parser = require_root().xml_parser();
    if (!parser)
        KIVE_THROW(kive::resource_error, "Root has no xml parser");
    return *parser;
}

kive::Resource_Provider& root_resource_provider()
{
    kive::Resource_Provider* provider = require_root().resource_provider();
    if (!provider)
        KIVE_THROW(kive::resource_error, "Root has no resource provider");
    return *provider;
}

kive::Render_System& root_render_system()
{
    kive::Render_System* system = require_root().render_system();
    if (!system)
        KIVE_THROW(kive::resource_error, "Root has no render system");
    return *system;
}

} // namespace kive_utility
