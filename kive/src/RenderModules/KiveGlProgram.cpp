#include "RenderModules/KiveGlProgram.h"

#include <SDL.h>

namespace kive {

namespace {

const char* const vertex_source = R"(#version 330 core
layout(location = 0) in vec3 in_position;
layout(location = 1) in vec4 in_color;
layout(location = 2) in vec2 in_texcoord;
uniform mat4 u_matrix;
out vec4 v_color;
out vec2 v_texcoord;
void main()
{
    v_color = in_color;
    v_texcoord = in_texcoord;
    gl_Position = u_matrix * vec4(in_position, 1.0);
}
)";

// An untextured quad reads white texels, as a fixed-function stage does with
// no texture bound.
const char* const fragment_source = R"(#version 330 core
in vec4 v_color;
in vec2 v_texcoord;
uniform sampler2D u_texture;
uniform int u_op;
uniform bool u_textured;
out vec4 out_color;
void main()
{
    vec4 texel = u_textured ? texture(u_texture, v_texcoord) : vec4(1.0);
    float alpha = texel.a * v_color.a;
    if (alpha < 0.5 / 255.0)
        discard;
    vec3 rgb;
    if (u_op == 1)
        rgb = texel.rgb + v_color.rgb;
    else if (u_op == 2)
        rgb = texel.rgb - v_color.rgb;
    else
        rgb = texel.rgb * v_color.rgb;
    out_color = vec4(clamp(rgb, 0.0, 1.0), alpha);
}
)";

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

bool Gl_Program::build()
{
    release();
    GLuint vs = compile(GL_VERTEX_SHADER, vertex_source);
    GLuint fs = compile(GL_FRAGMENT_SHADER, fragment_source);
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
    op_uniform_ = glGetUniformLocation(program, "u_op");
    textured_uniform_ = glGetUniformLocation(program, "u_textured");
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    return true;
}

void Gl_Program::release()
{
    if (program_)
        glDeleteProgram(program_);
    program_ = 0;
}

void Gl_Program::use() const { glUseProgram(program_); }
void Gl_Program::set_matrix(const float* m) const { glUniformMatrix4fv(matrix_uniform_, 1, GL_FALSE, m); }
void Gl_Program::set_color_op(Color_Op op) const { glUniform1i(op_uniform_, op); }
void Gl_Program::set_textured(bool textured) const { glUniform1i(textured_uniform_, textured ? 1 : 0); }

} // namespace kive
