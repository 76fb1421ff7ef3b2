// Fuzzes the .sprite handlers: any bytes as a sprite script, read through
// Resource_Load by both managers under a real root. Only the engine's errors
// may come out, and whatever was registered must be consistent and destroy
// cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "KiveAnimationResource.h"
#include "KiveError.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"
#include "KiveSpriteResource.h"

namespace {

kive::Root* root = nullptr;
std::string script_path;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = new kive::Root("./fuzz-Kive.cfg");
    root->set_encrypt_resource(false);
    const char* tmp = std::getenv("TMPDIR");
    script_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-sprite-" +
                  std::to_string(::getpid()) + ".sprite";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (std::FILE* f = std::fopen(script_path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }

    kive::Resource_Load& load = *kive::Resource_Load::singleton();
    std::vector<kive::Resource*> created;
    try {
        load.load_script(script_path, &created);
    } catch (const kive::base_error&) {
    }
    // Everything reported as created is registered and prepared.
    for (kive::Resource* r : created) {
        kive::Resource_Manager* m = r->get_resource_type() == "sprite"
                                        ? static_cast<kive::Resource_Manager*>(
                                              kive::Sprite_Resource_Manager::singleton())
                                        : kive::Animation_Resource_Manager::singleton();
        if (m->get_resource(r->get_name()) != r || !r->is_prepared())
            std::abort();
    }
    if (created.size() > load.number_resource())
        std::abort();
    load.destroy_all_resource();
    if (load.number_resource() != 0)
        std::abort();
    return 0;
}
