// Fake_Texture: a texture without a device, of a given size, for tests of
// sprite geometry, the cursor and the widgets; it counts the load checks
// asked of it.
#pragma once

#include "KiveRenderTexture.h"

namespace test_support {

class Fake_Texture : public kive::Render_Texture {
public:
    Fake_Texture(float w, float h) : size_(w, h) {}

    const kive::Size& get_size() const override { return size_; }
    const kive::Size& get_original_data_size() const override { return size_; }
    unsigned* lock(bool, int, int, int, int) override { return nullptr; }
    void unlock() override {}
    void ckeck_loaded() override { ++checks; }
    void create(int, int) override {}
    void load_from_file(const std::string&) override {}
    void load_from_memory(const void*, unsigned) override {}
    void save_to_memory(void*) override {}
    void save_to_file(std::string) override {}
    unsigned get_pitch() const override { return 0; }

    int checks = 0;

private:
    kive::Size size_;
};

} // namespace test_support
