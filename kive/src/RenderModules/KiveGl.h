// KiveGl: where the renderer's OpenGL 3.3 entry points come from.
//
// On Linux libepoxy resolves them. On Windows opengl32.dll exports only the
// 1.1 functions and the rest must be asked of the current context, so the
// engine carries a small loader of exactly the functions it calls
// (KiveGlLoaderWin32.h), filled through SDL_GL_GetProcAddress once a context
// is current.
#pragma once

#ifdef _WIN32
#include "KiveGlLoaderWin32.h"
#else
#include <epoxy/gl.h>

namespace kive {
// The context's version as major * 10 + minor.
inline int gl_version() { return epoxy_gl_version(); }
inline bool gl_has_extension(const char* name) { return epoxy_has_gl_extension(name); }
// Resolves the entry points for the current context; epoxy does it lazily.
inline bool gl_load_functions() { return true; }
} // namespace kive
#endif
