// KiveGlLoaderWin32: the OpenGL entry points the renderer calls, as function
// pointers filled from the current context (Windows). Each gl name used in
// the engine is a macro for its pointer, so the renderer's code is the same
// as on Linux. A function the driver lacks stays null; gl_load_functions()
// reports that, and the renderer refuses the context as it would one below
// 3.3.
#pragma once

#include <GL/glcorearb.h>

// The anisotropic filter's names from its extension (core only from 4.6).
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif
#ifndef GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT
// The driver's limit for the value above, read with a glGet call. Both names are invalid enums on
// a context that has neither the anisotropic filter extension nor 4.6, so support has to be
// established first, for example with gl_has_extension. Each name has its own guard, so a GL
// header that defines just one of them still works.
#define GL_MAX_TEXTURE_MAX_ANISOTROPY_EXT 0x84FF
#endif

// Every function the engine calls, with its pointer type.
#define KIVE_GL_FUNCTIONS(X)                                                                        \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture)                                                      \
    X(PFNGLATTACHSHADERPROC, glAttachShader)                                                        \
    X(PFNGLBINDBUFFERPROC, glBindBuffer)                                                            \
    X(PFNGLBINDSAMPLERPROC, glBindSampler)                                                          \
    X(PFNGLBINDTEXTUREPROC, glBindTexture)                                                          \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray)                                                  \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation)                                                      \
    X(PFNGLBLENDFUNCPROC, glBlendFunc)                                                              \
    X(PFNGLBUFFERDATAPROC, glBufferData)                                                            \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData)                                                      \
    X(PFNGLCLEARPROC, glClear)                                                                      \
    X(PFNGLCOLORMASKPROC, glColorMask)                                                              \
    X(PFNGLCLEARCOLORPROC, glClearColor)                                                            \
    X(PFNGLCLEARDEPTHPROC, glClearDepth)                                                            \
    X(PFNGLCOMPILESHADERPROC, glCompileShader)                                                      \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram)                                                      \
    X(PFNGLCREATESHADERPROC, glCreateShader)                                                        \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers)                                                      \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram)                                                      \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers)                                                    \
    X(PFNGLDELETESHADERPROC, glDeleteShader)                                                        \
    X(PFNGLDELETETEXTURESPROC, glDeleteTextures)                                                    \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays)                                            \
    X(PFNGLDEPTHFUNCPROC, glDepthFunc)                                                              \
    X(PFNGLDEPTHMASKPROC, glDepthMask)                                                              \
    X(PFNGLDEPTHRANGEPROC, glDepthRange)                                                            \
    X(PFNGLDISABLEPROC, glDisable)                                                                  \
    X(PFNGLDRAWELEMENTSPROC, glDrawElements)                                                        \
    X(PFNGLENABLEPROC, glEnable)                                                                    \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray)                                  \
    X(PFNGLGENBUFFERSPROC, glGenBuffers)                                                            \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers)                                                          \
    X(PFNGLGENTEXTURESPROC, glGenTextures)                                                          \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays)                                                  \
    X(PFNGLGETERRORPROC, glGetError)                                                                \
    X(PFNGLGETFLOATVPROC, glGetFloatv)                                                              \
    X(PFNGLGETINTEGERVPROC, glGetIntegerv)                                                          \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog)                                              \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv)                                                        \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog)                                                \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv)                                                          \
    X(PFNGLGETSTRINGPROC, glGetString)                                                              \
    X(PFNGLGETSTRINGIPROC, glGetStringi)                                                            \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation)                                            \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram)                                                          \
    X(PFNGLPIXELSTOREIPROC, glPixelStorei)                                                          \
    X(PFNGLREADBUFFERPROC, glReadBuffer)                                                            \
    X(PFNGLREADPIXELSPROC, glReadPixels)                                                            \
    X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf)                                              \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri)                                              \
    X(PFNGLSCISSORPROC, glScissor)                                                                  \
    X(PFNGLSHADERSOURCEPROC, glShaderSource)                                                        \
    X(PFNGLTEXIMAGE2DPROC, glTexImage2D)                                                            \
    X(PFNGLTEXPARAMETERIPROC, glTexParameteri)                                                      \
    X(PFNGLTEXSUBIMAGE2DPROC, glTexSubImage2D)                                                      \
    X(PFNGLUNIFORM1IPROC, glUniform1i)                                                              \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv)                                                \
    X(PFNGLUSEPROGRAMPROC, glUseProgram)                                                            \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer)                                          \
    X(PFNGLVIEWPORTPROC, glViewport)                                                                \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer)                                                  \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer)                                                \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer)                                                  \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus)                                    \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers)                                            \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers)                                          \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer)                                  \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D)                                        \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers)                                                  \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers)                                                \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv)          \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage)                                          \
    X(PFNGLGETGRAPHICSRESETSTATUSPROC, glGetGraphicsResetStatus)

namespace kive {
namespace gl {
// One pass over the list: the row for glClear becomes "extern PFNGLCLEARPROC ptr_glClear;". The
// loader's source runs the same list to define and to fill the pointers, so a new row reaches all
// three by itself; only its macro below must be added by hand. A pass may use the name only with #
// or ##, which keep it from being expanded: once the macros below exist, a plain glClear would
// turn into kive::gl::ptr_glClear.
#define KIVE_GL_DECLARE(type, name) extern type ptr_##name;
// The pointers are one set for the whole program and start out null, so calling a gl name before
// gl_load_functions() has run is a call through null. Addresses on Windows belong to the context
// that was current when they were asked for; after a change to a context of another driver or
// pixel format they must be filled again.
KIVE_GL_FUNCTIONS(KIVE_GL_DECLARE)
#undef KIVE_GL_DECLARE
} // namespace gl

// Fills every pointer from the current context; false when one the renderer
// cannot do without is missing (the reset status falls back to "no reset").
bool gl_load_functions();
// The context's version as major * 10 + minor (after gl_load_functions).
int gl_version();
// Walks the context's extension list by index and compares whole names, so a name that is only the
// beginning of another does not match. False for a null name, and also before the pointers are
// filled, so a false that comes too early says nothing about the driver.
bool gl_has_extension(const char* name);
} // namespace kive

// These are macros without parameters, so a gl name stands for the pointer itself: it can be
// called, tested against null as gl_version() does, or assigned as gl_load_functions() does.
// Macros ignore namespaces, which is why each one is spelled out from kive:: on. A header that
// declares the GL functions itself must not be included after this one, or its declarations would
// be rewritten too.
#define glActiveTexture kive::gl::ptr_glActiveTexture
#define glAttachShader kive::gl::ptr_glAttachShader
#define glBindBuffer kive::gl::ptr_glBindBuffer
// Sampler objects are core from 3.3 on. A lower context may leave this pointer and the other
// sampler ones null, and then gl_load_functions() answers false even if all the rest was found.
#define glBindSampler kive::gl::ptr_glBindSampler
#define glBindTexture kive::gl::ptr_glBindTexture
// In a core profile nothing can be drawn without a vertex array object bound.
#define glBindVertexArray kive::gl::ptr_glBindVertexArray
#define glBlendEquation kive::gl::ptr_glBlendEquation
#define glBlendFunc kive::gl::ptr_glBlendFunc
#define glBufferData kive::gl::ptr_glBufferData
// Rewrites part of the storage glBufferData made and cannot enlarge it: a range that runs past the
// end is an error and changes nothing.
#define glBufferSubData kive::gl::ptr_glBufferSubData
// A clear obeys the scissor box and the colour and depth masks, so state left over from drawing
// can shrink it or cancel it.
#define glClear kive::gl::ptr_glClear
#define glColorMask kive::gl::ptr_glColorMask
#define glClearColor kive::gl::ptr_glClearColor
// Takes a double, as glDepthRange does; the variants that take floats are not part of 3.3 core.
#define glClearDepth kive::gl::ptr_glClearDepth
#define glCompileShader kive::gl::ptr_glCompileShader
#define glCreateProgram kive::gl::ptr_glCreateProgram
#define glCreateShader kive::gl::ptr_glCreateShader
#define glDeleteBuffers kive::gl::ptr_glDeleteBuffers
// A program that is still current is only marked by this call and goes away once another one is
// put in use.
#define glDeleteProgram kive::gl::ptr_glDeleteProgram
#define glDeleteSamplers kive::gl::ptr_glDeleteSamplers
#define glDeleteShader kive::gl::ptr_glDeleteShader
#define glDeleteTextures kive::gl::ptr_glDeleteTextures
#define glDeleteVertexArrays kive::gl::ptr_glDeleteVertexArrays
#define glDepthFunc kive::gl::ptr_glDepthFunc
#define glDepthMask kive::gl::ptr_glDepthMask
#define glDepthRange kive::gl::ptr_glDepthRange
#define glDisable kive::gl::ptr_glDisable
// The last argument is typed as a pointer, but with an element buffer bound it is a byte offset
// into that buffer: with 16-bit indices, starting at index 6 means passing 12.
#define glDrawElements kive::gl::ptr_glDrawElements
#define glEnable kive::gl::ptr_glEnable
// The enabled state is kept in the bound vertex array object, so it has to be set once for each
// object and not for each draw.
#define glEnableVertexAttribArray kive::gl::ptr_glEnableVertexAttribArray
#define glGenBuffers kive::gl::ptr_glGenBuffers
#define glGenSamplers kive::gl::ptr_glGenSamplers
#define glGenTextures kive::gl::ptr_glGenTextures
#define glGenVertexArrays kive::gl::ptr_glGenVertexArrays
// Hands back one recorded error and clears it. An error found here may come from any earlier call,
// so a check of one call means little unless older errors were drained first.
#define glGetError kive::gl::ptr_glGetError
#define glGetFloatv kive::gl::ptr_glGetFloatv
#define glGetIntegerv kive::gl::ptr_glGetIntegerv
#define glGetProgramInfoLog kive::gl::ptr_glGetProgramInfoLog
#define glGetProgramiv kive::gl::ptr_glGetProgramiv
#define glGetShaderInfoLog kive::gl::ptr_glGetShaderInfoLog
#define glGetShaderiv kive::gl::ptr_glGetShaderiv
// gl_version() reads the GL_VERSION text through this pointer: a text that begins "3.3" gives 3 *
// 10 + 3 = 33. It answers 0 while the pointer is null or when the text does not begin with two
// numbers.
#define glGetString kive::gl::ptr_glGetString
// In a core profile the extensions can only be read one at a time through this function; asking
// glGetString for the whole list is an error there.
#define glGetStringi kive::gl::ptr_glGetStringi
// Answers -1 for a uniform the linker dropped as unused, and setting location -1 is silently
// ignored.
#define glGetUniformLocation kive::gl::ptr_glGetUniformLocation
#define glLinkProgram kive::gl::ptr_glLinkProgram
// Pixel store settings belong to the context, not to a texture, and stay until changed. Rows are
// aligned to 4 bytes by default: a row of 3 one-byte pixels is read as 4 bytes, so tightly packed
// data needs another alignment.
#define glPixelStorei kive::gl::ptr_glPixelStorei
#define glReadBuffer kive::gl::ptr_glReadBuffer
#define glReadPixels kive::gl::ptr_glReadPixels
#define glSamplerParameterf kive::gl::ptr_glSamplerParameterf
#define glSamplerParameteri kive::gl::ptr_glSamplerParameteri
#define glScissor kive::gl::ptr_glScissor
#define glShaderSource kive::gl::ptr_glShaderSource
#define glTexImage2D kive::gl::ptr_glTexImage2D
#define glTexParameteri kive::gl::ptr_glTexParameteri
// Replaces texels inside storage that glTexImage2D has already made; a box that reaches outside it
// is an error.
#define glTexSubImage2D kive::gl::ptr_glTexSubImage2D
// The glUniform calls write to the program that is current, so glUseProgram has to come first.
#define glUniform1i kive::gl::ptr_glUniform1i
#define glUniformMatrix4fv kive::gl::ptr_glUniformMatrix4fv
#define glUseProgram kive::gl::ptr_glUseProgram
// Records the buffer bound to GL_ARRAY_BUFFER at the time of the call, so the right buffer must be
// bound before it; binding another afterwards does not redirect the attribute.
#define glVertexAttribPointer kive::gl::ptr_glVertexAttribPointer
#define glViewport kive::gl::ptr_glViewport
// Framebuffer objects are core from 3.0 on. Name 0 binds the window's own framebuffer.
#define glBindFramebuffer kive::gl::ptr_glBindFramebuffer
#define glBindRenderbuffer kive::gl::ptr_glBindRenderbuffer
// Copies from the read framebuffer to the draw framebuffer, which are separate bindings; the
// scissor box limits what is written.
#define glBlitFramebuffer kive::gl::ptr_glBlitFramebuffer
#define glCheckFramebufferStatus kive::gl::ptr_glCheckFramebufferStatus
#define glDeleteFramebuffers kive::gl::ptr_glDeleteFramebuffers
#define glDeleteRenderbuffers kive::gl::ptr_glDeleteRenderbuffers
#define glFramebufferRenderbuffer kive::gl::ptr_glFramebufferRenderbuffer
#define glFramebufferTexture2D kive::gl::ptr_glFramebufferTexture2D
#define glGenFramebuffers kive::gl::ptr_glGenFramebuffers
#define glGenRenderbuffers kive::gl::ptr_glGenRenderbuffers
#define glGetFramebufferAttachmentParameteriv kive::gl::ptr_glGetFramebufferAttachmentParameteriv
#define glRenderbufferStorage kive::gl::ptr_glRenderbufferStorage
#define glGetGraphicsResetStatus kive::gl::ptr_glGetGraphicsResetStatus
