#pragma once
// A linked GLES 3.0 program with cached uniform locations. Needs a current context.
#include <string>
#include <unordered_map>

namespace dr {

class ShaderProgram {
  public:
    ShaderProgram() = default;
    ~ShaderProgram();
    ShaderProgram(const ShaderProgram&) = delete;
    ShaderProgram& operator=(const ShaderProgram&) = delete;

    /// Compiles and links; false (logged with the compiler's message) on failure.
    bool Build(const std::string& name, const char* vertexSource, const char* fragmentSource);
    void Release();
    void Use() const;
    unsigned Id() const { return m_program; }
    /// -1 for uniforms the compiler dropped.
    int Uniform(const char* name);

  private:
    unsigned m_program = 0;
    std::string m_name;
    std::unordered_map<std::string, int> m_uniforms;
};

} // namespace dr
