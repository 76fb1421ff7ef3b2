// Fills the renderer's OpenGL pointers from the current context on Windows.
// SDL_GL_GetProcAddress asks wglGetProcAddress and falls back to
// opengl32.dll's own exports for the 1.1 functions.
#include "KiveGlLoaderWin32.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <SDL.h>

namespace kive {
namespace gl {
#define KIVE_GL_DEFINE(type, name) type ptr_##name = nullptr;
KIVE_GL_FUNCTIONS(KIVE_GL_DEFINE)
#undef KIVE_GL_DEFINE
} // namespace gl

namespace {

// Stands in for a missing reset query: the device is never reported lost.
GLenum APIENTRY no_reset_status() { return GL_NO_ERROR; }

void* resolve(const char* name)
{
    void* address = SDL_GL_GetProcAddress(name);
    // Some drivers answer small integers instead of null for unknown names.
    const auto value = reinterpret_cast<std::uintptr_t>(address);
    if (value <= 3 || value == static_cast<std::uintptr_t>(-1))
        return nullptr;
    return address;
}

} // namespace

bool gl_load_functions()
{
    bool complete = true;
#define KIVE_GL_RESOLVE(type, name)                                                                 \
    gl::ptr_##name = reinterpret_cast<type>(resolve(#name));                                        \
    if (!gl::ptr_##name && std::strcmp(#name, "glGetGraphicsResetStatus") != 0)                     \
        complete = false;
    KIVE_GL_FUNCTIONS(KIVE_GL_RESOLVE)
#undef KIVE_GL_RESOLVE
    // The reset query is core from 4.5 on; a 3.3 context may offer it
    // through the robustness extensions only.
    if (!glGetGraphicsResetStatus)
        glGetGraphicsResetStatus = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(
            resolve("glGetGraphicsResetStatusARB"));
    if (!glGetGraphicsResetStatus)
        glGetGraphicsResetStatus = reinterpret_cast<PFNGLGETGRAPHICSRESETSTATUSPROC>(
            resolve("glGetGraphicsResetStatusKHR"));
    if (!glGetGraphicsResetStatus)
        glGetGraphicsResetStatus = &no_reset_status;
    return complete;
}

int gl_version()
{
    if (!glGetString)
        return 0;
    const char* text = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (!text || std::sscanf(text, "%d.%d", &major, &minor) != 2)
        return 0;
    return major * 10 + minor;
}

bool gl_has_extension(const char* name)
{
    if (!name || !glGetIntegerv || !glGetStringi)
        return false;
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    for (GLint i = 0; i < count; ++i) {
        const char* extension = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(i)));
        if (extension && std::strcmp(extension, name) == 0)
            return true;
    }
    return false;
}

} // namespace kive
