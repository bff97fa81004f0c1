/*
 * Turns a vertex and a fragment source into one linked GL program and remembers the uniform
 * locations looked up in it. Build first drops the previous program, so one object can be rebuilt;
 * after a failure it holds program 0 and an empty cache. A GL context must be current for
 * building, for lookups that miss the cache and for deleting a live program.
 */
#include "platform/render/gl/ShaderProgram.h"

#include "platform/core/Log.h"

#include "platform/render/gl/GlApi.h"

#include <vector>

namespace dr {
namespace {

/// The driver's log of a shader or program object.
template <class GetIv, class GetLog> std::string InfoLog(GLuint object, GetIv getIv, GetLog getLog) {
    // A length of 0 still gives a one-byte buffer with the terminator, so the result is then an
    // empty string.
    GLint length = 0;
    getIv(object, GL_INFO_LOG_LENGTH, &length);
    std::vector<char> log(static_cast<std::size_t>(length) + 1, '\0');
    getLog(object, length, nullptr, log.data());
    return log.data();
}

GLuint Compile(const std::string& name, GLenum type, const char* source) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        Log::EngineError("shader '" + name + "' (" + (type == GL_VERTEX_SHADER ? "vertex" : "fragment") +
                         ") does not compile: " + InfoLog(shader, glGetShaderiv, glGetShaderInfoLog));
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

} // namespace

ShaderProgram::~ShaderProgram() { Release(); }

void ShaderProgram::Release() {
    if (m_program) glDeleteProgram(m_program);
    m_program = 0;
    m_uniforms.clear();
}

bool ShaderProgram::Build(const std::string& name, const char* vertexSource, const char* fragmentSource) {
    Release();
    m_name = name;
    // Both stages are compiled before either is checked, so one run logs the errors of both.
    const GLuint vs = Compile(name, GL_VERTEX_SHADER, vertexSource);
    const GLuint fs = Compile(name, GL_FRAGMENT_SHADER, fragmentSource);
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        if (fs) glDeleteShader(fs);
        return false;
    }
    m_program = glCreateProgram();
    glAttachShader(m_program, vs);
    glAttachShader(m_program, fs);
    glLinkProgram(m_program);
    // GL only marks attached shaders for deletion; they go away together with the program.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(m_program, GL_LINK_STATUS, &ok);
    if (!ok) {
        Log::EngineError("shader '" + name +
                         "' does not link: " + InfoLog(m_program, glGetProgramiv, glGetProgramInfoLog));
        Release();
        return false;
    }
    return true;
}

void ShaderProgram::Use() const { glUseProgram(m_program); }

int ShaderProgram::Uniform(const char* name) {
    auto it = m_uniforms.find(name);
    if (it != m_uniforms.end()) return it->second;
    const int location = glGetUniformLocation(m_program, name);
    // A location of -1 is cached too, so a missing uniform is asked for once per build.
    m_uniforms.emplace(name, location);
    return location;
}

} // namespace dr
