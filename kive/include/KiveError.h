// KiveError: the exception family through which the engine reports faults.
// Each carries the message, the line of the throwing statement and the path
// of its source file (not copied: it is a string literal).
#pragma once

#include <exception>
#include <string>

namespace kive {

/// The root of the engine's exceptions: every fault is thrown as one of its subclasses, carrying
/// the message, the line and the source file of the throwing statement.
class base_error : public std::exception {
public:
    base_error(const std::string& message, int line, const char* file);
    ~base_error() override;

    const char* what() const noexcept override;
    virtual int line() const;
    virtual const char* file() const;

private:
    std::string message_;
    int line_;
    const char* file_;
};

#define KIVE_DECLARE_ERROR(name)                                        \
    class name : public base_error {                                    \
    public:                                                             \
        name(const std::string& message, int line, const char* file)    \
            : base_error(message, line, file) {}                        \
    }

KIVE_DECLARE_ERROR(render_error);   // window, device, texture
KIVE_DECLARE_ERROR(resource_error); // resource providers and managers
KIVE_DECLARE_ERROR(scene_error);    // scene stack
KIVE_DECLARE_ERROR(sound_error);    // sound and music
KIVE_DECLARE_ERROR(font_error);     // fonts
KIVE_DECLARE_ERROR(ui_error);       // widgets and the .ui builder
KIVE_DECLARE_ERROR(xml_error);      // XML parsing

#undef KIVE_DECLARE_ERROR

} // namespace kive

// Throws a temporary of the given error class for the throwing statement.
#define KIVE_THROW(type, message) throw type((message), __LINE__, __FILE__)
