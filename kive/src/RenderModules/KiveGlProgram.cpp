// KiveGlProgram: the render system's shader programs, one per colour
// operation with and without the alpha test.
#include "RenderModules/KiveGlProgram.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace kive {

namespace {

// Every vertex has w = 1 (the view is orthographic), where perspective
// correction changes no value but costs the software rasteriser a
// division for every fragment: the colour and texture coordinate are
// interpolated straight.
const char* const vertex_source = R"(#version 330 core
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec2 in_texcoord;
uniform mat4 u_matrix;
noperspective out vec4 v_color;
noperspective out vec2 v_texcoord;
void main()
{
    v_color = in_color;
    v_texcoord = in_texcoord;
    gl_Position = u_matrix * vec4(in_position, 1.0);
}
)";

// Opens main() and leaves it open; build() appends the alpha line, the optional test, the colour
// line and the closing brace.
const char* const fragment_head = R"(#version 330 core
noperspective in vec4 v_color;
noperspective in vec2 v_texcoord;
uniform sampler2D u_texture;
out vec4 out_color;
void main()
{
    vec4 texel = texture(u_texture, v_texcoord);
)";

// Either alpha line declares the alpha that the test and the output read, so exactly one must go
// in, ahead of both.
const char* const vertex_alpha = "    float alpha = texel.a * v_color.a;\n";
const char* const texel_alpha = "    float alpha = texel.a;\n";

// The limit is half an 8-bit step, about 0.00196: alpha 0 is discarded, while 1/255, about 0.0039,
// is kept.
const char* const alpha_test = R"(    if (alpha < 0.5 / 255.0)
        discard;
)";

// Each line declares the rgb that build() writes out; an operation not named here multiplies.
const char* colour_operation(Gl_Program::Color_Op op)
{
    switch (op) {
    case Gl_Program::op_add: return "    vec3 rgb = min(texel.rgb + v_color.rgb, 1.0);\n";
    case Gl_Program::op_subtract: return "    vec3 rgb = max(texel.rgb - v_color.rgb, 0.0);\n";
    case Gl_Program::op_texel: return "    vec3 rgb = texel.rgb;\n";
    default: return "    vec3 rgb = texel.rgb * v_color.rgb;\n";
    }
}

// Returns 0 on failure, after logging the driver's message, and then leaves no shader object
// behind.
GLuint compile(GLenum kind, const char* source)
{
    GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "shader compile failed: %s", log);
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

Gl_Program::~Gl_Program() { release(); }

// The old program goes first, so a failed build leaves this object empty. Success leaves the new
// program current.
bool Gl_Program::build(Color_Op op, bool with_alpha_test)
{
    release();
    const std::string fragment_source =
        std::string(fragment_head) + (op == op_texel ? texel_alpha : vertex_alpha) +
        (with_alpha_test ? alpha_test : "") + colour_operation(op) +
        "    out_color = vec4(rgb, alpha);\n}\n";
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source.c_str());
    if (!vs || !fs) {
        if (vs)
            glDeleteShader(vs);
        if (fs)
            glDeleteShader(fs);
        return false;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // Attached shaders are only marked here; they are freed together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = "";
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        SDL_LogError(SDL_LOG_CATEGORY_RENDER, "shader link failed: %s", log);
        glDeleteProgram(program);
        return false;
    }
    program_ = program;
    matrix_uniform_ = glGetUniformLocation(program, "u_matrix");
    glUseProgram(program);
    // Ties the sampler to texture unit 0. This needs the glUseProgram above, since glUniform1i
    // writes to the current program.
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    return true;
}

// Needs the GL context still current, also when the destructor calls it. The matrix is forgotten
// because a new program starts without it.
void Gl_Program::release()
{
    if (program_)
        glDeleteProgram(program_);
    program_ = 0;
    matrix_known_ = false;
}

void Gl_Program::use() const { glUseProgram(program_); }

// This program must be in use, or the upload goes to another one while the copy kept here claims
// otherwise.
void Gl_Program::set_matrix(const float* m)
{
    glUniformMatrix4fv(matrix_uniform_, 1, GL_FALSE, m);
    std::memcpy(matrix_, m, sizeof matrix_);
    matrix_known_ = true;
}

// Compares bytes, so 0.0 and -0.0 count as different.
bool Gl_Program::has_matrix(const float* m) const
{
    return matrix_known_ && std::memcmp(matrix_, m, sizeof matrix_) == 0;
}

} // namespace kive
