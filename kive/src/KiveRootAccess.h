// KiveRootAccess: the root's services the resource layer needs, refused with
// a resource_error instead of a null dereference when they are missing (no
// root yet, or a service already cleaned up).
#pragma once

namespace kive {
class Render_System;
class Resource_Provider;
class Xml_Parser;
} // namespace kive

namespace kive_utility {

kive::Xml_Parser& root_xml_parser();
kive::Resource_Provider& root_resource_provider();
kive::Render_System& root_render_system();

} // namespace kive_utility
