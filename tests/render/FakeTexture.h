// A texture without a device, for sprite geometry and cursor tests.
#pragma once

#include "KiveRenderTexture.h"

namespace render_test {

// Stands in for a texture where only its size matters: both size queries return the one size given
// at construction, and locking, loading and saving do nothing.
class Fake_Texture : public kive::Render_Texture {
public:
    explicit Fake_Texture(float w, float h) : size_(w, h) {}

    const kive::Size& get_size() const override { return size_; }
    const kive::Size& get_original_data_size() const override { return size_; }
    unsigned* lock(bool, int, int, int, int) override { return nullptr; }
    void unlock() override {}
    // Does no loading; it only counts the call, so that a test can read the number from checks.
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

} // namespace render_test
