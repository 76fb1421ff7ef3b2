// Fuzzes ".font" scripts: any bytes read through Resource_Load under a real
// root. Only the engine's errors may come out; every font reported as created
// is registered, and everything destroys cleanly.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "KiveError.h"
#include "KiveFont.h"
#include "KiveFontManager.h"
#include "KiveResourceLoad.h"
#include "KiveRoot.h"

namespace {
kive::Root* root = nullptr;
std::string script_path;
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    root = new kive::Root("./fuzz-Kive.cfg");
    const char* tmp = std::getenv("TMPDIR");
    script_path = std::string(tmp && *tmp ? tmp : "/tmp") + "/fuzz-font-" +
                  std::to_string(::getpid()) + ".font";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::FILE* f = std::fopen(script_path.c_str(), "wb");
    if (!f)
        return 0;
    if (size)
        std::fwrite(data, 1, size, f);
    std::fclose(f);

    std::vector<kive::Resource*> created;
    try {
        kive::Resource_Load::singleton()->load_script(script_path, &created);
    } catch (const kive::base_error&) {
    }
    kive::Font_Manager* fonts = kive::Font_Manager::singleton();
    for (kive::Resource* r : created)
        if (fonts->get_resource(r->get_name()) != r || !r->is_prepared())
            std::abort();
    fonts->destroy_all_resource();
    return 0;
}
